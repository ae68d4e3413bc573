// The widescreen view on the widescreen test program: attachment, the machine copies, the
// replays against what the PPU shows, the rebuilt previous page against the same page built
// by the game itself, the level window and the widened picture.
#include <gtest/gtest.h>
#include "wide_fixture.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/sandbox.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include <cstring>
#include <vector>

namespace gr = game_ram;

namespace {

enum : uint8_t { LEFT = PAD_LEFT, RIGHT = PAD_RIGHT };
enum { W169 = 341, W1610 = 307 };
// Colour indices of the program's palette (RGB PPU type 5): the player's colour 1 and the
// enemies' colour 2.
enum : uint8_t { PLAYER_COLOUR = 0x33, ENEMY_COLOUR = 0x0C, FILL_TYPE5 = 0x14 };

// Lines without any sprite of the program: the level above the bonus objects, and the floor.
bool sprite_free_line(int y) { return (y >= 32 && y < 120) || (y >= 208 && y < 240); }

struct wide_picture {
    int width = 0, x0 = 0, ok = 0;
    std::vector<uint8_t> px;
    uint8_t masks[240];
    uint8_t at(int screen_x, int line) const { return px[(size_t)line * width + (screen_x + 128 - x0)]; }
};

wide_picture render(int width) {
    wide_picture p;
    p.width = width;
    p.x0 = (512 - width) / 2;
    p.px.assign((size_t)width * 240, 0xEE);
    p.ok = widescreen_render(p.px.data(), p.masks, p.x0, 0, width, 240);
    return p;
}

int count_colour(const wide_picture& p, int x_from, int x_to, int y_from, int y_to, uint8_t colour) {
    int n = 0;
    for (int y = y_from; y < y_to; y++)
        for (int x = x_from; x < x_to; x++)
            if (p.at(x, y) == colour) n++;
    return n;
}

class WideTest : public ::testing::Test {
protected:
    void TearDown() override { wide_reset(); }
};

class WideGame : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { wide_reset(); }
    void start(int page, int walk) {
        widescreen_walk = walk;
        ASSERT_EQ(wide_load(page, GetParam()), 0);
        ASSERT_EQ(wide_until_play(20), 0);
    }
};

void on_screen(uint16_t) {}

// ---- attachment and the copies ----

TEST_F(WideTest, HooksOnlyForAKnownArcadeDump) {
    ASSERT_EQ(wide_load_unknown(), 0);
    EXPECT_EQ(sys.pc_hook, nullptr);
    EXPECT_EQ(sys.patch_hook, nullptr);
    for (int i = 0; i < 8192; i++) ASSERT_EQ(sys_patch_map[i], 0) << i;
    // Another exec hook stays where the dump is not known.
    sys.pc_hook = on_screen;
    widescreen_attach();
    EXPECT_EQ(sys.pc_hook, on_screen);

    ASSERT_EQ(wide_load(0, 0), 0);
    EXPECT_EQ(sys.pc_hook, engine_hook);
    EXPECT_EQ(sys.watch_pc[0], 0xADAB);
    EXPECT_EQ(sys.watch_pc[1], 0x965C);
    EXPECT_EQ(sys.watch_pc[2], 0xA2D7);
    EXPECT_EQ(sys.patch_hook, bandwalk_patch);
    int bits = 0;
    for (int i = 0; i < 8192; i++) bits += __builtin_popcount(sys_patch_map[i]);
    EXPECT_EQ(bits, 34);
    for (const uint16_t* p = bandwalk_sites(); *p; p++) EXPECT_TRUE((sys_patch_map[*p >> 3] >> (*p & 7)) & 1);

    // The renderer puts its hook back when something took the place.
    sys.pc_hook = on_screen;
    uint8_t px[256 * 240], masks[240];
    widescreen_render(px, masks, 128, 0, 256, 240);
    EXPECT_EQ(sys.pc_hook, engine_hook);

    ASSERT_EQ(wide_load_unknown(), 0);
    EXPECT_EQ(sys.pc_hook, nullptr);
    EXPECT_EQ(sys.patch_hook, nullptr);
    EXPECT_EQ(widescreen_sprite_check(), -1);
}

// The registered first hook sees every address the exec hook gets, before the view takes
// its copy (the remake tracks an area start before the fill can be rebuilt from it).
std::vector<std::pair<uint16_t, int32_t>> first_seen;
void first(uint16_t pc) { first_seen.push_back({pc, widescreen_area_copy()->gen}); }

