// Which look a player sees picture by picture: with the test image's routines short and
// with each of them close to its step limit, every picture of the timeline (a power-on
// with its area start, state loads, a rewind step, a held rewind, fast-forward, an
// intermission) is the remake's, and the two runs show the same pictures.
#include "looks_timeline.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

class RemakeLooks : public RemakeFrame {
protected:
    void TearDown() override {
        track_off();
        if (sb_base) looks::routines_at_limits(false);
    }
};

std::string looks_text(const looks::phase& p) {
    std::string q;
    for (uint64_t d : p.pics) q += d ? 'R' : 'a';
    return q;
}

TEST_F(RemakeLooks, NeverTheArcadeLookWhateverTheRoutinesTake) {
    looks::runner fast, slow;
    looks::routines_at_limits(false);
    fast.run();
    ASSERT_FALSE(HasFatalFailure());
    looks::routines_at_limits(true);
    slow.run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(slow.phases.size(), fast.phases.size());
    ASSERT_EQ(slow.near, fast.near);
    std::string counts;
    for (size_t i = 0; i < slow.phases.size(); i++) {
        const looks::phase& s = slow.phases[i];
        const looks::phase& f = fast.phases[i];
        EXPECT_EQ(f.arcade(), 0) << f.name << ", short routines: " << looks_text(f);
        EXPECT_EQ(s.arcade(), 0) << s.name << ", routines at their limits: " << looks_text(s);
        ASSERT_EQ(s.pics.size(), f.pics.size()) << s.name;
        for (size_t k = 0; k < s.pics.size(); k++)
            EXPECT_EQ(s.pics[k], f.pics[k]) << s.name << ", picture " << k << ": not the picture of short routines";
        counts += (i ? ", " : "") + s.name + " " + std::to_string(s.arcade()) + " of " + std::to_string(s.pics.size());
    }
    printf("arcade-look pictures with the routines at their limits: %s\n", counts.c_str());
}

} // namespace

