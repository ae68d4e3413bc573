// The remake picture's pure pieces: decorations, HUD words, free characters, tile storage,
// the HDMA replay, the icon hash, shading and palette fitting, text tints, sprite rules.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/ppu.h"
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

namespace {

// Decoration values: D(i) = $70 + i (solid, group 1 bound $50), metatiles below $40 open.
struct deco_setup {
    deco_setup() {
        for (int i = 0; i < 27; i++) tables_deco[i] = (uint8_t)(0x70 + i);
        tables_deco_bound[0] = 0x40;
        tables_deco_bound[1] = 0x50;
        tables_deco_bound[2] = 0x80;
        tables_deco_bound[3] = 0xC0;
        tables_deco_ok = 1;
    }
};

inline uint8_t D(int i) { return tables_deco[i]; }

struct col { uint8_t c[13]; };

// A floor whose top (D16) is at row t, D20 below; rows listed in `over` replaced.
col floor_at(int t, std::initializer_list<std::pair<int, uint8_t>> over = {}) {
    col k{};
    for (int r = 0; r < 13; r++) k.c[r] = r < t ? 0 : (r == t ? D(16) : D(20));
    for (auto& o : over) k.c[o.first] = o.second;
    return k;
}

std::vector<uint8_t> run(const col& c, const col* l, const col* r, int kind, int column = 5,
                         const col* l2 = nullptr, const col* r2 = nullptr) {
    const uint8_t* w[7] = {nullptr, l2 ? l2->c : nullptr, l ? l->c : nullptr, c.c, r ? r->c : nullptr, r2 ? r2->c : nullptr, nullptr};
    uint8_t out[13];
    decorate(out, w, kind, column);
    return std::vector<uint8_t>(out, out + 13);
}

std::vector<uint8_t> v(const col& c) { return std::vector<uint8_t>(c.c, c.c + 13); }

TEST(Decorate, OffLeavesEveryKindUnchanged) {
    deco_setup s;
    tables_deco_ok = 0;
    col c = floor_at(8), l = floor_at(6), r = floor_at(10);
    for (int kind = 0; kind < 4; kind++) EXPECT_EQ(run(c, &l, &r, kind), v(c)) << kind;
}

TEST(Decorate, StepsDownFillDifferentlyOnTheTwoSides) {
    deco_setup s;
    // The column's floor at 8 with $6A cells in rows 10-11 (still ground); the lower
    // neighbour's floor one row down.
    col c = floor_at(8, {{10, 0x6A}, {11, 0x6A}});
    col low = floor_at(9);
    // Right step down: the cell above the neighbour's top, the cell at it, row 12 only.
    auto right = run(c, &c, &low, 0);
    EXPECT_EQ(right, v(floor_at(8, {{8, D(17)}, {9, D(19)}, {10, 0x6A}, {11, 0x6A}})));
    // Left step down: every cell below the neighbour's top becomes fill.
    auto left = run(c, &low, &c, 0);
    EXPECT_EQ(left, v(floor_at(8, {{8, D(21)}, {9, D(23)}})));
}

TEST(Decorate, FloorEndFollowsATallStep) {
    deco_setup s;
    col c = floor_at(8), low = floor_at(10);
    // Two rows down on the right: the step and then the right floor end over it.
    EXPECT_EQ(run(c, &c, &low, 0), v(floor_at(8, {{8, D(7)}, {9, D(9)}, {10, D(9)}, {11, D(9)}, {12, D(9)}})));
}

TEST(Decorate, SolidityGuardUndoesAPassableCellMadeSolid) {
    deco_setup s;
    col c = floor_at(8), high = floor_at(6);
    // Left step up puts D14 into the open cell above the floor: undone, the top stays.
    EXPECT_EQ(run(c, &high, &c, 0), v(floor_at(8, {{8, D(15)}})));
    tables_deco[14] = 0x30;  // an open D14 stays
    EXPECT_EQ(run(c, &high, &c, 0), v(floor_at(8, {{7, 0x30}, {8, D(15)}})));
}

TEST(Decorate, KindOneRemovalsPropagateUpward) {
    deco_setup s;
    col c{};
    c.c[9] = 0x11;
    c.c[10] = 0x12;
    c.c[11] = 0x05;
    c.c[12] = 0x40;
    col want = c;
    want.c[9] = want.c[10] = 0;
    EXPECT_EQ(run(c, nullptr, nullptr, 1), v(want));
    c.c[11] = 0x4E;  // a $12 on $4E stays, the $11 on it still goes
    want = c;
    want.c[9] = 0;
    EXPECT_EQ(run(c, nullptr, nullptr, 1), v(want));
}

TEST(Decorate, KindThreeGroundOverAGapBecomesBlocks) {
    deco_setup s;
    col c{};
    c.c[5] = D(16);
    c.c[6] = c.c[7] = D(20);
    col want = c;
    want.c[5] = want.c[6] = want.c[7] = 0x6A;
    EXPECT_EQ(run(c, nullptr, nullptr, 3), v(want));
}

// A staircase step: $6A in rows 10-n..9 over D16 at row 10, fill below.
col stair(int n) {
    col k{};
    for (int r = 10 - n; r < 10; r++) k.c[r] = 0x6A;
    k.c[10] = D(16);
    k.c[11] = k.c[12] = D(20);
    return k;
}

TEST(Decorate, StaircaseMiddleAndEndCap) {
    deco_setup s;
    col c = stair(3), same = stair(3), lower = stair(2), lowest = stair(1);
    col mid = c;
    mid.c[7] = D(2);
    mid.c[8] = mid.c[9] = D(3);
    EXPECT_EQ(run(c, &same, &same, 3, 5, &same, &lower), v(mid));
    col cap = c;
    cap.c[7] = D(0);
    cap.c[8] = D(1);
    cap.c[9] = D(3);
    EXPECT_EQ(run(c, &same, &lower, 3, 5, &same, &lowest), v(cap));
    // Left of the level's first column the column itself stands in for the missing ones.
    EXPECT_EQ(run(c, nullptr, &same, 3, 0, nullptr, &lower), v(mid));
    EXPECT_EQ(run(c, nullptr, &same, 3, 5, nullptr, &lower), v(c));
}

TEST(Decorate, EdgePiecesNeedKnownNeighbours) {
    deco_setup s;
    col c{};
    c.c[4] = D(5);
    c.c[12] = D(10);
    col r{};
    col want = c;
    want.c[4] = D(4);
    EXPECT_EQ(run(c, nullptr, &r, 0), v(want));
    EXPECT_EQ(run(c, nullptr, nullptr, 0), v(c));
}

TEST(FloorTop, Cases) {
    deco_setup s;
    struct { col c; int top; } cases[] = {
        {floor_at(8), 8},
        {col{}, -1},
        {floor_at(13), -1},
    };
    for (auto& k : cases) EXPECT_EQ(floor_top(k.c.c), k.top);
    col fill{};
    for (int r = 0; r < 13; r++) fill.c[r] = D(20);
    EXPECT_EQ(floor_top(fill.c), 0);
    col over = floor_at(8, {{5, 0x6A}, {6, 0x6A}, {7, 0x6A}});
    EXPECT_EQ(floor_top(over.c), 8);
    col gap = floor_at(8, {{10, 0x33}});
    EXPECT_EQ(floor_top(gap.c), 11);
}

TEST(Hud, TileWords) {
    struct { uint8_t t; uint16_t w; } cases[] = {
        {0x00, 0x2000}, {0x09, 0x2009}, {0x23, 0x2023}, {0x28, 0x2024}, {0x29, 0x2025}, {0x2B, 0x2026},
        {0x2E, 0x2427}, {0xAF, 0x2029}, {0xCF, 0x2028}, {0x24, 0x2028}, {0x2A, 0x2028}, {0xFF, 0x2028},
    };
    for (auto& c : cases) EXPECT_EQ(hud_word(c.t), c.w) << std::hex << (int)c.t;
}

struct ppu_box {
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    ~ppu_box() { free(p); }
};

TEST(Tiles, FreeCharactersSkipReferencedAndDrawnOnes) {
    ppu_box b;
    snesppu_state* p = b.p;
    p->bgsc[0] = 0x00;        // BG1 map at word 0, 32 x 32
    p->bgsc[1] = 0x08 | 1;    // BG2 map at word $0800, 64 x 32
    p->bg12nba = 2;           // BG1 characters at word $2000
    vram_put(p, 5, 1023);                 // referenced, although its data are empty
    vram_put(p, 0x0800 + 2000, 1021);     // referenced from the far half of BG2
    vram_put(p, (uint16_t)(0x2000 + 1022 * 16 + 3), 0x0100);  // drawn
    uint16_t out[8];
    ASSERT_EQ(free_tiles(p, 3, out), 3);
    EXPECT_EQ(out[0], 1020);
    EXPECT_EQ(out[1], 1019);
    EXPECT_EQ(out[2], 1018);
    EXPECT_EQ(free_tiles(p, 0, out), 0);
    // Full but for one: fewer than asked, never below 256.
    for (int n = 0; n < 1024; n++) vram_put(p, (uint16_t)(0x2000 + n * 16), n == 300 ? 0 : 1);
    ASSERT_EQ(free_tiles(p, 4, out), 1);
    EXPECT_EQ(out[0], 300);
    for (int n = 256; n < 1024; n++) vram_put(p, (uint16_t)(0x2000 + n * 16), 1);
    for (int n = 0; n < 256; n++) vram_put(p, (uint16_t)(0x2000 + n * 16), 0);
    EXPECT_EQ(free_tiles(p, 4, out), 0);
}

TEST(Tiles, StoredCharacterReadsBackWithFlips) {
    ppu_box b;
    snesppu_state* p = b.p;
    p->bg12nba = 7;  // base $7000: the character's second planes wrap past $7FFF
    uint8_t px[64];
    for (int i = 0; i < 64; i++) px[i] = (uint8_t)((i * 7 + i / 8) & 15);
    put_tile4(p, 1023, px);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(bg1_px(p, 1023, x, y), px[y * 8 + x]);
            EXPECT_EQ(bg1_px(p, 0x4000 | 1023, x, y), px[y * 8 + 7 - x]);
            EXPECT_EQ(bg1_px(p, 0x8000 | 1023, x, y), px[(7 - y) * 8 + x]);
        }
}