TEST_F(WideTest, FirstHookBeforeTheViewsOwn) {
    ASSERT_EQ(wide_load(0, 0), 0);
    widescreen_set_first_hook(first);
    first_seen.clear();
    int32_t gen = widescreen_area_copy()->gen;
    for (uint16_t pc : {(uint16_t)0x965C, (uint16_t)0xA2D7, (uint16_t)0xADAB, (uint16_t)0x1234}) engine_hook(pc);
    widescreen_set_first_hook(nullptr);
    engine_hook(0x965C);
    ASSERT_EQ(first_seen.size(), 4u);
    EXPECT_EQ(first_seen[0].first, 0x965C);
    EXPECT_EQ(first_seen[0].second, gen);  // the area copy was not taken yet
    EXPECT_EQ(first_seen[1].first, 0xA2D7);
    EXPECT_EQ(first_seen[2].first, 0xADAB);
    EXPECT_EQ(first_seen[3].first, 0x1234);
    EXPECT_GT(widescreen_area_copy()->gen, gen);
}

TEST_F(WideTest, CopiesAndTheCastleLoop) {
    ASSERT_EQ(wide_load(0, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    const engine_snapshot* a = widescreen_area_copy();
    ASSERT_TRUE(a->valid);
    EXPECT_EQ(a->cpu.pc, 0x965C);
    int32_t area_gen = a->gen;

    // The shown copy is the previous frame's, taken where the objects are processed.
    const engine_snapshot* s = shown_copy(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cpu.pc, 0xADAB);
    EXPECT_EQ(s->frame, (int64_t)ppu.frame - 1);
    EXPECT_GT(s->gen, area_gen);
    int32_t current = 7;
    EXPECT_EQ(widescreen_shown_ram(&current), s->ram);
    EXPECT_EQ(current, 0);

    // A state load takes the frame counter back: no copy matches until the engine runs again.
    uint64_t f = ppu.frame;
    ppu.frame = f - 10;
    EXPECT_EQ(shown_copy(0), nullptr);
    EXPECT_EQ(widescreen_shown_ram(&current), nullptr);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(widescreen_sprite_check(), -1);
    ppu.frame = f;

    // The same frame's copy stands in when the previous one is missing, but not strictly.
    uint8_t saved[2048];
    memcpy(saved, ram, sizeof saved);
    ppu.frame = f + 100;
    cpu_state c = cpu;
    engine_hook(0xADAB);
    EXPECT_EQ(shown_copy(1), nullptr);
    ASSERT_NE(shown_copy(0), nullptr);
    EXPECT_EQ(shown_copy(0)->frame, (int64_t)ppu.frame);
    widescreen_shown_ram(&current);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(memcmp(&c, &cpu, sizeof c), 0);
    EXPECT_EQ(memcmp(saved, ram, sizeof saved), 0);

    // Columns 70, 71, 8: the third is 63 back, the castle loop.
    auto column = [](int n) {
        ram[gr::parse_page] = (uint8_t)(n / 16);
        ram[gr::parse_column] = (uint8_t)(0x20 | (n % 16));  // only the low four bits count
        engine_hook(0xA2D7);
    };
    engine_hook(0x965C);
    EXPECT_EQ(widescreen_looped(), 0);
    column(70);
    column(8);
    EXPECT_EQ(widescreen_looped(), 0);
    engine_hook(0x965C);
    column(70);
    column(71);
    column(8);
    EXPECT_EQ(widescreen_looped(), 1);
    column(9);
    EXPECT_EQ(widescreen_looped(), 1);
    engine_hook(0x965C);
    EXPECT_EQ(widescreen_looped(), 0);
    memcpy(ram, saved, sizeof saved);
    ppu.frame = f;
}

// ---- the game, interpreted and native ----

TEST_P(WideGame, ReplayGivesTheSpritesThePpuShows) {
    start(1, 40);
    int checked = 0;
    for (int f = 0; f < 260; f++) {
        wide_run(1, f < 150 ? RIGHT : f < 220 ? LEFT : 0);
        ASSERT_EQ(widescreen_sprite_check(), 1) << "frame " << f;
        checked++;
    }
    EXPECT_EQ(checked, 260);
    EXPECT_GT(wide_screen_left(), 256 + 100);
}

TEST_P(WideGame, PreviousPageIsThePageTheGameBuilds) {
    // The game itself builds page 0 when the area starts there.
    start(0, 0);
    uint8_t nt0[1024], blocks[208];
    memcpy(nt0, ppu.nt_ram + ppu.nt_map[0], sizeof nt0);
    memcpy(blocks, ram + gr::metatile_map, sizeof blocks);
    std::vector<uint8_t> picture(ppu.framebuffer, ppu.framebuffer + 256 * 240);
    const fill_record* fl = widescreen_fill_state();
    wide_picture p0 = render(W169);
    EXPECT_EQ(p0.ok, 1);
    EXPECT_EQ(fl->left, 0);
    EXPECT_EQ(fl->valid, 0);
    // Nothing left of level x 0.
    EXPECT_EQ(count_colour(p0, -42, 0, 0, 240, FILL_TYPE5), 42 * 240);

    // Starting at page 1 with the walk on, the page before is rebuilt at the area start
    // and its right half given collision.
    start(1, 64);
    ASSERT_EQ(fl->valid, 1);
    EXPECT_EQ(fl->left, 256);
    EXPECT_EQ(fl->gen, widescreen_area_copy()->gen);
    EXPECT_EQ(fl->collision_gen, fl->gen);
    const uint8_t id[5] = {ram[gr::world_index], ram[gr::level_index], ram[gr::area_index], ram[gr::area_kind],
                           ram[gr::area_sub_id]};
    EXPECT_EQ(memcmp(fl->id, id, 5), 0);
    EXPECT_EQ(memcmp(fl->nt + ppu.nt_map[0], nt0, sizeof nt0), 0);
    EXPECT_EQ(memcmp(fl->blocks, blocks, sizeof blocks), 0);
    for (int row = 0; row < 13; row++) {
        for (int col = 8; col < 16; col++)
            EXPECT_EQ(ram[gr::metatile_map + row * 16 + col], blocks[row * 16 + col]) << row << "," << col;
        for (int col = 4; col < 8; col++) EXPECT_EQ(ram[gr::metatile_map + row * 16 + col], 0);
    }
    // The level reaches 128 pixels into the page before.
    EXPECT_EQ(widescreen_level_left(), 128);

    // The left band shows page 0 as the game drew it.
    wide_picture p1 = render(W169);
    ASSERT_EQ(p1.ok, 1);
    int compared = 0;
    for (int y = 0; y < 240; y++) {
        if (!sprite_free_line(y)) continue;
        for (int x = -42; x < 0; x++, compared++)
            ASSERT_EQ(p1.at(x, y), picture[y * 256 + 256 + x]) << "x " << x << " line " << y;
    }
    EXPECT_GT(compared, 40 * 100);
    int32_t left = 0, gen = 0;
    EXPECT_EQ(widescreen_fill_page(id, &left, &gen), 1);
    EXPECT_EQ(left, 256);
    EXPECT_EQ(gen, fl->gen);

    // Another area's ids, or the castle loop: the page is not shown.
    uint8_t other[5];
    memcpy(other, id, 5);
    other[0] ^= 1;
    EXPECT_EQ(widescreen_fill_page(other, &left, &gen), 0);
    EXPECT_EQ(fill_shown(1, wide_screen_left(), nullptr), 1);
    ram[gr::world_index] ^= 1;
    EXPECT_EQ(fill_shown(1, wide_screen_left(), nullptr), 0);
    ram[gr::world_index] ^= 1;
    EXPECT_EQ(fill_shown(0, wide_screen_left(), nullptr), 0);
    EXPECT_EQ(fill_shown(1, 255, nullptr), 0);

    // Without the walk at the area start the page is rebuilt at its first use and the
    // game's collision is left alone.
    start(1, 0);
    for (int row = 0; row < 13; row++)
        for (int col = 8; col < 16; col++) EXPECT_EQ(ram[gr::metatile_map + row * 16 + col], 0);
    EXPECT_NE(fl->gen, widescreen_area_copy()->gen);
    render(W1610);
    EXPECT_EQ(fl->gen, widescreen_area_copy()->gen);
    EXPECT_EQ(fl->valid, 1);
    EXPECT_NE(fl->collision_gen, fl->gen);
    widescreen_walk = 64;
    EXPECT_EQ(widescreen_level_left(), 0);
}

TEST_P(WideGame, WalkIntoTheLeftBandUpToTheLimit) {
    struct { int walk, start_page, stop; } cases[] = {
        {0, 1, 256},          // the game's own push-back at the screen edge
        {64, 1, 256 - 64},    // the band's width
        {128, 1, 256 - 104},  // at most 104
        {64, 0, 0},           // no page before the area's first
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "walk " << c.walk << " page " << c.start_page);
        start(c.start_page, c.walk);
        int sl = wide_screen_left();
        wide_run(160, LEFT);
        EXPECT_EQ(wide_player_x(), c.stop);
        EXPECT_EQ(wide_screen_left(), sl);
        // Back right: the screen does not scroll while the player is left of its edge.
        wide_run(20, RIGHT);
        EXPECT_EQ(wide_screen_left(), sl);
        EXPECT_GT(wide_player_x(), c.stop);
    }
    // Turning the walk off sends a player in the band back to the edge.
    start(1, 64);
    wide_run(160, LEFT);
    widescreen_walk = 0;
    wide_run(2, LEFT);
    EXPECT_EQ(wide_player_x(), 256);
}

TEST_P(WideGame, BandsShowTheLevelOfOtherFrames) {
    start(0, 0);
    wide_run(120, RIGHT);
    int sl0 = wide_screen_left();
    ASSERT_GT(sl0, 40);
    std::vector<uint8_t> pic0(ppu.framebuffer, ppu.framebuffer + 256 * 240);
    wide_picture right0 = render(W169);
    ASSERT_EQ(right0.ok, 1);
    int32_t lo0 = 0, hi0 = 0;
    ASSERT_EQ(widescreen_level_window(&lo0, &hi0), 1);
    int ahead = (ram[gr::parse_page] * 16 + ram[gr::parse_column]) * 16 - sl0;
    EXPECT_EQ(hi0, ahead - 16);
    EXPECT_EQ(lo0, ahead - 496 < -sl0 ? -sl0 : ahead - 496);
    EXPECT_GE(hi0, 256 + 42);

    wide_run(80, RIGHT);
    int sl1 = wide_screen_left();
    ASSERT_GT(sl1, sl0 + 60);
    std::vector<uint8_t> pic1(ppu.framebuffer, ppu.framebuffer + 256 * 240);
    wide_picture left1 = render(W169);
    ASSERT_EQ(left1.ok, 1);
    int32_t lo1 = 0, hi1 = 0;
    ASSERT_EQ(widescreen_level_window(&lo1, &hi1), 1);

    int compared = 0;
    for (int y = 0; y < 240; y++) {
        if (!sprite_free_line(y)) continue;
        // The left band now shows what the picture showed then.
        for (int x = -42; x < 0; x++) {
            int then = sl1 + x - sl0;
            if (then < 0 || then > 255 || x < lo1) continue;
            ASSERT_EQ(left1.at(x, y), pic0[y * 256 + then]) << "left band x " << x << " line " << y;
            compared++;
        }
        // The right band then showed what the picture shows now.
        for (int x = 256; x < 256 + 42 && x < hi0; x++) {
            int now = sl0 + x - sl1;
            if (now < 0 || now > 255) continue;
            ASSERT_EQ(right0.at(x, y), pic1[y * 256 + now]) << "right band x " << x << " line " << y;
            compared++;
        }
        // The middle is the PPU's picture.
        for (int x = 0; x < 256; x++) ASSERT_EQ(left1.at(x, y), pic1[y * 256 + x]);
    }
    EXPECT_GT(compared, 2 * 40 * 100);
    // The status bar's lines keep their own scroll, 0.
    for (int y = 0; y < 24; y++)
        for (int x = -42; x < 0; x++) {
            int opaque;
            ASSERT_EQ(left1.at(x, y), nt_pixel(ppu.nt_ram, y, x, 0, 0, &opaque));
        }
    for (int y = 0; y < 240; y++) EXPECT_EQ(left1.masks[y], ppu.line_mask[y]);
}

TEST_P(WideGame, SpritesInTheBands) {
    start(1, 40);
    // On the screen: the pixels of the player's colour.
    wide_picture p = render(W169);
    int px = wide_player_x() - wide_screen_left();
    int player_on_screen = count_colour(p, px, px + 16, 176, 208, PLAYER_COLOUR);
    ASSERT_GT(player_on_screen, 20);

    wide_run(120, LEFT);
    px = wide_player_x() - wide_screen_left();
    ASSERT_EQ(px, -40);
    p = render(W169);
    ASSERT_EQ(p.ok, 1);
    // The game hides the sprites that wrapped to the right edge; the replay draws them in
    // the band.
    EXPECT_EQ(count_colour(p, 0, 256, 176, 208, PLAYER_COLOUR), 0);
    EXPECT_EQ(count_colour(p, px, px + 16, 176, 208, PLAYER_COLOUR), player_on_screen);
    // An enemy beyond the right edge, hidden by the game, in the right band.
    int wx = ram[gr::obj_x_page[2]] * 256 + ram[gr::obj_x[2]] - wide_screen_left();
    ASSERT_GE(wx, 256);
    ASSERT_LT(wx, 256 + 36);
    EXPECT_EQ(count_colour(p, 240, 256, 192, 208, ENEMY_COLOUR), 0);
    EXPECT_GT(count_colour(p, 256, 256 + 42, 192, 208, ENEMY_COLOUR), 10);

    // The remake's band buffers are the same replays.
    uint8_t oam[256];
    int32_t off = 0;
    ASSERT_EQ(widescreen_band_oam(0, oam, &off), 1);
    EXPECT_EQ(off, -112);
    const uint8_t* player = oam + ram[gr::obj_oam_ofs[0]];
    EXPECT_EQ(player[3], (uint8_t)(px + 112));
    EXPECT_LT(player[0], 239);
    ASSERT_EQ(widescreen_band_oam(1, oam, &off), 1);
    EXPECT_EQ(off, 112);
    const uint8_t* enemy = oam + ram[gr::obj_oam_ofs[2]];
    EXPECT_EQ(enemy[3], (uint8_t)(wx - 112));
}

// The band sprites' merge rules: a greyscale line keeps only the colour's brightness bits,
// a line that hides the left 8 pixels gets no replayed sprite there, and a sprite behind
// the background shows only over transparent band pixels.
TEST_P(WideGame, BandSpritesMergeRules) {
    start(1, 40);
    // The player half off the left edge: the game hides its left column, the replay puts it
    // at screen x -4..3.
    for (int i = 0; i < 200 && wide_player_x() - wide_screen_left() > -4; i++) wide_run(1, LEFT);
    int px = wide_player_x() - wide_screen_left();
    ASSERT_LE(px, -1);
    ASSERT_GE(px, -7);
    wide_picture base = render(W169);
    ASSERT_EQ(base.ok, 1);
    // Screen x 0 up to the real right column: only the replay draws there.
    int left8 = count_colour(base, 0, px + 8, 176, 208, PLAYER_COLOUR);
    ASSERT_GT(left8, 0) << "the replayed column reaches into the picture's left 8 pixels";
    uint8_t saved_mask[240];
    memcpy(saved_mask, ppu.line_mask, sizeof saved_mask);
    for (int y = 0; y < 240; y++) ppu.line_mask[y] &= (uint8_t)~0x02;  // background hidden at the left
    wide_picture hid = render(W169);
    EXPECT_EQ(count_colour(hid, 0, px + 8, 176, 208, PLAYER_COLOUR), 0);
    EXPECT_EQ(count_colour(hid, -16, 0, 176, 208, PLAYER_COLOUR), count_colour(base, -16, 0, 176, 208, PLAYER_COLOUR));
    memcpy(ppu.line_mask, saved_mask, sizeof saved_mask);

    // Greyscale: every band pixel of the player's colour becomes its brightness bits.
    // The PPU's own picture of such lines is greyscale too.
    std::vector<uint8_t> saved_picture(ppu.framebuffer, ppu.framebuffer + 256 * 240);
    for (int y = 0; y < 240; y++) ppu.line_mask[y] |= 0x01;
    for (int i = 0; i < 256 * 240; i++) ppu.framebuffer[i] &= 0x30;
    wide_picture grey = render(W169);
    int moved = 0;
    for (int y = 176; y < 208; y++)
        for (int x = -40; x < px + 8; x++)
            if (base.at(x, y) == PLAYER_COLOUR) {
                EXPECT_EQ(grey.at(x, y), PLAYER_COLOUR & 0x30) << x << "," << y;
                moved++;
            }
    EXPECT_GT(moved, 10);
    memcpy(ppu.line_mask, saved_mask, sizeof saved_mask);
    memcpy(ppu.framebuffer, saved_picture.data(), saved_picture.size());

    // An enemy in the right band, its sprites made to lie behind the background in the
    // program's code (attribute $01 becomes $21; the replays read it from the dump).
    auto enemy_x = [] { return ram[gr::obj_x_page[2]] * 256 + ram[gr::obj_x[2]] - wide_screen_left(); };
    for (int i = 0; i < 300 && !(enemy_x() >= 260 && enemy_x() < 280); i++) wide_run(1, LEFT);
    ASSERT_GE(enemy_x(), 260);
    ASSERT_LT(enemy_x(), 280);
    static const uint8_t code[] = {0xA9, 0x01, 0x85};
    uint32_t at = 0;
    for (uint32_t i = 0; i + 8 < cart.prg_size && !at; i++)
        if (memcmp(cart.prg + i, code, 3) == 0 && cart.prg[i + 4] == 0xA9 && cart.prg[i + 5] == 0x80) at = i + 1;
    ASSERT_NE(at, 0u);
    cart.prg[at] = 0x21;
    wide_run(1, 0);
    wide_picture front = render(W169);
    cart.prg[at] = 0x01;
    std::vector<uint8_t> saved_nt(ppu.nt_ram, ppu.nt_ram + sizeof ppu.nt_ram);
    // Every other tile column of the enemy's rows made solid: a tile whose 64 pixels are all
    // opaque.
    int solid = -1;
    for (int t = 0; t < 256 && solid < 0; t++) {
        std::vector<uint8_t> img(4096, (uint8_t)t);
        int all = 1;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                int op = 0;
                nt_pixel(img.data(), y, x, 0, 0, &op);
                all &= op;
            }
        if (all) solid = t;
    }
    ASSERT_GE(solid, 0);
    for (int i = 0; i < (int)sizeof ppu.nt_ram; i++)
        if ((i & 0x3FF) < 0x3C0 && ((i & 0x3FF) >> 5) >= 22 && ((i & 0x3FF) >> 5) < 28 && (i & 2)) ppu.nt_ram[i] = (uint8_t)solid;
    wide_picture behind = render(W169);
    int shown = 0, hidden = 0;
    for (int y = 176; y < 224; y++)
        for (int x = 256; x < 256 + 42; x++) {
            if (front.at(x, y) != ENEMY_COLOUR) continue;
            int op = 0;
            nt_pixel(ppu.nt_ram, y, x, ppu_line_scroll_x(y), ppu_line_scroll_y(y), &op);
            if (op) {
                EXPECT_NE(behind.at(x, y), ENEMY_COLOUR) << x << "," << y;
                hidden++;
            } else {
                EXPECT_EQ(behind.at(x, y), ENEMY_COLOUR) << x << "," << y;
                shown++;
            }
        }
    EXPECT_GT(hidden, 4);
    EXPECT_GT(shown, 4);
    memcpy(ppu.nt_ram, saved_nt.data(), saved_nt.size());
}

