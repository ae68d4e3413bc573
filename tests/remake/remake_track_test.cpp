// End to end on the machine: the synthetic arcade game runs on the interpreter with the
// exec hook, the level sandbox follows it column by column, and a resynchronisation
// rebuilds it in the frame that needs it, ending where following it all along ends.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "remake_fixture.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"

namespace {

using namespace game_ram;

void hook(uint16_t pc) { velmora_hook(pc); }

class RemakeTrack : public ::testing::Test {
protected:
    void SetUp() override {
        velmora_unload();
        velmora_restore_editions();
        std::vector<uint8_t> arcade = arcade_image();
        ASSERT_EQ(cart_load_image("remake_arcade.nes", arcade.data(), arcade.size()), 0);
        image = remake_image();
        ASSERT_EQ(load_synthetic(image), 0);
        start();
    }
    void TearDown() override {
        sys.pc_hook = nullptr;
        velmora_unload();
        velmora_restore_editions();
    }
    void start() {
        nes_power();
        sys.native = 0;
        sys.pc_hook = hook;
        sys.watch_pc[0] = 0x965C;
        sys.watch_pc[1] = 0xA2D7;
        sys.watch_pc[2] = 0xADAB;
        velmora_attach();
        velmora_power();
    }
    // One frame, then what the frame renderer does before it draws a level.
    void frame(bool draw) {
        nes_run_frame();
        if (draw && (track_area.dirty || (!track_area.ready && !track_area.start_pending))) resync();
    }
    int live_column() const { return ram[parse_page] * 16 + (ram[parse_column] & 15); }
    std::vector<uint8_t> image;
};

TEST_F(RemakeTrack, TablesFromBothRoms) {
    EXPECT_EQ(tables_area_map[1][0], 3);               // the remake holds the two areas swapped
    EXPECT_EQ(tables_area_map[1][1], 2);
    EXPECT_EQ(tables_mt_static[0], 1);                 // one extra remake entry in front of group 0
    EXPECT_EQ(tables_mt_static[1], 2);
    EXPECT_EQ(tables_mt_static[2], 3);
    EXPECT_EQ(tables_mt_static[0x40], 0x40);
    EXPECT_EQ(tables_mt_static[0x23], 0x99);           // the three fix-ups from the remake's code
    EXPECT_EQ(tables_mt_static[0xC4], 0x88);
    EXPECT_EQ(tables_mt_static[0x26], 0x77);
    EXPECT_EQ(tables_deco_ok, 1);
    for (int i = 0; i < 27; i++) EXPECT_EQ(tables_deco[i], 0x60 + i);
    EXPECT_EQ(tables_deco_bound[0], 0x10);
    EXPECT_EQ(tables_deco_bound[3], 0xD0);
    for (int q = 0; q < 6; q++) EXPECT_EQ(tables_enemy_tile[q][q], q + 1);
    EXPECT_EQ(tables_enemy_tile[6][0], 0);
    EXPECT_EQ(tables_powerup_tile[0x81][1], 0x82);
    EXPECT_EQ(tables_powerup_tile[0x80][0], 0);
    EXPECT_EQ(tables_enemy_pal[3][2], 3);
    EXPECT_EQ(tables_enemy_pal[12][0], 4);
    EXPECT_EQ(tables_enemy_pal[5][0], 7);              // the arcade has no palette there: the default
    EXPECT_EQ(tables_enemy_pal[5][3], 1);
    EXPECT_EQ(tables_enemy_pal[40][1], 5);

    // A decoration site with the wrong opcode ends the reading there.
    std::vector<uint8_t> other = image;
    other[4 * 0x8000 + (0x9058 - 0x8000) - 1] = 0xEA;
    ASSERT_EQ(load_synthetic(other, "other.sfc"), 0);
    EXPECT_EQ(tables_deco_ok, 0);
    EXPECT_EQ(tables_deco[0], 0x60);
}

TEST_F(RemakeTrack, FollowsTheArcadeLevel) {
    int head = track_visit_head;
    for (int f = 0; f < 60; f++) frame(true);
    ASSERT_EQ(track_area.ready, 1);
    EXPECT_EQ(track_area.dirty, 0);
    int m = live_column();
    ASSERT_GT(m, 20);
    EXPECT_EQ(track_last_world, m - 1);
    for (int c = m - 31; c < m; c++) {
        int s = c & 31;
        ASSERT_EQ(track_area.col_id[s], c);
        ASSERT_EQ(track_area.raw_ok[s], 1);
        for (int r = 0; r < 13; r++) EXPECT_EQ(track_area.raw_cols[s][r], ((c + r) & 0x3F) | 0x40) << c;
        if (c < m - 1) {
            ASSERT_EQ(track_area.vs_ok[s], 1) << c;
            for (int r = 0; r < 13; r++) EXPECT_EQ(track_area.vs_cols[s][r], (c + r) & 0x3F);
        }
    }
    const uint8_t* w = sb->wram;
    EXPECT_EQ(w[0x0F01], 1);                    // remake area 3 is index 1 of its kind
    EXPECT_EQ(w[0x0F02], 0);                    // entry page from the recorded area start
    EXPECT_EQ(w[0x0F03], 0);
    EXPECT_EQ(w[0x0F00], 0x5A);                 // the frame code ran ...
    EXPECT_EQ(w[0x0F04], 0);                    // ... with $0154 cleared
    const uint8_t list[4] = {0x12, 0x34, 0x2F, 0xF5};  // the object list in the remake's form
    EXPECT_EQ(memcmp(w + 0x0F10, list, 4), 0);
    EXPECT_EQ(w[0x1E002], 0x12);
    EXPECT_EQ(w[0x00FC], 0x7F);
    EXPECT_EQ(w[0x0F20], m);                    // every column built once, in order
    int sum = 0;
    for (int c = 0; c < m; c++) sum += c & 0xFF;
    EXPECT_EQ(w[0x0F21], sum & 0xFF);
    EXPECT_EQ(track_area.applied.valid, 1);
    EXPECT_EQ(track_area.vm_area, 3);
    EXPECT_EQ(track_area.list_len, 7);
    EXPECT_EQ(same_data(), 1);
    EXPECT_EQ(track_visit_head, head + 1);             // one area start

    // A column the sandbox has not built and has no snapshot of: dirty, nothing changed.
    uint8_t keep = ram[parse_page];
    ram[parse_page] = (uint8_t)(keep + 10);
    velmora_hook(0xA2D7);
    EXPECT_EQ(track_area.dirty, 1);
    EXPECT_EQ(track_last_world, m - 1);
    ram[parse_page] = keep;
    // The next picture rebuilds it; the state is the same as before.
    resync();
    EXPECT_EQ(track_area.ready, 1);
    EXPECT_EQ(track_last_world, m - 1);
    EXPECT_EQ(sb->wram[0x0F20], m);
}

TEST_F(RemakeTrack, RestoredMomentAndPowerOn) {
    int head = track_visit_head;
    for (int f = 0; f < 30; f++) frame(true);
    ASSERT_EQ(track_area.ready, 1);
    // A restored snapshot from a few columns back: the sandbox goes back through its snapshots.
    int m = live_column();
    velmora_reset();
    EXPECT_EQ(track_area.dirty, 1);
    EXPECT_EQ(track_left_behind.pending, 1);
    ram[parse_page] = (uint8_t)((m - 4) >> 4);
    ram[parse_column] = (uint8_t)((m - 4) & 15);
    frame(true);
    EXPECT_EQ(track_area.ready, 1);
    EXPECT_EQ(track_left_behind.stamped, 1);
    EXPECT_EQ(track_area_start.valid, 1);             // found again among the recorded visits
    EXPECT_EQ(track_visit_head, head + 1);
    for (int f = 0; f < 10; f++) frame(true);
    EXPECT_EQ(track_last_world, live_column() - 1);
    int c = track_last_world;
    EXPECT_EQ(track_area.raw_cols[c & 31][0], (c & 0x3F) | 0x40);

    uint32_t epoch = track_power_epoch;
    velmora_power();
    EXPECT_EQ(track_power_epoch, epoch + 1);
    EXPECT_EQ(track_area_start.valid, 0);
    EXPECT_EQ(track_area.dirty, 1);
}

struct level_state {
    int32_t last_world;
    int32_t col_id[32];
    uint8_t raw_cols[32][13], vs_cols[32][13], raw_ok[32], vs_ok[32];
    int32_t snap_col[64];
    std::vector<uint8_t> wram;
};

level_state capture() {
    level_state s;
    s.last_world = track_last_world;
    memcpy(s.col_id, track_area.col_id, sizeof s.col_id);
    memcpy(s.raw_cols, track_area.raw_cols, sizeof s.raw_cols);
    memcpy(s.vs_cols, track_area.vs_cols, sizeof s.vs_cols);
    memcpy(s.raw_ok, track_area.raw_ok, sizeof s.raw_ok);
    memcpy(s.vs_ok, track_area.vs_ok, sizeof s.vs_ok);
    memcpy(s.snap_col, track_snap_col, sizeof s.snap_col);
    s.wram.assign(sb->wram, sb->wram + sizeof sb->wram);
    return s;
}

TEST_F(RemakeTrack, LateRebuildEndsWhereFollowingAllAlongDoes) {
    // Drawn from the first frame (the tracking builds every column), or from frame 40 on
    // (the first rebuild replays some 20 columns at once).
    auto run = [&](int quiet) {
        start();
        for (int f = 0; f < quiet; f++) frame(false);
        frame(true);
        EXPECT_EQ(track_area.ready, 1) << quiet;
        EXPECT_EQ(track_area.dirty, 0) << quiet;
        EXPECT_EQ(track_last_world, live_column() - 1) << "the rebuild reached the arcade's column, quiet " << quiet;
        for (int f = quiet + 1; f < 120; f++) frame(true);
        return capture();
    };
    level_state along = run(0);
    level_state late = run(40);
    EXPECT_EQ(late.last_world, along.last_world);
    EXPECT_EQ(memcmp(late.col_id, along.col_id, sizeof along.col_id), 0);
    EXPECT_EQ(memcmp(late.raw_cols, along.raw_cols, sizeof along.raw_cols), 0);
    EXPECT_EQ(memcmp(late.vs_cols, along.vs_cols, sizeof along.vs_cols), 0);
    EXPECT_EQ(memcmp(late.raw_ok, along.raw_ok, sizeof along.raw_ok), 0);
    EXPECT_EQ(memcmp(late.vs_ok, along.vs_ok, sizeof along.vs_ok), 0);
    EXPECT_EQ(memcmp(late.snap_col, along.snap_col, sizeof along.snap_col), 0);
    EXPECT_TRUE(late.wram == along.wram);
    EXPECT_EQ(late.wram[0x0F20], late.last_world + 1);  // every column built once
    EXPECT_EQ(along.wram[0x0F20], along.last_world + 1);
}

} // namespace

