// Which look a player sees picture by picture (the remake's, or the arcade's while the
// remake's level is being rebuilt) after a state load, one rewind step, a held rewind and
// an area change, on the synthetic images with the default step budgets. Prints the counts
// of arcade-look pictures; a held rewind must never go back and forth between the looks.
#include "render_world.h"
#include "core/state.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

struct timeline {
    std::vector<std::vector<uint8_t>> states;  // after each frame
    std::vector<int> looks;                    // the picture of each frame
};

int picture() {
    level_lines();
    static std::vector<uint32_t> px(384 * 240);
    return velmora_render(px.data(), 384, -64, 0, 384, 240);
}

int column() { return ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15); }

// Frames from power-on with a picture each, until the parser reaches the column.
timeline play_to(int col) {
    timeline t;
    velmora_attach();
    nes_power();
    track_on();
    for (int i = 0; i < 600 && column() < col; i++) {
        nes_run_frame();
        t.looks.push_back(picture());
        std::vector<uint8_t> s(nes_state_size());
        nes_state_save(s.data(), s.size());
        t.states.push_back(std::move(s));
    }
    return t;
}

// Arcade-look pictures from the first one, playing forward, until the remake's look.
int arcade_pictures_until_remake(int limit) {
    for (int n = 0; n < limit; n++) {
        if (picture()) return n;
        nes_run_frame();
    }
    return limit;
}

void restore(const std::vector<uint8_t>& s) {
    ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
    velmora_reset();
}

int transitions(const std::vector<int>& v, int* back_to_arcade) {
    int n = 0;
    *back_to_arcade = 0;
    for (size_t i = 1; i < v.size(); i++) {
        n += v[i] != v[i - 1];
        *back_to_arcade += v[i - 1] && !v[i];
    }
    return n;
}

// The waste cells of the test image's routines in sb_base ($0F80 the area set-up, $0F82
// the column routine; about 1,000 steps a unit): none, or each call near its step limit.
class RemakeLooks : public RemakeFrame, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        RemakeFrame::SetUp();
        int at_limits = GetParam();
        waste(0x0F80, at_limits ? 380 : 0);
        waste(0x0F82, at_limits ? 190 : 0);
    }
    void TearDown() override {
        track_off();
        if (sb_base) memset(sb_base->wram + 0x0F80, 0, 4);
    }
    static void waste(int cell, int units) {
        sb_base->wram[cell] = (uint8_t)units;
        sb_base->wram[cell + 1] = (uint8_t)(units >> 8);
    }
};

std::string looks_text(const std::vector<int>& v) {
    std::string q;
    for (int l : v) q += l ? 'R' : 'a';
    return q;
}

// No picture whose look differs from the pictures on both sides of it.
int blips(const std::vector<int>& v) {
    int n = 0;
    for (size_t i = 1; i + 1 < v.size(); i++) n += v[i] != v[i - 1] && v[i] != v[i + 1];
    return n;
}

TEST_P(RemakeLooks, AfterLoadsRewindsAndAreaChanges) {
    timeline t = play_to(90);
    ASSERT_GE(column(), 90);
    ASSERT_GT(t.states.size(), 150u);
    // Playing on: the title's pictures, the arcade's look while the area's level is built,
    // then the remake's look to the end.
    size_t i = 0;
    while (i < t.looks.size() && t.looks[i]) i++;
    size_t area_start = i;
    while (i < t.looks.size() && !t.looks[i]) i++;
    int area_change = (int)(i - area_start);
    ASSERT_LT(area_start + 40, t.looks.size() + (area_change ? 0 : 200)) << looks_text(t.looks);
    // Near the area start: 12 pictures after it, or where it was built at once.
    size_t near = area_change ? area_start + 12 : 40;
    for (; i < t.looks.size(); i++) ASSERT_EQ(t.looks[i], 1) << "the look changed while playing on: " << looks_text(t.looks);
    size_t last = t.states.size() - 1;

    restore(t.states[last - 30]);
    int load = arcade_pictures_until_remake(400);
    restore(t.states[near]);
    int load_far = arcade_pictures_until_remake(400);
    restore(t.states[last - 1]);
    int one_step = arcade_pictures_until_remake(400);
    EXPECT_LT(load, 400);
    EXPECT_LT(load_far, 400);
    EXPECT_LT(one_step, 400);

    // A held rewind: a restored state before every picture, 120 pictures back. Where the
    // level cannot be rebuilt within one picture the arcade's look stays until the rewind
    // stops; the looks never go back and forth.
    restore(t.states[last]);
    picture();
    std::vector<int> held;
    for (int k = 1; k <= 120; k++) {
        restore(t.states[last - k]);
        held.push_back(picture());
    }
    int held_arcade = 0, back = 0;
    for (int l : held) held_arcade += !l;
    EXPECT_LE(transitions(held, &back), 1) << looks_text(held);
    EXPECT_EQ(blips(held), 0) << looks_text(held);
    // Fast-forward: three frames a picture.
    restore(t.states[near]);
    std::vector<int> fast;
    for (int k = 0; k < 40; k++) {
        for (int f = 0; f < 3; f++) nes_run_frame();
        fast.push_back(picture());
    }
    int fast_arcade = 0;
    for (int l : fast) fast_arcade += !l;
    EXPECT_LE(transitions(fast, &back), 1) << looks_text(fast);
    EXPECT_EQ(back, 0) << "fast-forward went back to the arcade's look: " << looks_text(fast);

    printf("%s: arcade-look pictures: area change %d, state load 30 frames back %d, state load near the area "
           "start %d, one rewind step %d, held rewind %d of 120 (%s), fast-forward from near the area start %d of "
           "40\n",
           GetParam() ? "routines at their limits" : "short routines", area_change, load, load_far, one_step,
           held_arcade, looks_text(held).c_str(), fast_arcade);
}

INSTANTIATE_TEST_SUITE_P(Budgets, RemakeLooks, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "at_limits" : "short"; });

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
    int r = 0;
    for (int tries = 0; tries < 40 && !r; tries++) r = picture();
    ASSERT_EQ(r, 1);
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