// ---- the previous page at the instruction limits ----

// Delay code: k x 515 + 1 instructions a block of k <= 255, X and Y left at 0, run only
// when the RAM cell $07F8 (unused by the program) is not 0.
enum : uint16_t { DELAY_ON = 0x07F8 };
std::vector<uint8_t> delay(int units) {
    std::vector<uint8_t> code = {0xAD, (uint8_t)DELAY_ON, (uint8_t)(DELAY_ON >> 8), 0xF0, 0};  // lda, beq over
    while (units > 0) {
        int k = units > 255 ? 255 : units;
        code.insert(code.end(), {0xA2, (uint8_t)k, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8});
        units -= k;
    }
    code[4] = (uint8_t)(code.size() - 5);
    return code;
}

void put_prg(uint16_t addr, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) cart.prg[(addr - 0x8000 + i) % cart.prg_size] = bytes[i];
}

// The program's set-up up to its start page, the rest of the set-up and its parser task,
// each made to take nearly the whole instruction limit of its run in the rebuild (100,000,
// 200,000 and 100,000) by delay code put into unused space and called from each.
struct at_the_limits {
    std::vector<uint8_t> saved;
    at_the_limits() : saved(cart.prg, cart.prg + cart.prg_size) {
        std::vector<uint8_t> s1 = {0x48};  // $96B0: pha, delay, pla, rts
        std::vector<uint8_t> d = delay(190);
        s1.insert(s1.end(), d.begin(), d.end());
        s1.insert(s1.end(), {0x68, 0x60});
        put_prg(0x96B0, s1);
        put_prg(0x9670, {0x20, 0xB0, 0x96});  // in the padding before $9681
        std::vector<uint8_t> s2 = delay(380);  // delay, jmp place_objects
        s2.insert(s2.end(), {0x4C, 0x3A, 0x84});
        put_prg(0x9700, s2);
        put_prg(0x96AB, {0x20, 0x00, 0x97});
        std::vector<uint8_t> s3 = delay(190);  // delay, lda parse_tasks_left, jmp $A18E
        s3.insert(s3.end(), {0xAD, 0x1F, 0x07, 0x4C, 0x8E, 0xA1});
        put_prg(0x9780, s3);
        put_prg(0xA18B, {0x4C, 0x80, 0x97});
    }
    ~at_the_limits() { memcpy(cart.prg, saved.data(), saved.size()); }
};