struct sandbox_box {
    snes_sandbox* s = (snes_sandbox*)calloc(1, sizeof(snes_sandbox));
    ~sandbox_box() { free(s); }
};

TEST(Hdma, DirectTableWithRepeatAndEnd) {
    sandbox_box b;
    snes_sandbox* s = b.s;
    const uint8_t table[] = {0x02, 0xAA, 0x83, 0x01, 0x02, 0x03, 0x00};
    memcpy(s->wram + 0x1000, table, sizeof table);
    s->dma[0][0] = 0x00;   // one unit, direct
    s->dma[0][1] = 0x26;   // $2126 (window 1 left)
    s->dma[0][2] = 0x00;
    s->dma[0][3] = 0x10;
    s->dma[0][4] = 0x7E;
    s->hdmaen = 1;
    ppu_box pb;
    hdma_run h;
    uint8_t latch[2] = {0, 0};
    hdma_start(s, &h);
    const uint8_t want[] = {0xAA, 0xAA, 0x01, 0x02, 0x03, 0x03, 0x03};
    for (int line = 0; line < 7; line++) {
        hdma_line(s, &h, pb.p, latch);
        EXPECT_EQ(pb.p->wh[0], want[line]) << line;
    }
    EXPECT_EQ(h.enable, 0);
    EXPECT_EQ(s->dma[0][10], 0) << "the sandbox's own registers are left alone";
}