namespace {

// 96 frames after a restored moment whose resync was stamped, the picture drops the visit
// and loop records of the abandoned future: made before the restore (seq below its
// sequence number) and standing after the resync's frame.
TEST_F(RemakeFrame, PurgeAfterARollback) {
    visit_rec saved_visits[16];
    loop_rec saved_loops[64];
    memcpy(saved_visits, visits, sizeof visits);
    memcpy(saved_loops, loops_seen, sizeof loops_seen);
    rollback_mark saved_mark = left_behind;
    uint64_t saved_frame = ppu.frame;
    struct rec {
        uint32_t seq;
        uint64_t frame;
        bool kept;
    };
    // reset_seq 50, resync_frame 1000.
    const rec cases[] = {{49, 1001, false}, {49, 1000, true}, {50, 2000, true}, {10, 5000, false}, {60, 999, true}};
    auto arm = [&](uint8_t stamped) {
        memset(visits, 0, sizeof visits);
        memset(loops_seen, 0, sizeof loops_seen);
        for (int i = 0; i < 5; i++) {
            visits[i].valid = 1;
            visits[i].seq = cases[i].seq;
            visits[i].frame = cases[i].frame;
            loops_seen[i].frame = cases[i].frame;
            loops_seen[i].seq = cases[i].seq;
        }
        left_behind = {1, stamped, 900, 1000, 50};
    };
    frame_buf f(8, 1);
    ppu.line_mask[120] = 0;  // a black picture: the purge comes before the screen decision
    arm(1);
    ppu.frame = 996;  // 900 + 96: not yet
    ASSERT_EQ(velmora_render(f.px.data(), 8, 0, 0, 8, 1), 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(visits[i].valid, 1) << i;
    EXPECT_EQ(left_behind.pending, 1);
    ppu.frame = 997;
    velmora_render(f.px.data(), 8, 0, 0, 8, 1);
    EXPECT_EQ(left_behind.pending, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(visits[i].valid, cases[i].kept ? 1 : 0) << i;
        EXPECT_EQ(loops_seen[i].frame, cases[i].kept ? cases[i].frame : 0u) << i;
    }
    arm(0);  // no resync stamped yet: nothing dropped
    ppu.frame = 5000;
    velmora_render(f.px.data(), 8, 0, 0, 8, 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(visits[i].valid, 1) << i;
    EXPECT_EQ(left_behind.pending, 1);
    memcpy(visits, saved_visits, sizeof visits);
    memcpy(loops_seen, saved_loops, sizeof loops_seen);
    left_behind = saved_mark;
    ppu.frame = saved_frame;
}

} // namespace

namespace {

int picture() {
    level_lines();
    static std::vector<uint32_t> px(384 * 240);
    return velmora_render(px.data(), 384, -64, 0, 384, 240);
}

// The stand-in's castle loop (world index 3, kind 3: at page 5 the parser goes four pages
// back, once): the tracking notes it and moves the remake's list position back, and a
// resync after a state load past it builds the same columns as the tracking did.
TEST_F(RemakeFrame, CastleLoopTrackedAndChosenInAResync) {
    std::vector<uint8_t> saved(cart.prg + cart.prg_size - 16, cart.prg + cart.prg_size);
    uint8_t* scen = cart.prg + cart.prg_size - 16;  // $FFF0
    const uint8_t loop_area[5] = {3, 3, 0, 0, 3};    // world 3, kind 3, index 0, page 0, both flags
    memcpy(scen, loop_area, 5);
    velmora_attach();
    nes_power();
    track_on();
    int heads = loops_head;
    std::vector<std::vector<uint8_t>> states;
    int looped_at = -1;
    for (int i = 0; i < 900 && (looped_at < 0 || (int)states.size() < looped_at + 60); i++) {
        nes_run_frame();
        picture();
        if (looped_at < 0 && ram[0x07F0]) looped_at = (int)states.size();
        std::vector<uint8_t> s(nes_state_size());
        nes_state_save(s.data(), s.size());
        states.push_back(std::move(s));
    }
    ASSERT_GE(looped_at, 0) << "the stand-in took no castle loop";
    EXPECT_EQ(loops_head, heads + 1);
    const loop_rec& l = loops_seen[heads & 63];
    EXPECT_EQ(l.key, area.applied.frame);
    EXPECT_NE(l.frame, 0u);
    EXPECT_NE(area.loop_scroll, -1);
    EXPECT_EQ(l.scroll, area.loop_scroll);
    ASSERT_EQ(area.ready, 1);
    ASSERT_EQ(picture(), 1);
    area_track in_step = area;
    // The remake's list position after the loop: the arcade's 15, plus one for each of the
    // two objects of its list (first bytes $1F and $3F) among the first seven that take a
    // byte more in the remake's list.
    EXPECT_EQ(sb->wram[0x072C], 17);
    EXPECT_EQ(sb->wram[0x072B], 0);

    // The last state again: the resync replays the area from its start, the loop included.
    ASSERT_EQ(nes_state_load(states.back().data(), states.back().size()), 0);
    velmora_reset();
    ASSERT_EQ(picture(), 1);
    ASSERT_EQ(area.ready, 1);
    int same = 0, kept = 0;
    for (int s = 0; s < 32; s++) {
        if (!in_step.raw_ok[s] || !area.raw_ok[s] || in_step.col_id[s] != area.col_id[s]) continue;
        kept++;
        same += memcmp(in_step.raw_cols[s], area.raw_cols[s], 13) == 0;
    }
    EXPECT_GT(kept, 16);
    EXPECT_EQ(same, kept);
    EXPECT_EQ(area.loop_scroll, in_step.loop_scroll);
    EXPECT_EQ(sb->wram[0x072C], 17);
    memcpy(cart.prg + cart.prg_size - 16, saved.data(), saved.size());
    track_off();
}

} // namespace
