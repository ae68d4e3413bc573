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
        RemakeFrame::TearDown();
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
    memcpy(saved_visits, track_visits, sizeof track_visits);
    memcpy(saved_loops, track_loops_seen, sizeof track_loops_seen);
    rollback_mark saved_mark = track_left_behind;
    uint64_t saved_frame = ppu.frame;
    struct rec {
        uint32_t seq;
        uint64_t frame;
        bool kept;
    };
    // reset_seq 50, resync_frame 1000.
    const rec cases[] = {{49, 1001, false}, {49, 1000, true}, {50, 2000, true}, {10, 5000, false}, {60, 999, true}};
    auto arm = [&](uint8_t stamped) {
        memset(track_visits, 0, sizeof track_visits);
        memset(track_loops_seen, 0, sizeof track_loops_seen);
        for (int i = 0; i < 5; i++) {
            track_visits[i].valid = 1;
            track_visits[i].seq = cases[i].seq;
            track_visits[i].frame = cases[i].frame;
            track_loops_seen[i].frame = cases[i].frame;
            track_loops_seen[i].seq = cases[i].seq;
        }
        track_left_behind = {1, stamped, 900, 1000, 50};
    };
    frame_buf f(8, 1);
    ppu.line_mask[120] = 0;  // a black picture: the purge comes before the screen decision
    arm(1);
    ppu.frame = 996;  // 900 + 96: not yet
    ASSERT_EQ(velmora_render(f.px.data(), 8, 0, 0, 8, 1), 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(track_visits[i].valid, 1) << i;
    EXPECT_EQ(track_left_behind.pending, 1);
    ppu.frame = 997;
    velmora_render(f.px.data(), 8, 0, 0, 8, 1);
    EXPECT_EQ(track_left_behind.pending, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(track_visits[i].valid, cases[i].kept ? 1 : 0) << i;
        EXPECT_EQ(track_loops_seen[i].frame, cases[i].kept ? cases[i].frame : 0u) << i;
    }
    arm(0);  // no resync stamped yet: nothing dropped
    ppu.frame = 5000;
    velmora_render(f.px.data(), 8, 0, 0, 8, 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(track_visits[i].valid, 1) << i;
    EXPECT_EQ(track_left_behind.pending, 1);
    memcpy(track_visits, saved_visits, sizeof track_visits);
    memcpy(track_loops_seen, saved_loops, sizeof track_loops_seen);
    track_left_behind = saved_mark;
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
    int heads = track_loops_head;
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
    EXPECT_EQ(track_loops_head, heads + 1);
    const loop_rec& l = track_loops_seen[heads & 63];
    EXPECT_EQ(l.key, track_area.applied.frame);
    EXPECT_NE(l.frame, 0u);
    EXPECT_NE(track_area.loop_scroll, -1);
    EXPECT_EQ(l.scroll, track_area.loop_scroll);
    ASSERT_EQ(track_area.ready, 1);
    ASSERT_EQ(picture(), 1);
    area_track in_step = track_area;
    // The remake's list position after the loop: the arcade's 15, plus one for each of the
    // two objects of its list (first bytes $1F and $3F) among the first seven that take a
    // byte more in the remake's list.
    EXPECT_EQ(sb->wram[0x072C], 17);
    EXPECT_EQ(sb->wram[0x072B], 0);

    // The last state again: the resync replays the area from its start, the loop included.
    ASSERT_EQ(nes_state_load(states.back().data(), states.back().size()), 0);
    velmora_reset();
    ASSERT_EQ(picture(), 1);
    ASSERT_EQ(track_area.ready, 1);
    int same = 0, kept = 0;
    for (int s = 0; s < 32; s++) {
        if (!in_step.raw_ok[s] || !track_area.raw_ok[s] || in_step.col_id[s] != track_area.col_id[s]) continue;
        kept++;
        same += memcmp(in_step.raw_cols[s], track_area.raw_cols[s], 13) == 0;
    }
    EXPECT_GT(kept, 16);
    EXPECT_EQ(same, kept);
    EXPECT_EQ(track_area.loop_scroll, in_step.loop_scroll);
    EXPECT_EQ(sb->wram[0x072C], 17);
    memcpy(cart.prg + cart.prg_size - 16, saved.data(), saved.size());
    track_off();
}

} // namespace

namespace {

// What the presentation shows at one moment: the remake's object-list position, object
// page and page flag, the loop's scroll, the columns it holds and the picture.
struct presented {
    int lap = 0, column = 0;
    uint8_t list_ofs = 0, obj_page = 0, page_set = 0;
    int32_t loop_scroll = 0, last_world = 0;
    int loops = 0;               // loops of the area start recorded up to this frame
    std::vector<uint8_t> cols;   // col_id, vs_cols and cols of the 32 slots, as bytes
    uint64_t picture = 0;
};

presented present() {
    presented p;
    p.lap = ram[0x07F0];
    p.column = ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15);
    level_lines();
    static std::vector<uint32_t> px(384 * 240);
    p.picture = velmora_render(px.data(), 384, -64, 0, 384, 240) ? looks::digest(px) : 0;
    p.list_ofs = sb->wram[0x072C];
    p.obj_page = sb->wram[0x072A];
    p.page_set = sb->wram[0x072B];
    p.loop_scroll = track_area.loop_scroll;
    p.last_world = track_last_world;
    for (const loop_rec& l : track_loops_seen)
        p.loops += l.frame != 0 && l.key == track_area.applied.frame && l.epoch == track_area.applied.epoch &&
                   l.frame <= ppu.frame;
    for (int s = 0; s < 32; s++) {
        if (!track_area.vs_ok[s]) continue;
        p.cols.push_back((uint8_t)track_area.col_id[s]);
        p.cols.insert(p.cols.end(), track_area.vs_cols[s], track_area.vs_cols[s] + 13);
        p.cols.insert(p.cols.end(), track_area.cols[s], track_area.cols[s] + 13);
    }
    return p;
}

