// Sprite conversion on hand-made sprite tables: who owns which entry, the remake tile and
// palette each gets, the band rules.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "native/game_ram.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_music.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_track.h"
#include "remake/velmora_band.h"
#include "remake/velmora_decor.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_hud.h"
#include "remake/velmora_special.h"
#include "remake/velmora_sprites.h"
#include "remake/velmora_text.h"
#include "remake/velmora_title.h"

namespace gr = game_ram;

namespace {

struct fixture {
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    uint8_t m[2048] = {};
    uint8_t oam[256];
    fixture() {
        memset(oam, 0xF8, sizeof oam);
        memset(tables_enemy_tile, 0, sizeof tables_enemy_tile);
        memset(tables_powerup_tile, 0, sizeof tables_powerup_tile);
        for (auto& e : tables_enemy_pal) { e[0] = 7; e[1] = 5; e[2] = 6; e[3] = 1; }
        m[gr::obj_oam_ofs[0]] = 0x10;  // the player: entries 4-11
        m[gr::obj_oam_ofs[1]] = 0x40;  // enemy slot 0: entries 16-21
        m[gr::obj_oam_ofs[8]] = 0x80;  // block 0: entries 32-35
        m[gr::obj_oam_ofs[9]] = 0x90;
    }
    ~fixture() { free(p); }
    void put(int i, int y, int tile, int attr, int x) {
        oam[i * 4] = (uint8_t)y;
        oam[i * 4 + 1] = (uint8_t)tile;
        oam[i * 4 + 2] = (uint8_t)attr;
        oam[i * 4 + 3] = (uint8_t)x;
    }
    const snesppu_sprite* at(int x, int y) const {
        for (int i = 0; i < p->sprite_count; i++)
            if (p->sprites[i].x == x && p->sprites[i].y == y) return &p->sprites[i];
        return nullptr;
    }
};

TEST(BuildSprites, EntryZeroIsNeverDrawn) {
    fixture f;
    f.put(0, 50, 0x31, 0, 60);
    f.put(40, 70, 0x31, 0, 80);
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    EXPECT_EQ(sprite_owner[0], OWN_NONE);
    EXPECT_EQ(f.at(60, 51), nullptr);
    ASSERT_NE(f.at(80, 71), nullptr);
    EXPECT_EQ(f.p->sprite_count, 1);
}

TEST(BuildSprites, PlayerTilesFollowTheFlipOfItsFirstEntry) {
    fixture f;
    for (int k = 0; k < 8; k++) f.put(4 + k, 100 + (k / 2) * 8, 0x40 + k, k == 0 ? 0x40 : 0x00, 50 + (k & 1) * 8);
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    ASSERT_EQ(f.p->sprite_count, 8);
    for (int k = 0; k < 8; k++) {
        const snesppu_sprite& s = f.p->sprites[k];
        EXPECT_EQ(s.tile, ((k & 1) ^ 1) | (k & 6)) << k;
        EXPECT_EQ(s.attr, 0x40 | 7 << 1 | 0x20) << k;
    }
}

TEST(BuildSprites, UpsideDownEnemyRowsAndPalette) {
    fixture f;
    f.m[gr::enemy_active[0]] = 1;
    f.m[gr::enemy_type[0]] = 6;
    for (int q = 0; q < 6; q++) tables_enemy_tile[0x50][q] = (uint8_t)(0x90 + q);
    // Entry index 2 (row 1, left) upside down: rows 1 and 2 trade places for this type.
    f.put(18, 90, 0x50, 0x80 | 2, 40);
    // A tile without a remake counterpart or rule keeps its number, palette from the table.
    f.put(19, 90, 0x33, 0x80 | 1, 48);
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    const snesppu_sprite* a = f.at(40, 91);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tile, 0x94);
    EXPECT_EQ(a->attr, 0x80 | 6 << 1 | 0x20);
    const snesppu_sprite* b = f.at(48, 91);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tile, 0x33);
    EXPECT_EQ(b->attr, 0x80 | 5 << 1 | 0x20);
    // A type from $15 up takes the rows in reverse instead.
    f.m[gr::enemy_type[0]] = 0x18;
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    ASSERT_NE(f.at(40, 91), nullptr);
    EXPECT_EQ(f.at(40, 91)->tile, 0x92);
}

TEST(BuildSprites, PowerUpFlashesThroughFourPalettes) {
    fixture f;
    f.m[gr::enemy_active[0]] = 1;
    f.m[gr::enemy_type[0]] = 0x2E;
    f.m[gr::powerup_kind] = 1;
    f.put(16, 120, 0x77, 0x02, 30);
    const int want[4] = {4, 5, 6, 3};
    for (int g = 0; g < 8; g += 2) {
        f.m[gr::frame_tick] = (uint8_t)g;
        build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
        ASSERT_EQ(f.p->sprite_count, 1);
        EXPECT_EQ((f.p->sprites[0].attr >> 1) & 7, want[g / 2]) << g;
    }
    f.m[gr::powerup_kind] = 3;
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    EXPECT_EQ((f.p->sprites[0].attr >> 1) & 7, 5);
}

