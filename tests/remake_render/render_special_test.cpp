// The remake's own drawings on the synthetic images: every special kind's sprites, the
// fixed pairs, the sprite offsets of a rotated sprite table, the world-8 ending pairs and
// the player's palettes while the star counts. Each expected value is worked out from the
// image tables (tests/remake/remake_image.s, remake_arcade.s).
#include "render_world.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

struct spr {
    int x, y, tile, attr, large;
    bool operator==(const spr&) const = default;
};

std::ostream& operator<<(std::ostream& o, const spr& s) {
    return o << "(" << s.x << ", " << s.y << ", $" << std::hex << s.tile << ", $" << s.attr << std::dec << ", " << s.large << ")";
}

std::vector<spr> list_of(const snesppu_state* p, int from = 0) {
    std::vector<spr> v;
    for (int i = from; i < p->sprite_count; i++) {
        const snesppu_sprite& s = p->sprites[i];
        v.push_back({s.x, s.y, s.tile, s.attr, s.large});
    }
    return v;
}

class RemakeDrawing : public RemakeFrame {
protected:
    snesppu_state* p = nullptr;
    uint8_t m[2048] = {};
    uint8_t oam[256];
    uint8_t saved_id0 = 0;
    void SetUp() override {
        RemakeFrame::SetUp();
        p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
        memset(oam, 0xF8, sizeof oam);
        m[gr::obj_oam_ofs[0]] = 0xC0;  // the player: entries 48-55
        m[gr::obj_oam_ofs[1]] = 0x40;  // enemy slot 0: entries 16-21
        m[gr::obj_oam_ofs[2]] = 0x58;  // enemy slot 1: entries 22-27
        m[gr::obj_oam_ofs[8]] = 0x80;  // block 0: entries 32-35
        m[gr::obj_oam_ofs[9]] = 0x90;
        saved_id0 = track_area.id[0];
    }
    void TearDown() override {
        track_area.id[0] = saved_id0;
        free(p);
        RemakeFrame::TearDown();
    }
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

// A special object at (50, 60) in slot 0.
struct kind_case {
    const char* what;
    int kind;
    int tick;
    std::vector<std::pair<uint16_t, uint8_t>> cells;  // RAM image cells set
    int behind, vflip;
    std::vector<spr> want;
};

TEST_F(RemakeDrawing, EveryKindDrawsItsSprites) {
    const uint16_t state = gr::obj_state[1], dir = gr::obj_move_dir[1], xs = gr::obj_x_speed[1], ys = gr::obj_y_speed[1];
    const uint16_t vine = gr::vine_slots[0], fast = gr::speedup_flag;
    const std::vector<kind_case> cases = {
        {"1: the wave by tick >> 3", 1, 0x18, {}, 0, 0, {{66, 61, 0x122, 0x2A, 1}}},
        {"1: the wave's third step", 1, 0x10, {}, 0, 0, {{66, 61, 0x124, 0x2A, 1}}},
        {"2: frame by tick >> 2", 2, 0x18, {}, 0, 0, {{50, 61, 0x10A, 0x0A, 1}}},
        {"4: step 0", 4, 24, {}, 0, 0, {{50, 61, 0x110, 0x20, 1}, {58, 61, 0x111, 0x20, 1}, {66, 65, 0x31, 0x28, 0}}},
        {"4: step 2, slow", 4, 40, {}, 0, 0, {{50, 61, 0x114, 0x20, 1}, {58, 61, 0x115, 0x20, 1}, {86, 73, 0x33, 0x28, 0}}},
        {"4: step 2, fast", 4, 40, {{fast, 1}}, 0, 0, {{50, 61, 0x114, 0x20, 1}, {58, 61, 0x115, 0x20, 1}, {88, 73, 0x33, 0x28, 0}}},
        {"5: frame by tick mod 37", 5, 50, {{dir, 1}}, 0, 0, {{50, 69, 0x63, 0x2A, 1}}},
        {"5: bit 5 of the state, facing 2, behind", 5, 50, {{state, 0x20}, {dir, 2}}, 1, 0, {{50, 69, 0x60, 0x4A, 1}}},
        {"6: upside down", 6, 40, {}, 0, 1, {{50, 61, 0x166, 0xA8, 1}}},
        {"8: four pieces", 8, 0, {{vine, 0x35}}, 0, 0,
         {{50, 60, 0x12A, 0x1A, 1}, {50, 76, 0x12C, 0x1A, 1}, {50, 92, 0x12C, 0x1A, 1}, {50, 108, 0x12C, 0x1A, 1}}},
        {"9: wide", 9, 40, {}, 0, 0,
         {{70, 61, 0xE7, 0x2C, 0}, {42, 57, 0xA8, 0x20, 1}, {50, 57, 0xA9, 0x22, 1}, {58, 57, 0xAA, 0x24, 1}, {66, 57, 0xAB, 0x26, 1}}},
        {"9: narrow", 9, 0x10, {{fast, 1}}, 0, 0,
         {{62, 62, 0xE7, 0x2C, 0}, {42, 57, 0xB0, 0x20, 1}, {50, 57, 0xB1, 0x22, 1}, {74, 57, 0xB4, 0x28, 1}}},
        {"10: speeds 2 and 5", 10, 0, {{xs, 2}, {ys, 5}}, 0, 0,
         {{42, 45, 0x54, 0x2A, 1}, {42, 61, 0x54, 0xAA, 1}, {58, 45, 0x54, 0x6A, 1}, {58, 61, 0x54, 0xEA, 1}}},
        {"10: still", 10, 0, {{xs, 7}, {ys, 0}}, 0, 0,
         {{42, 45, 0x56, 0x22, 1}, {42, 61, 0x56, 0xA2, 1}, {58, 45, 0x56, 0x62, 1}, {58, 61, 0x56, 0xE2, 1}}},
        {"10: fast fall", 10, 0, {{xs, 0}, {ys, 40}}, 0, 0,
         {{42, 45, 0x50, 0x22, 1}, {42, 61, 0x50, 0xA2, 1}, {58, 45, 0x50, 0x62, 1}, {58, 61, 0x50, 0xE2, 1}}},
        {"0 and above 11: nothing", 12, 0, {}, 0, 0, {}},
    };
    for (const kind_case& c : cases) {
        uint8_t img[2048] = {};
        img[gr::frame_tick] = (uint8_t)c.tick;
        for (auto [a, v] : c.cells) img[a] = v;
        special_rec r = {};
        r.kind = c.kind;
        r.used = 1;
        r.x = 50;
        r.y = 60;
        r.behind = c.behind;
        r.vflip = c.vflip;
        p->sprite_count = 0;
        draw_special(p, img, 0, &r);
        EXPECT_EQ(list_of(p), c.want) << c.what;
    }
    // Kinds 5 and 6 only above their lowest lines.
    uint8_t img[2048] = {};
    for (auto [kind, y, n] : {std::tuple{5, 215, 1}, {5, 216, 0}, {6, 231, 1}, {6, 232, 0}}) {
        special_rec r = {};
        r.kind = kind;
        r.y = y;
        p->sprite_count = 0;
        draw_special(p, img, 0, &r);
        EXPECT_EQ(p->sprite_count, n) << kind << " at " << y;
    }
}

// Kind 11 in world index 7: two sprites of the ending figure's tile, and its tiles in VRAM
// (2,048 bytes from $1E:C000, then 2,048 from the bank-$1E address at $04:ED5A).
TEST_F(RemakeDrawing, EndingFigureOfTheLastWorld) {
    track_area.id[0] = 7;
    special_rec r = {};
    r.kind = 11;
    r.x = 50;
    r.y = 60;
    draw_special(p, m, 0, &r);
    EXPECT_EQ(list_of(p), (std::vector<spr>{{50, 53, 0x130, 0x64, 1}, {50, 69, 0x150, 0x64, 1}}));
    EXPECT_EQ(p->vram[0xF000], 0xE1);
    EXPECT_EQ(p->vram[0xF7FF], 0xE1);
    EXPECT_EQ(p->vram[0xF800], 0xE2);
    EXPECT_EQ(p->vram[0xFFFF], 0xE2);
}

// Pairs of entries side by side showing a fixed pair of tiles ($D0 + 2j, $D1 + 2j in the
// stand-in) become the remake's pair codes 2j, 2j + 1: tile $03:8B0C + code ($10E for the
// odd code 3 whose byte is $0E), large for odd codes above 11 except 23.
TEST_F(RemakeDrawing, FixedPairs) {
    m[gr::enemy_active[0]] = 1;
    m[gr::enemy_type[0]] = 0x06;
    m[gr::enemy_active[1]] = 1;
    m[gr::enemy_type[1]] = 0x06;
    auto pair = [&](int i, int j, int y, int x) {
        put(i, y, 0xD0 + 2 * j, 0, x);
        put(i + 1, y, 0xD1 + 2 * j, 0, x + 8);
    };
    pair(16, 1, 40, 30);   // enemy slot 0's first entry: codes 2, 3
    pair(22, 6, 40, 80);   // enemy slot 1's: codes 12, 13
    pair(40, 11, 90, 30);  // no object's: only when listed at $0110-$0116
    pair(44, 5, 90, 80);
    pair(56, 6, 120, 30);  // not side by side
    oam[57 * 4 + 3] = 30 + 9;
    m[gr::score_pop_kind[0] + 6] = 11;
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    auto one = [&](int x, int y) {
        const snesppu_sprite* s = at(x, y);
        return s ? spr{s->x, s->y, s->tile, s->attr, s->large} : spr{-1, -1, -1, -1, -1};
    };
    EXPECT_EQ(one(30, 41), (spr{30, 41, 0x42, 0x32, 0}));
    EXPECT_EQ(one(38, 41), (spr{38, 41, 0x10E, 0x32, 0}));
    EXPECT_EQ(one(80, 41), (spr{80, 41, 0x4C, 0x32, 0}));
    EXPECT_EQ(one(88, 41), (spr{88, 41, 0x4D, 0x32, 1}));
    EXPECT_EQ(one(30, 91), (spr{30, 91, 0x56, 0x32, 0}));
    EXPECT_EQ(one(38, 91), (spr{38, 91, 0x57, 0x32, 0}));  // code 23: not large
    // Pair 5 is neither an object's first entries nor listed: the arcade tiles stay.
    EXPECT_EQ(one(80, 91).tile, 0xDA);
    EXPECT_EQ(one(88, 91).tile, 0xDB);
    EXPECT_EQ(one(30, 121).tile, 0xDC);
    EXPECT_EQ(one(39, 121).tile, 0xDD);
    m[gr::score_pop_kind[0] + 6] = 5;  // now pair 5 is listed and 11 is not
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    EXPECT_EQ(one(80, 91).tile, 0x4A);
    EXPECT_EQ(one(30, 91).tile, 0xE6);
}

// With the rotation flag, an object offset v above 39 moves back by r (the step at $06E1 +
// (phase + 2) mod 3), and by 40 more when v is at most r + 39.
TEST_F(RemakeDrawing, RotatedSpriteTableOffsets) {
    m[gr::enemy_active[0]] = 1;
    m[gr::enemy_type[0]] = 0x06;
    m[gr::enemy_active[1]] = 1;
    m[gr::enemy_type[1]] = 0x06;
    m[gr::obj_oam_ofs[2]] = 44;  // slot 1: 44 - 8 - 40 = -4, entry 63
    m[gr::oam_rot_phase] = 1;
    m[gr::oam_rot_step[0]] = 8;
    m[gr::oam_rot_step[1]] = 20;
    m[gr::oam_rot_step[2]] = 12;
    for (int i = 1; i < 64; i++) put(i, 50, 0x01, 0, (i * 4) & 0xFF);
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    EXPECT_EQ(sprite_owner[11], OWN_ENEMY);  // slot 1: entries 11-16, over slot 0's first
    EXPECT_EQ(sprite_owner_slot[16], 0x51);
    EXPECT_EQ(sprite_owner[17], OWN_ENEMY);
    EXPECT_EQ(sprite_owner[48], OWN_PLAYER);
    build_sprites(p, m, 1, 0, oam, 0, nullptr, 0);
    EXPECT_EQ(sprite_owner[11], OWN_OTHER);
    EXPECT_EQ(sprite_owner[14], OWN_ENEMY);  // $40 - 8 = 56: entries 14-19
    EXPECT_EQ(sprite_owner_slot[14], 0x00);
    EXPECT_EQ(sprite_owner_slot[16], 0x20);
    EXPECT_EQ(sprite_owner[20], OWN_OTHER);
    EXPECT_EQ(sprite_owner[63], OWN_ENEMY);
    EXPECT_EQ(sprite_owner_slot[63], 0x01);
    EXPECT_EQ(sprite_owner[46], OWN_PLAYER);  // $C0 - 8
    EXPECT_EQ(sprite_owner[54], OWN_OTHER);
    m[gr::oam_rot_phase] = 0;         // the step at $06E1 + 2: 12
    build_sprites(p, m, 1, 0, oam, 0, nullptr, 0);
    EXPECT_EQ(sprite_owner[13], OWN_ENEMY);  // 64 - 12 = 52
    EXPECT_EQ(sprite_owner_slot[13], 0x00);
    EXPECT_EQ(sprite_owner[19], OWN_OTHER);
    EXPECT_EQ(sprite_owner[62], OWN_ENEMY);  // 44 - 12 - 40 = -8
    EXPECT_EQ(sprite_owner_slot[62], 0x01);
    EXPECT_EQ(sprite_owner[45], OWN_PLAYER);
}

// In the ending (game mode 3 or 4, world index 7), a row of the ending pair table whose two
// entries stand at its Y and X, mirrored, is drawn as three sprites of the remake's ending
// pair (tiles $04:F4B7 and $04:F4C5, attribute byte $04:F4CD = $35).
TEST_F(RemakeDrawing, EndingPairs) {
    m[gr::world_index] = 7;
    m[gr::game_mode] = 3;
    put(8, 0x60, 0x77, 0x01, 0x40);
    put(9, 0x60, 0x77, 0x41, 0x48);
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    for (int k = 0; k < 6; k++) EXPECT_EQ(sprite_owner[8 + k], OWN_ENDING) << k;
    EXPECT_EQ(list_of(p), (std::vector<spr>{{0x40, 0x61, 0x121, 0x34, 0}, {0x48, 0x61, 0x121, 0x74, 0}, {0x40, 0x69, 0x122, 0x34, 1}}));
    EXPECT_EQ(p->vram[0xF000], 0xE1);
    // Not mirrored, another world or another mode: ordinary entries.
    for (auto [mode, world, attr2] : {std::tuple{3, 7, 0x01}, {2, 7, 0x41}, {4, 6, 0x41}}) {
        m[gr::game_mode] = (uint8_t)mode;
        m[gr::world_index] = (uint8_t)world;
        oam[9 * 4 + 2] = (uint8_t)attr2;
        build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
        EXPECT_EQ(sprite_owner[8], OWN_OTHER) << mode << " " << world;
    }
    m[gr::game_mode] = 4;
    m[gr::world_index] = 7;
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    EXPECT_EQ(sprite_owner[8], OWN_ENDING);
}

// The player's palette (CGRAM 240-255): while $079F counts, from $05:ED40 (word i = $0400 +
// i) at ((v x 8) & $60), v the tick from 8 up and a quarter of it below, + $20 for player 2.
TEST_F(RemakeDrawing, StarPalettesWhileTheTimerCounts) {
    struct c {
        int timer, tick, turn, first;
    };
    for (c k : {c{8, 5, 0, 16}, c{3, 5, 0, 0}, c{3, 20, 0, 16}, c{200, 12, 0, 48}, c{8, 4, 1, 32}, c{1, 15, 1, 16}}) {
        m[gr::invincible_timer] = (uint8_t)k.timer;
        m[gr::frame_tick] = (uint8_t)k.tick;
        m[gr::turn_player] = (uint8_t)k.turn;
        build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(p->cgram[240 + i], 0x0400 + k.first + i) << k.timer << " " << k.tick << " " << k.turn << " colour " << i;
    }
    m[gr::invincible_timer] = 0;
    m[gr::turn_player] = 0;
    build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(p->cgram[240 + i], i * 0x0421) << "the ordinary palette again, colour " << i;
}

} // namespace