TEST(Hdma, IndirectScrollPairThroughTheLatch) {
    sandbox_box b;
    snes_sandbox* s = b.s;
    // Count, indirect address; then end. Data in bank $7F.
    const uint8_t table[] = {0x01, 0x00, 0x20, 0x01, 0x02, 0x20, 0x00};
    memcpy(s->wram + 0x1000, table, sizeof table);
    const uint8_t data[] = {0x34, 0x01, 0xFF, 0x00};
    memcpy(s->wram + 0x12000, data, sizeof data);
    s->dma[2][0] = 0x42;   // indirect, two units to the same register
    s->dma[2][1] = 0x0D;   // BG1 horizontal scroll
    s->dma[2][2] = 0x00;
    s->dma[2][3] = 0x10;
    s->dma[2][4] = 0x7E;
    s->dma[2][7] = 0x7F;
    s->hdmaen = 4;
    ppu_box pb;
    hdma_run h;
    uint8_t latch[2] = {0, 0};
    hdma_start(s, &h);
    hdma_line(s, &h, pb.p, latch);
    EXPECT_EQ(pb.p->hofs[0], 0x134);
    hdma_line(s, &h, pb.p, latch);
    EXPECT_EQ(pb.p->hofs[0], 0x0FF);
    EXPECT_EQ(h.enable, 0);
}