// The stand-in's castle loop (world index 3, kind 3: at page 5, after column 79, the
// parser goes four pages back to column 16, once; its list position stays 15 and goes on
// a page at a time, and the metatiles follow it, so the two laps differ). A state saved at
// a column of either lap, loaded while the game is elsewhere, is rebuilt into what the run
// that never left showed there: inside the 32 columns after the loop, where the block
// buffer still holds the columns from before it, the loop is chosen by the columns; past
// them by the loop recorded before that moment. The remake's list position after the loop
// is the arcade's 15 plus one for each of the two objects of its list (first bytes $1F and
// $3F) among its first seven that take a byte more in the remake's list: 17, and 0 before.
TEST_F(RemakeFrame, CastleLoopReplayedAfterALoadFromAnotherColumn) {
    std::vector<uint8_t> saved(cart.prg + cart.prg_size - 16, cart.prg + cart.prg_size);
    uint8_t* scen = cart.prg + cart.prg_size - 16;  // $FFF0
    const uint8_t loop_area[5] = {3, 3, 0, 0, 3};    // world 3, kind 3, index 0, page 0, both flags
    memcpy(scen, loop_area, 5);
    picture_registers();
    int64_t saved_budget = widescreen_fill_budget;
    velmora_attach();
    nes_power();
    view_on();
    std::vector<std::vector<uint8_t>> states;
    std::vector<presented> shown;
    for (int i = 0; i < 900; i++) {
        nes_run_frame();
        presented p = present();
        std::vector<uint8_t> s(nes_state_size());
        nes_state_save(s.data(), s.size());
        states.push_back(std::move(s));
        shown.push_back(p);
        if (p.lap == 1 && p.column >= 80) break;
    }
    ASSERT_EQ(shown.back().lap, 1) << "the stand-in took no castle loop";
    auto frame_at = [&](int lap, int column) {
        for (size_t i = 0; i < shown.size(); i++)
            if (shown[i].lap == lap && shown[i].column == column) return (int)i;
        return -1;
    };
    struct moment {
        int lap, column;
        uint8_t list_ofs;
        bool same_window;  // the level window is the running view's at the restored moment
    };
    // Lap 0 is before the loop; lap 1 after it, inside the 32 columns from 16 and past them.
    // Right after the loop, before its next column, the running view does not know of the
    // loop yet, while after a load the window takes the loop recorded up to then: that
    // picture's band differs, by a frame.
    const moment cases[] = {{0, 20, 0, true},  {0, 50, 0, true},  {0, 79, 0, true},  {1, 16, 0, false},
                            {1, 17, 17, true}, {1, 20, 17, true}, {1, 40, 17, true}, {1, 47, 17, true},
                            {1, 48, 17, true}, {1, 50, 17, true}, {1, 70, 17, true}};
    for (const moment& m : cases) {
        int f = frame_at(m.lap, m.column);
        ASSERT_GE(f, 0) << "lap " << m.lap << " column " << m.column;
        ASSERT_NE(shown[(size_t)f].picture, 0u) << "lap " << m.lap << " column " << m.column;
        EXPECT_EQ(shown[(size_t)f].list_ofs, m.list_ofs) << "lap " << m.lap << " column " << m.column;
        EXPECT_EQ(shown[(size_t)f].loops, m.lap) << "lap " << m.lap << " column " << m.column;
        // Loaded from the game's last moment, which stands elsewhere.
        ASSERT_EQ(nes_state_load(states.back().data(), states.back().size()), 0);
        velmora_reset();
        present();
        ASSERT_EQ(nes_state_load(states[(size_t)f].data(), states[(size_t)f].size()), 0);
        velmora_reset();
        // At the restored moment, and 12 frames later (the columns built meanwhile).
        for (int later : {0, 12}) {
            if (later) {
                for (int i = 1; i < later; i++) {
                    nes_run_frame();
                    present();
                }
                nes_run_frame();
            }
            presented got = present();
            const presented& want = shown[(size_t)f + (size_t)later];
            std::string at = "lap " + std::to_string(m.lap) + " column " + std::to_string(m.column) + ", " +
                             std::to_string(later) + " frames on";
            EXPECT_EQ(got.column, want.column) << at;
            EXPECT_EQ(got.list_ofs, want.list_ofs) << at;
            EXPECT_EQ(got.obj_page, want.obj_page) << at;
            EXPECT_EQ(got.page_set, want.page_set) << at;
            EXPECT_EQ(got.loop_scroll, want.loop_scroll) << at;
            EXPECT_EQ(got.last_world, want.last_world) << at;
            EXPECT_EQ(got.loops, want.loops) << at;
            EXPECT_TRUE(got.cols == want.cols) << at;
            if (later || m.same_window) {
                EXPECT_EQ(got.picture, want.picture) << at;
            }
        }
    }
    memcpy(cart.prg + cart.prg_size - 16, saved.data(), saved.size());
    view_off();
    widescreen_fill_budget = saved_budget;
}

} // namespace