// With every run of the rebuild near its limit, the rebuild takes millions of instructions:
// spread over frames, no frame runs more than widescreen_fill_budget of it, the page is
// not handed out before it is complete, and it ends as the unbounded rebuild does.
TEST_F(WideTest, PreviousPageAtTheLimitsSpreadOverFrames) {
    ASSERT_EQ(wide_load(1, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    ASSERT_EQ(cart.prg[0x9670 - 0x8000], 0xEA);
    ASSERT_EQ(cart.prg[0xA18B - 0x8000], 0xAD);
    int64_t saved_budget = widescreen_fill_budget;
    {
        at_the_limits patch;
        // Start: the next area. Its rebuild starts at the first use, in the bands of the
        // picture (the band walk's use at the area start is off), from the area start's copy
        // with the delays turned on, and goes on frame by frame.
        widescreen_fill_budget = 400000;
        widescreen_walk = 0;
        wide_run(1, 0);
        int32_t gen = widescreen_area_copy()->gen;
        wide_run(1, PAD_START);
        ASSERT_EQ(wide_until_play(20), 0);
        ASSERT_NE(widescreen_area_copy()->gen, gen) << "no new area start";
        ASSERT_NE(widescreen_fill_state()->gen, widescreen_area_copy()->gen) << "the rebuild has not started yet";
        const_cast<engine_snapshot*>(widescreen_area_copy())->ram[DELAY_ON] = 1;
        int frames = 0;
        bool started = false;
        while (frames < 200) {
            int64_t from = fill_steps_run;
            wide_run(1, 0);
            render(W169);
            int64_t took = fill_steps_run - from;
            EXPECT_LE(took, 400000) << "frame " << frames;
            frames++;
            started |= fill_rebuilding() != 0;
            if (started && !fill_rebuilding()) break;
            if (fill_rebuilding()) {
                EXPECT_EQ(widescreen_fill_state()->valid, 0);
                EXPECT_EQ(widescreen_fill_page(widescreen_fill_state()->id, nullptr, nullptr), 0) << "frame " << frames;
            }
        }
        ASSERT_TRUE(started);
        ASSERT_FALSE(fill_rebuilding());
        const fill_record spread = *widescreen_fill_state();

        // The same rebuild unbounded, from the same copy.
        int64_t at = sandbox_steps_run;
        make_fill();
        int64_t whole = sandbox_steps_run - at;
        const fill_record& ref = *widescreen_fill_state();
        ASSERT_EQ(ref.valid, 1);
        ASSERT_GT(ref.left, 0);
        EXPECT_GT(whole, 6000000);
        EXPECT_GE(frames, whole / 400000);
        EXPECT_EQ(spread.valid, 1);
        EXPECT_EQ(spread.left, ref.left);
        EXPECT_EQ(memcmp(spread.id, ref.id, 5), 0);
        EXPECT_EQ(memcmp(spread.blocks, ref.blocks, sizeof ref.blocks), 0);
        int differ = 0;
        for (size_t i = 0; i < sizeof ref.nt; i++) differ += spread.nt[i] != ref.nt[i];
        EXPECT_EQ(differ, 0);
        printf("rebuild at the limits: %lld instructions, ", (long long)whole);
        printf("spread over %d frames\n", frames);
    }
    widescreen_fill_budget = saved_budget;
}

INSTANTIATE_TEST_SUITE_P(Modes, WideGame, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "native" : "interpreted"; });

// ---- the level window and the picture outside a level ----

TEST_F(WideTest, NoWindowOutsideAScrollingLevel) {
    ASSERT_EQ(wide_load(0, 0), 0);
    wide_run(1, 0);  // the area is being built: the parser is not ahead of the screen yet
    ram[gr::parse_page] = 0;
    ram[gr::parse_column] = 15;  // 240 ahead
    int32_t lo = 11, hi = 22;
    EXPECT_EQ(widescreen_level_window(&lo, &hi), 0);
    EXPECT_EQ(lo, 11);
    EXPECT_EQ(hi, 22);
    wide_picture p = render(W169);
    EXPECT_EQ(p.ok, 0);
    for (int y = 0; y < 240; y++) {
        for (int x = -42; x < 0; x++) ASSERT_EQ(p.at(x, y), FILL_TYPE5);
        for (int x = 0; x < 256; x++) ASSERT_EQ(p.at(x, y), ppu.framebuffer[y * 256 + x]);
    }
    // The dump's PPU decides the fill colour.
    int32_t saved = cart.vs_ppu;
    cart.vs_ppu = 0;
    p = render(W1610);
    EXPECT_EQ(p.at(-20, 100), 0x0F);
    cart.vs_ppu = saved;
}

TEST_F(WideTest, WindowEdgesAndOddSizes) {
    ASSERT_EQ(wide_load(0, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    int32_t lo = 0, hi = 0;
    ASSERT_EQ(widescreen_level_window(&lo, &hi), 1);
    EXPECT_EQ(lo, 0);  // nothing left of level x 0
    EXPECT_EQ(hi, WIDE_AHEAD - 16);
    ASSERT_EQ(widescreen_level_window_loop(&lo, &hi, 1), 1);
    EXPECT_EQ(lo, WIDE_AHEAD - 496);
    // Parser 448 ahead is still a level, 449 is not.
    uint8_t page = ram[gr::parse_page], column = ram[gr::parse_column];
    ram[gr::parse_page] = 1;
    ram[gr::parse_column] = 12;
    EXPECT_EQ(widescreen_level_window(&lo, &hi), 1);
    ram[gr::view_left_x] = 0xFF;  // 193 ahead: too close
    EXPECT_EQ(widescreen_level_window(&lo, &hi), 0);
    ram[gr::view_left_x] = 0;
    ram[gr::parse_page] = page;
    ram[gr::parse_column] = column;

    // 4:3: the picture alone, still reporting the window.
    std::vector<uint8_t> px(256 * 240);
    uint8_t masks[240];
    EXPECT_EQ(widescreen_render(px.data(), masks, 128, 0, 256, 240), 1);
    EXPECT_EQ(memcmp(px.data(), ppu.framebuffer, px.size()), 0);
    // Cropped overscan asks for lines 8-231; lines past 239 are fill colour without a mask.
    std::vector<uint8_t> tall((size_t)W169 * 240);
    widescreen_render(tall.data(), masks, (512 - W169) / 2, 8, W169, 240);
    for (int r = 0; r < 240; r++) {
        if (r + 8 < 240) {
            EXPECT_EQ(masks[r], ppu.line_mask[r + 8]);
            continue;
        }
        EXPECT_EQ(masks[r], 0);
        for (int c = 0; c < W169; c++) ASSERT_EQ(tall[(size_t)r * W169 + c], FILL_TYPE5);
    }

    EXPECT_EQ(widescreen_visible_width(240, 1.25, 16.0 / 9.0), 341);
    EXPECT_EQ(widescreen_visible_width(240, 1.25, 1.6), 307);
    EXPECT_EQ(widescreen_visible_width(224, 1.25, 16.0 / 9.0), 319);
    EXPECT_EQ(widescreen_visible_width(240, 1.25, 1.0), 256);
    EXPECT_EQ(widescreen_visible_width(240, 1.25, 4.0), 512);
}

TEST_F(WideTest, NameTableDecoderMatchesThePicture) {
    ASSERT_EQ(wide_load(0, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    wide_run(90, RIGHT);
    int32_t mismatches = -1, total = -1;
    ASSERT_EQ(widescreen_check(&mismatches, &total), 0);
    EXPECT_EQ(total, 240 * 256);
    // Exact wherever no sprite covers the pixel.
    bool sprite[240][256] = {};
    int covered = 0;
    for (int j = 0; j < 64; j++) {
        const uint8_t* s = ppu.oam + 4 * j;
        for (int y = s[0] + 1; y < s[0] + 9 && y < 240; y++)
            for (int x = s[3]; x < s[3] + 8 && x < 256; x++)
                if (!sprite[y][x]) sprite[y][x] = true, covered++;
    }
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) {
            if (sprite[y][x]) continue;
            int opaque;
            ASSERT_EQ(nt_pixel(ppu.nt_ram, y, x, ppu_line_scroll_x(y), ppu_line_scroll_y(y), &opaque),
                      ppu.framebuffer[y * 256 + x])
                << "x " << x << " line " << y;
        }
    EXPECT_LE(mismatches, covered);
    EXPECT_GT(covered, 0);
}

TEST_F(WideTest, ColumnListEndsAtTheEndOfRam) {
    ASSERT_EQ(wide_load(1, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    widescreen_level_left();  // the rebuild is due: done now, not in the middle of this test
    const fill_record* fl = widescreen_fill_state();
    uint8_t image[2048] = {};
    // A palette record (skipped), a repeated byte with step 32, palette records up to $07F8,
    // then a record whose data run past $07FF.
    int i = gr::vram_col_list;
    const uint8_t head[] = {0x3F, 0x00, 0x02, 0x11, 0x22, 0x20, 0x40, 0xC3, 0x5A};
    memcpy(image + i, head, sizeof head);
    i += sizeof head;
    while (i < 0x7F8) {
        int n = 0x7F8 - i >= 66 ? 63 : 0x7F8 - i - 3;
        ASSERT_GT(n, 0);
        image[i] = 0x3F;
        image[i + 1] = 0x10;
        image[i + 2] = (uint8_t)n;
        i += 3 + n;
    }
    ASSERT_EQ(i, 0x7F8);
    image[0x7F8] = 0x20;
    image[0x7F9] = 0x00;
    image[0x7FA] = 0x10;  // 16 bytes, only $07FB-$07FF exist
    for (int k = 0x7FB; k < 0x800; k++) image[k] = (uint8_t)(0xA0 + k - 0x7FB);
    uint8_t before[4096];
    memcpy(before, fl->nt, sizeof before);
    fill_apply_column_list(image);
    const uint8_t* nt0 = fl->nt + ppu.nt_map[0];
    for (int r = 0; r < 3; r++) EXPECT_EQ(nt0[0x40 + 32 * r], 0x5A);
    for (int k = 0; k < 5; k++) EXPECT_EQ(nt0[k], 0xA0 + k);
    EXPECT_EQ(nt0[5], before[ppu.nt_map[0] + 5]);
    EXPECT_EQ(memcmp(fl->nt + ppu.nt_map[1], before + ppu.nt_map[1], 1024), 0);
}

}  // namespace