uint64_t fnv_text(const char* t) {
    uint64_t h = fnv_basis;
    for (; *t; t++) h = fnv1a_step(h, (uint8_t)*t);
    return h;
}

TEST(IconHash, Fnv1a64) {
    EXPECT_EQ(fnv_text(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(fnv_text("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(fnv_text("foobar"), 0x85944171F73967E8ull);
}

TEST(IconShade, EdgesAndOutline) {
    static uint8_t ink[240 * 256];
    static uint32_t rgb[240 * 256];
    memset(ink, 0, sizeof ink);
    for (int y = 10; y < 13; y++)
        for (int x = 10; x < 13; x++) {
            ink[y * 256 + x] = 1;
            rgb[y * 256 + x] = 0x00C8643C;
        }
    rgb[12 * 256 + 12] = 0x00101010;  // the darkest opaque pixel
    // Top left: light edge; centre unchanged; bottom right: shadow; a lone corner keeps.
    EXPECT_EQ(icon_shade(ink, rgb, 10, 10), 0x00DEA28Au);
    EXPECT_EQ(icon_shade(ink, rgb, 11, 11), 0x00C8643Cu);
    EXPECT_EQ(icon_shade(ink, rgb, 12, 12), 0x000A0A0Au);
    EXPECT_EQ(icon_shade(ink, rgb, 12, 10), 0x00C8643Cu);
    // Outside: the darkest opaque neighbour at 30 %; nothing near stays clear.
    EXPECT_EQ(icon_shade(ink, rgb, 13, 13), 0x00050505u);
    EXPECT_EQ(icon_shade(ink, rgb, 9, 9), 0x003C1E12u);
    EXPECT_EQ(icon_shade(ink, rgb, 20, 20), 0x1000000u);
    // The canvas edge counts as clear.
    memset(ink, 1, 256);
    rgb[0] = 0x00808080;
    EXPECT_EQ(icon_shade(ink, rgb, 0, 0), 0x00808080u);
}

TEST(IconFit, PalettesAreSharedFilledAndCapped) {
    const uint32_t C = 0x1000000u;
    struct tile { uint32_t px[64]; };
    auto solid = [&](std::initializer_list<uint32_t> colours) {
        tile t;
        int i = 0;
        for (auto c : colours) t.px[i++] = c;
        while (i < 64) t.px[i++] = C;
        return t;
    };
    icon_palettes pals;
    uint8_t tile_pal[8];
    uint8_t idx[8][64];
    {
        tile t[2] = {solid({0x10, 0x20, 0x30, 0x20}), solid({0x30, 0x10})};
        icon_fit(&t[0].px, 2, &pals, tile_pal, idx);
        EXPECT_EQ(pals.count, 1);
        EXPECT_EQ(pals.size[0], 3);
        EXPECT_EQ(tile_pal[1], 0);
        EXPECT_EQ(idx[0][0], 1);
        EXPECT_EQ(idx[0][3], 2);
        EXPECT_EQ(idx[1][0], 3);
        EXPECT_EQ(idx[1][5], 0);
    }
    {
        // Sixteen colours: the sixteenth maps to its nearest of the fifteen kept.
        tile t;
        for (int i = 0; i < 64; i++) t.px[i] = i < 16 ? (uint32_t)(i * 0x101010) : C;
        icon_fit(&t.px, 1, &pals, tile_pal, idx);
        EXPECT_EQ(pals.size[0], 15);
        EXPECT_EQ(idx[0][15], 15);
    }
    {
        // Seven tiles of ten colours each, all different: six palettes, the seventh shares
        // the first (which lacks as few as any) and fills it up to fifteen.
        std::vector<tile> t(7);
        for (int k = 0; k < 7; k++)
            for (int i = 0; i < 64; i++) t[k].px[i] = i < 10 ? (uint32_t)((k + 1) << 16 | i) : C;
        icon_fit(&t[0].px, 7, &pals, tile_pal, idx);
        EXPECT_EQ(pals.count, 6);
        EXPECT_EQ(tile_pal[6], 0);
        EXPECT_EQ(pals.size[0], 15);
        EXPECT_EQ(pals.colours[0][10], 0x070000u);
    }
}

TEST(TextTint, FontShadesCarryTheArcadeColour) {
    const uint16_t font[3] = {0x7FFF, 0x4210, 0x0000};
    uint16_t out[3];
    text_tint(font, 0x00FF0000, out);
    EXPECT_EQ(out[0], 0x001F);
    EXPECT_EQ(out[1], 0x0010);
    EXPECT_EQ(out[2], 0x0000);
    text_tint(font, 0x0080C0FF, out);
    EXPECT_EQ(out[0], (uint16_t)(16 | 24 << 5 | 31 << 10));
}

TEST(MiscSprite, Rules) {
    struct { uint8_t tile, attr; int result, tile_out, pal, large, dx; } cases[] = {
        {0x5B, 0x00, 1, 0x87, 6, 0, 0},  {0x60, 0x80, 0, 0, 0, 0, 0},     {0x61, 0x00, 1, 0x2A, 4, 1, -4},
        {0x65, 0x00, 1, 0xBF, 4, 0, 0},  {0x67, 0x00, 1, 0xCB, 4, 0, 0},  {0x74, 0x00, 1, 0x9F, 5, 0, 0},
        {0x75, 0x00, 1, 0x75, 6, 0, 0},  {0x80, 0x03, 1, 0x44, 5, 1, -8}, {0x81, 0x03, 0, 0, 0, 0, 0},
        {0x82, 0x03, 1, 0x46, 5, 1, -8}, {0x81, 0x43, 1, 0x44, 5, 1, -8}, {0x83, 0x43, 1, 0x46, 5, 1, -8},
        {0x80, 0x43, 0, 0, 0, 0, 0},     {0x80, 0x01, -1, 0, 0, 0, 0},    {0x84, 0x00, 1, 0x84, 5, 0, 0},
        {0x12, 0x00, -1, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        snesppu_sprite s = {100, 50, c.tile, 0, 0};
        int pal = -7;
        int r = misc_sprite(&s, c.tile, c.attr, &pal);
        EXPECT_EQ(r, c.result) << std::hex << (int)c.tile << " " << (int)c.attr;
        if (r != 1) continue;
        EXPECT_EQ(s.tile, c.tile_out) << std::hex << (int)c.tile;
        EXPECT_EQ(pal, c.pal);
        EXPECT_EQ(s.large, c.large);
        EXPECT_EQ(s.x, 100 + c.dx);
    }
}

TEST(Specials, KindsAndOffsets) {
    uint8_t m[2048] = {};
    struct { uint8_t type, state, tile; int index, kind, xo, yo; } cases[] = {
        {0x08, 0, 0, 3, 5, 8, 8},    {0x15, 0, 0, 2, 4, 16, 0},  {0x15, 0, 0, 3, 0, 8, 8},
        {0x16, 0, 0, 3, 10, 4, 4},   {0x30, 0, 0, 2, 1, 8, 8},   {0x31, 0, 0, 0, 2, 8, 8},
        {0x31, 0, 0, 3, 2, 0, 0},    {0x02, 4, 0, 1, 7, 8, 0},   {0x02, 1, 0, 1, 0, 8, 0},
        {0x01, 0x80, 0, 0, 7, 0, 0}, {0x26, 0, 0x75, 2, 0, 0, 8}, {0x35, 0, 0, 5, 11, 8, 16},
    };
    for (auto& c : cases) {
        m[0x16 + 2] = c.type;
        m[0x1D + 3] = c.state;
        int xo, yo;
        EXPECT_EQ(special_kind(m, 2, c.index, c.tile, &xo, &yo), c.kind) << std::hex << (int)c.type;
        EXPECT_EQ(xo, c.xo) << std::hex << (int)c.type;
        EXPECT_EQ(yo, c.yo) << std::hex << (int)c.type;
    }
    m[0x0743] = 1;  // platforms in the alternative terrain, drawn as the remake's
    m[0x16 + 2] = 0x26;
    int xo, yo;
    EXPECT_EQ(special_kind(m, 2, 2, 0x75, &xo, &yo), 9);
    EXPECT_EQ(xo, 16);
    EXPECT_EQ(yo, 0);
}

TEST(Specials, FallSteps) {
    // A speed the plain fall reaches directly; one after the cap with no height; one
    // replayed to the step whose distance covers the height.
    EXPECT_EQ(kind3_fall_steps(15 * 10, 0, 0), 190);
    EXPECT_EQ(kind3_fall_steps(0x200 + 15 * 2, 0, 0), 155);
    int64_t d = 0;
    int v = 0, s = 0;
    for (;;) {  // step 45: the speed after the second wrap-free step past the cap
        s++;
        d += v;
        v += 15;
        if (v > 0x27F) v = 0x200;
        if (s == 45) break;
    }
    EXPECT_EQ(kind3_fall_steps(v, d + 10, 1), 200 - 45);
    EXPECT_EQ(kind3_fall_steps(0x201, 0, 1), -1);
}

// The placement fix of a converted object list: a three-byte object (row 15) of kind $20
// (third byte & $70) whose second byte's low bits are 0 and whose column is above 1 moves
// two columns left when it stands on a later page than the object before it (its third
// byte has bit 7 set, or it is the list's first object) or more than one column right of
// it; the moved object is the next one's neighbour at its new column.
TEST(PlacementFix, ColumnAndPageRules) {
    struct row {
        const char* name;
        std::vector<uint8_t> in, out;  // the objects after the list's two header bytes
    };
    const row rows[] = {
        {"three columns right of the one before", {0x13, 0x00, 0x5F, 0xF0, 0x20}, {0x13, 0x00, 0x3F, 0xF0, 0x20}},
        {"one column left of it, on its page", {0x43, 0x00, 0x3F, 0xF0, 0x20}, {0x43, 0x00, 0x3F, 0xF0, 0x20}},
        {"one column left of it, on the next page", {0x43, 0x00, 0x3F, 0xF0, 0xA0}, {0x43, 0x00, 0x1F, 0xF0, 0xA0}},
        {"the moved one is the next one's neighbour", {0x13, 0x00, 0x5F, 0xF0, 0x20, 0x6F, 0xF0, 0x20},
         {0x13, 0x00, 0x3F, 0xF0, 0x20, 0x4F, 0xF0, 0x20}},
        {"column 1 stays", {0x1F, 0xF0, 0xA0}, {0x1F, 0xF0, 0xA0}},
        {"another kind stays", {0x13, 0x00, 0x5F, 0xF0, 0x30}, {0x13, 0x00, 0x5F, 0xF0, 0x30}},
        {"a second byte with low bits stays", {0x13, 0x00, 0x5F, 0xF2, 0x20}, {0x13, 0x00, 0x5F, 0xF2, 0x20}},
        {"the first object moves from page 0", {0x5F, 0xF0, 0x20}, {0x3F, 0xF0, 0x20}},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> list = {0x12, 0x34};
        list.insert(list.end(), r.in.begin(), r.in.end());
        list.push_back(0xFD);
        list.push_back(0x5F);  // past the end byte: never looked at
        placement_fix(list.data(), (int)list.size());
        std::vector<uint8_t> want = {0x12, 0x34};
        want.insert(want.end(), r.out.begin(), r.out.end());
        want.push_back(0xFD);
        want.push_back(0x5F);
        EXPECT_EQ(list, want) << r.name;
    }
}

} // namespace