TEST(BuildSprites, DuplicatesAndBlocks) {
    fixture f;
    f.m[gr::enemy_active[0]] = 1;
    f.m[gr::enemy_type[0]] = 6;
    f.put(16, 60, 0x22, 0, 100);
    f.put(50, 60, 0x22, 0, 100);  // an unowned copy of the enemy's entry: skipped
    // A block object showing $87 in any entry: one 16 x 16 sprite $100 from the first.
    f.put(32, 80, 0x85, 0, 20);
    f.put(33, 80, 0x86, 0, 28);
    f.put(34, 88, 0x87, 0, 20);
    f.put(35, 88, 0x86, 0, 28);
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    EXPECT_EQ(f.p->sprite_count, 2);
    const snesppu_sprite* b = f.at(20, 81);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tile, 0x100);
    EXPECT_EQ(b->large, 1);
    EXPECT_EQ(b->attr, 5 << 1 | 0x20);
}

TEST(BuildSprites, BandRules) {
    fixture f;
    uint8_t band[256], real[256];
    memset(band, 0xF8, sizeof band);
    memset(real, 0xF8, sizeof real);
    // The player hidden in the real picture, 60 pixels into the left band: shown there.
    f.m[gr::obj_x[0]] = 200;
    f.m[gr::view_left_x] = 0;
    f.m[gr::obj_x_page[0]] = 0;
    f.m[gr::view_left_page] = 1;  // player x on the screen: 200 - 256 = -56
    for (int k = 0; k < 8; k++) band[(4 + k) * 4 + 0] = 100, band[(4 + k) * 4 + 1] = (uint8_t)k,
                                 band[(4 + k) * 4 + 3] = (uint8_t)(60 + (k & 1) * 8);
    // An object at the same Y, tile and attribute in both but elsewhere: screen-fixed.
    band[40 * 4] = real[40 * 4] = 20;
    band[40 * 4 + 1] = real[40 * 4 + 1] = 0x31;
    band[40 * 4 + 3] = 30;
    real[40 * 4 + 3] = 30;
    // One that moved with the screen: shown.
    band[41 * 4] = real[41 * 4] = 24;
    band[41 * 4 + 1] = real[41 * 4 + 1] = 0x32;
    band[41 * 4 + 3] = 120;
    real[41 * 4 + 3] = 8;
    build_sprites(f.p, f.m, 0, 0, band, -112, real, 0);
    EXPECT_NE(f.at(60 - 112, 101), nullptr);
    EXPECT_EQ(f.at(30 - 112, 21), nullptr);
    EXPECT_NE(f.at(8, 25), nullptr);
    EXPECT_TRUE(sprite_shown(band, 4, -112, real, 0));
    // The far side of the player's 128 pixels is left out.
    f.m[gr::obj_x[0]] = 100;
    f.m[gr::obj_x_page[0]] = 2;
    build_sprites(f.p, f.m, 0, 0, band, -112, real, 0);
    EXPECT_EQ(f.at(60 - 112, 101), nullptr);
    // Side 1 takes only entries hidden in the real picture that reach past its edge.
    EXPECT_FALSE(sprite_shown(band, 41, -112, real, 1));
    band[42 * 4] = 30;
    band[42 * 4 + 1] = 0x31;
    band[42 * 4 + 3] = 110;
    EXPECT_TRUE(sprite_shown(band, 42, -112, real, 1));
    band[42 * 4 + 3] = 130;
    EXPECT_FALSE(sprite_shown(band, 42, -112, real, 1));
}

} // namespace

namespace {

TEST(Specials, KindSevenUpsideDownInStateFour) {
    fixture f;
    f.m[gr::enemy_active[0]] = 1;
    f.m[gr::enemy_type[0]] = 0x02;
    f.put(16, 100, 0x33, 0x01, 60);
    int ys[2];
    for (int k = 0; k < 2; k++) {
        f.m[gr::obj_state[1]] = k ? 4 : 2;
        build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
        ASSERT_EQ(f.p->sprite_count, 4);
        ys[k] = f.p->sprites[0].y;
        EXPECT_EQ((f.p->sprites[0].attr >> 7) & 1, k);
    }
    EXPECT_EQ(ys[0], 109);
    EXPECT_EQ(ys[1], 111);
}

TEST(Specials, TwoBigObjectsDrawOneChosenBySlotCell) {
    fixture f;
    f.m[gr::obj_oam_ofs[2]] = 0x60;  // enemy slot 1: entries 24-29
    for (int s = 0; s < 2; s++) {
        f.m[gr::enemy_active[s]] = 1;
        f.m[gr::enemy_type[s]] = 0x2D;
        f.put(s ? 24 : 16, 90, 0x40, 0x00, s ? 150 : 50);
    }
    f.m[gr::bigobj_slot] = 1;
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    ASSERT_EQ(f.p->sprite_count, 6);
    int minx = 999;
    for (int i = 0; i < 6; i++) minx = f.p->sprites[i].x < minx ? f.p->sprites[i].x : minx;
    EXPECT_EQ(minx, 150 - 16);
    f.m[gr::bigobj_slot] = 0;
    build_sprites(f.p, f.m, 0, 0, f.oam, 0, nullptr, 0);
    ASSERT_EQ(f.p->sprite_count, 6);
    EXPECT_EQ(f.p->sprites[0].x, 50 - 16);
}

} // namespace