namespace {

TEST_F(RemakeTrack, LoopBookkeeping) {
    // loop_back: each row-15 object among the first n/2 adds a byte to the remake's offset.
    uint8_t R[2048] = {}, W[2048] = {};
    R[area_list_ofs] = 6;
    R[area_list_ptr.base] = 0x02;
    R[area_list_ptr.base + 1] = 0x62;
    const uint8_t objects[8] = {0x1F, 0x00, 0x20, 0x00, 0x3F, 0x00, 0x4F, 0x00};
    memcpy(cart.wram + 0x202, objects, sizeof objects);  // $6202
    W[obj_parse_page] = 10;
    W[obj_page_set_flag] = 1;
    loop_back(W, R);
    EXPECT_EQ(W[obj_parse_page], 6);
    EXPECT_EQ(W[obj_page_set_flag], 0);
    EXPECT_EQ(W[area_list_ofs], 8);             // the fourth object lies past n/2
    cart.wram[0x204] = 0xFD;                      // an end byte stops the count
    loop_back(W, R);
    EXPECT_EQ(W[area_list_ofs], 7);

    // note_loop: loops of the same area start at or after the new one are a replaced future.
    memset(track_loops_seen, 0, sizeof track_loops_seen);
    track_area.applied = {};
    track_area.applied.valid = 1;
    track_area.applied.frame = 100;
    track_area.applied.epoch = 3;
    track_loops_seen[0] = {100, 150, 1, 0, 3};
    track_loops_seen[1] = {100, 250, 2, 0, 3};
    track_loops_seen[2] = {100, 260, 2, 0, 4};        // another power epoch
    track_loops_seen[3] = {90, 270, 2, 0, 3};         // another area start
    track_loops_head = 4;
    track_area.loop_scroll = 0x1C0;
    note_loop(200);
    EXPECT_EQ(track_loops_seen[0].frame, 150u);
    EXPECT_EQ(track_loops_seen[1].frame, 0u);
    EXPECT_EQ(track_loops_seen[2].frame, 260u);
    EXPECT_EQ(track_loops_seen[3].frame, 270u);
    EXPECT_EQ(track_loops_seen[4].frame, 200u);
    EXPECT_EQ(track_loops_seen[4].key, 100u);
    EXPECT_EQ(track_loops_seen[4].scroll, 0x1C0);
    EXPECT_EQ(track_loops_head, 5);
    EXPECT_EQ(loop_just_taken(), 0);            // no loop tables in this dump
}

} // namespace