namespace {

// The collapsing bridge: while the type-$2D object's sequence runs (game mode 3, step 0),
// each change k from 3 up to bigobj_step whose piece has left the arcade picture (its kept
// metatile is the one the change leaves, and the name tables show metatile 0 there) gets
// eight falling piece sprites. The stand-in's change k-1 is row 4 of column slot 15 + k.
TEST_F(RemakeDrawing, CollapsingBridgePieces) {
    uint8_t saved_ram[2048];
    memcpy(saved_ram, ram, sizeof saved_ram);
    std::vector<uint8_t> saved_nt(ppu.nt_ram, ppu.nt_ram + sizeof ppu.nt_ram);
    area_track saved_area = track_area;
    // Metatile 0's four tiles, from the arcade's table, at row 4 of slots 18-20.
    auto prg = [](uint16_t a) { return cart.prg[(a - 0x8000) % cart.prg_size]; };
    uint16_t table = (uint16_t)(prg(0x8D09) | prg(0x8D0D) << 8);
    for (int slot = 18; slot <= 21; slot++) {
        int nt = ppu.nt_map[slot >> 4], row = 2 * (4 + 2), col = 2 * (slot & 15);
        ppu.nt_ram[nt + row * 32 + col] = prg(table);
        ppu.nt_ram[nt + (row + 1) * 32 + col] = prg((uint16_t)(table + 1));
        ppu.nt_ram[nt + row * 32 + col + 1] = prg((uint16_t)(table + 2));
        ppu.nt_ram[nt + (row + 1) * 32 + col + 1] = prg((uint16_t)(table + 3));
        track_area.vs_ok[slot] = 1;
        track_area.vs_cols[slot][4] = 7;  // what changes 2 and on leave
    }
    track_area.vs_cols[21][4] = 6;        // not what change 5 leaves: still standing
    ram[gr::game_mode] = 3;
    ram[gr::mode_step] = 0;
    ram[gr::bigobj_slot] = 0;
    ram[gr::enemy_type[0]] = 0x2D;
    ram[gr::bigobj_step] = 6;
    ram[gr::bigobj_timer] = 2;      // n = 2
    ASSERT_EQ(nt_shows(18, 4, 0), 1);
    ASSERT_EQ(bridge_gone(18, 4, 7), 1);
    EXPECT_EQ(bridge_gone(18, 4, 6), 0);
    EXPECT_EQ(bridge_gone(18, 5, 7), 0);
    ppu.line_v[160] = 0x0400 | 2;   // X scroll 256 + 16 + 3
    ppu.line_fine_x[160] = 3;
    p->sprite_count = 0;
    draw_bridge(p);
    // Change k: m = 2 - 13 + 24 - 4(k - 3) (13, 9, 5; change 6's m of 1 stands at slot 21);
    // tiles $05:CAE5 + 8(m / 3) + l (+$100 above 11), lines 1 + $0F + ($20 + 2(m / 3 + l / 4))
    // + 8(l & 3), x slot x 16 - 275 + 8(l / 4).
    std::vector<spr> want;
    for (int k = 3; k <= 5; k++) {
        int mk = 13 - 4 * (k - 3), slot = 15 + k;   // m of the comment above
        for (int l = 0; l < 8; l++)
            want.push_back({slot * 16 - 275 + (l >> 2) * 8, 16 + 0x20 + 2 * (mk / 3 + (l >> 2)) + (l & 3) * 8,
                            0x80 + (mk / 3) * 8 + l + (mk > 11 ? 0x100 : 0), 0x22, 0});
    }
    EXPECT_EQ(list_of(p), want);
    // The piece tiles' bank: from m = 12 on the tiles are of the second 256 ($05:CAE5 + 32 is
    // $A0, drawn $1A0); at m = 11 of the first ($05:CAE5 + 24 is $98). Change 3's m is
    // 11 + n.
    for (auto [timer, tile] : {std::pair{4, 0x98}, {3, 0x1A0}}) {
        ram[gr::bigobj_timer] = (uint8_t)timer;
        p->sprite_count = 0;
        draw_bridge(p);
        ASSERT_GE(p->sprite_count, 8) << timer;
        EXPECT_EQ(p->sprites[0].tile, tile) << "n " << 4 - timer;
    }
    ram[gr::bigobj_timer] = 2;
    // Outside the sequence nothing falls.
    for (auto [cell, v] : {std::pair{gr::game_mode, 2}, {gr::mode_step, 1}, {gr::bigobj_step, 2}}) {
        uint8_t was = ram[cell];
        ram[cell] = (uint8_t)v;
        p->sprite_count = 0;
        draw_bridge(p);
        EXPECT_EQ(p->sprite_count, 0) << cell;
        ram[cell] = was;
    }
    memcpy(ram, saved_ram, sizeof saved_ram);
    memcpy(ppu.nt_ram, saved_nt.data(), saved_nt.size());
    track_area = saved_area;
}

} // namespace
