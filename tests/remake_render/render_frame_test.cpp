// Whole remake pictures on the synthetic images: the synthetic arcade dump runs on the
// interpreter, the synthetic remake image (with this folder's additions) is loaded as a
// known edition, and velmora_render draws the black, intermission, text and level screens.
#include "render_world.h"
#include "widescreen/widescreen_internal.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

TEST_F(RemakeFrame, OffOrBlank) {
    frame_buf f(256, 240);
    velmora_enabled = 0;
    EXPECT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 0);
    EXPECT_EQ(f.at(0, 0), 0x12345678u);
    velmora_enabled = 1;
    ppu.line_mask[120] = 0x06;  // line 120 shows neither layer
    EXPECT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 1);
    for (uint32_t p : f.px) ASSERT_EQ(p, 0xFF000000u);
    EXPECT_EQ(velmora_render(f.px.data(), 256, 0, 0, 0, 240), 1);
    frame_buf g(10, 4);
    EXPECT_EQ(velmora_render(g.px.data(), 10, -5, 236, 10, 8), 1);  // rows past line 239 untouched
    EXPECT_EQ(g.at(0, 3), 0xFF000000u);
}

void world_text_at(int row) {
    const uint8_t world[5] = {0x20, 0x18, 0x1B, 0x15, 0x0D};
    memcpy(ppu.nt_ram + row * 32 + 12, world, 5);
}

// The test image's intermission routine draws, in the start-up's colours (0 the backdrop
// $3082, 1 white, 9 cyan for the squares of character 5, 129 green): a box of character
// 5 over rows 8-16, columns 6-25; "WORLD" at row 10, column 12, the world and level
// numbers from 1 at columns 18 and 20, the lives at row 13, column 16, in the font (glyph
// k: an outline row 1, then quarter blocks for its bits, bit 0 at pixel (2, 2), bit 1 at
// (4, 2)); a green sprite at (100, 100).
TEST_F(RemakeFrame, IntermissionIsTheRemakesOwnScreen) {
    title_inter.key = -1;  // whatever screen an earlier test built
    memset(ram, 0, 2048);
    ram[gr::game_mode] = 2;
    world_text_at(10);
    ram[gr::lives] = 2;
    ram[gr::world_index] = 1;  // world 2: glyph 2
    frame_buf f(384, 240);
    ASSERT_EQ(velmora_render(f.px.data(), 384, -64, 0, 384, 240), 1);
    uint32_t backdrop = argb_of(0x3082), white = argb_of(0x7FFF), cyan = argb_of(0x7FE0), green = argb_of(0x03E0);
    auto at = [&](int x, int y) { return f.at(64 + x, y); };
    EXPECT_EQ(at(10, 20), backdrop);
    EXPECT_EQ(at(6 * 8 + 3, 8 * 8 + 3), cyan);        // the box's corner
    EXPECT_EQ(at(25 * 8 + 3, 12 * 8 + 3), cyan);      // its right side
    EXPECT_EQ(at(15 * 8 + 3, 12 * 8 + 3), backdrop);  // inside it
    EXPECT_EQ(at(12 * 8 + 1, 10 * 8 + 1), white);     // "W"'s outline
    EXPECT_EQ(at(18 * 8 + 4, 10 * 8 + 2), white);     // world 2: bit 1 of glyph 2
    EXPECT_EQ(at(18 * 8 + 2, 10 * 8 + 2), backdrop);  // and not bit 0
    EXPECT_EQ(at(20 * 8 + 2, 10 * 8 + 2), white);     // level 1: bit 0 of glyph 1
    EXPECT_EQ(at(16 * 8 + 4, 13 * 8 + 2), white);     // 2 lives
    EXPECT_EQ(at(103, 104), green);                   // the sprite the routine put at (100, 100)
    EXPECT_EQ(f.at(10, 20), 0xFF000000u);             // the bands are black
    EXPECT_EQ(f.at(64 + 256 + 3, 20), 0xFF000000u);
    EXPECT_EQ(title_inter.ready, 1);
    int key = title_inter.key;
    ram[gr::lives] = 3;  // lives alone change the screen
    ASSERT_EQ(velmora_render(f.px.data(), 384, -64, 0, 384, 240), 1);
    EXPECT_NE(title_inter.key, key);
    EXPECT_EQ(at(16 * 8 + 2, 13 * 8 + 2), white);  // 3 lives: bits 0 and 1
    EXPECT_EQ(at(16 * 8 + 4, 13 * 8 + 2), white);
    // "WORLD" elsewhere than rows 9-12: a text screen instead.
    memset(ppu.nt_ram, 0x24, 1024);
    world_text_at(3);
    EXPECT_EQ(nt_has(3), 1);
    EXPECT_EQ(nt_has(10), 0);
}

TEST_F(RemakeFrame, TextScreenInTheRemakeFont) {
    memset(ram, 0, 2048);
    ram[gr::game_mode] = 1;
    ram[gr::mode_step] = 3;
    // "A" in a red arcade colour at row 5, column 3, and in white at column 5.
    ppu.palette[0] = 0x0F;
    ppu.palette[1] = 0x16;
    ppu.palette[2] = 0x16;
    ppu.palette[3] = 0x16;
    ppu.palette[5] = ppu.palette[6] = ppu.palette[7] = 0x30;
    ppu.nt_ram[5 * 32 + 3] = 0x0A;
    ppu.nt_ram[5 * 32 + 5] = 0x0A;
    ppu.nt_ram[0x3C0 + 1 * 8 + 0] = 0x00;  // attributes: rows 4-5, columns 2-3 palette 0
    ppu.nt_ram[0x3C0 + 1 * 8 + 1] = 0x01;  // rows 4-5, columns 4-5 palette 1
    // The arcade's character $0A: colour 1 in every pixel.
    for (int r = 0; r < 8; r++) cart.chr[0x0A * 16 + r] = 0xFF;
    frame_buf f(256, 240);
    ASSERT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 1);
    // The font's shades (colours 1-3 of the start-up: white and two greys); its "A" (glyph
    // 10) has its outline in colour 1 on row 1.
    uint16_t red_tint[3];
    const uint16_t font[3] = {0x7FFF, 0x5294, 0x2108};
    text_tint(font, nes_rgb()[0x16], red_tint);
    EXPECT_NE(red_tint[0], font[0]);
    EXPECT_EQ(f.at(3 * 8 + 4, 5 * 8 + 1), argb_of(red_tint[0]));
    EXPECT_EQ(f.at(5 * 8 + 4, 5 * 8 + 1), argb_of(0x7FFF));  // white keeps the font's own shade
    // The backdrop from the screen's BG1 cell at row 1, column 1 (character 0: colour 0).
    EXPECT_EQ(f.at(100, 200), argb_of(0x3082));
    for (int r = 0; r < 8; r++) cart.chr[0x0A * 16 + r] = 0;
}

TEST_F(RemakeFrame, IconsFromArcadePicturesAndSprites) {
    ram[gr::game_mode] = 1;
    ram[gr::mode_step] = 3;
    ppu.palette[1] = ppu.palette[2] = ppu.palette[3] = 0x21;
    ppu.palette[0x11] = 0x27;
    // A background picture cell (tile $50, one pixel row) and an icon sprite (tile $51).
    cart.chr[0x50 * 16 + 3] = 0xFF;
    cart.chr[0x51 * 16 + 0] = 0x80;
    ppu.nt_ram[10 * 32 + 10] = 0x50;
    ppu.oam[4 * 4 + 0] = 159;
    ppu.oam[4 * 4 + 1] = 0x51;
    ppu.oam[4 * 4 + 2] = 0;
    ppu.oam[4 * 4 + 3] = 160;
    frame_buf f(256, 240);
    ASSERT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 1);
    uint32_t bg = f.at(0, 0);
    const uint32_t* rgb = nes_rgb();
    auto bgr = [](uint32_t c) { return (uint16_t)(((c >> 19) & 31) | ((c >> 11) & 31) << 5 | ((c >> 3) & 31) << 10); };
    auto lit = [](uint32_t c) {
        uint32_t o = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            int v = (c >> sh) & 255;
            o |= (uint32_t)(v - 7 * v / 10) << sh;
        }
        return o;
    };
    // The picture row in its own colour, the rows beside it outlined, the rest untouched.
    EXPECT_EQ(f.at(82, 83), argb_of(bgr(rgb[0x21])));
    EXPECT_EQ(f.at(82, 82), argb_of(bgr(lit(rgb[0x21]))));
    EXPECT_EQ(f.at(82, 86), bg);
    // The sprite's single pixel at (160, 160), drawn as an icon.
    EXPECT_EQ(f.at(160, 160), argb_of(bgr(rgb[0x27])));
    EXPECT_EQ(f.at(161, 161), argb_of(bgr(lit(rgb[0x27]))));
    cart.chr[0x50 * 16 + 3] = 0;
    cart.chr[0x51 * 16 + 0] = 0;
}

// Runs the synthetic arcade until its parser is `ahead` columns into the area.
void run_to_column(int column) {
    for (int i = 0; i < 400; i++) {
        int c = ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15);
        if (c >= column) return;
        nes_run_frame();
    }
}

// The synthetic arcade run until its parser reaches `column`, the level sandbox's
// registers set, and its tracking asked to catch up at the next picture.
void level_start(int column) {
    velmora_attach();
    nes_power();
    run_to_column(column);
    ASSERT_GE(ram[gr::parse_page] * 16 + ram[gr::parse_column], column);
    picture_registers();
    track_area.dirty = 1;
}

// Draws the level picture, which brings the tracking up; then the block buffer holds the
// columns' metatiles as the game keeps them.
void draw_when_ready(frame_buf& f, int x0, int lo, int hi) {
    ASSERT_EQ(draw_level(f.px.data(), f.w, x0, 0, f.w, 240, lo, hi), 1);
    ASSERT_EQ(track_area.ready, 1);
    for (int s = 0; s < 32; s++)
        for (int rr = 0; rr < 13; rr++)
            ram[(s < 16 ? 0x0500 : 0x05D0) + 16 * rr + (s & 15)] = track_area.vs_cols[s][rr];
}

// The map word BG1 shows at level x lx on line y: that of the slot's decorated metatile;
// false where the slot keeps no column.
bool bg1_word(int lx, int y, uint16_t* word, int* slot) {
    int tr = y >> 3, tc = (lx >> 3) & 63, s = tc >> 1, mr = (tr - 4) >> 1;
    *slot = s;
    if (!track_area.vs_ok[s]) return false;
    uint16_t words[4];
    metatile_words(track_area.cols[s][mr], track_area.water, words);
    *word = words[((tc & 1) << 1) | (tr & 1)];
    return true;
}

// The colour of a map word's character: character n in colour n % 15 + 1 of its palette
// (picture_registers); false for the characters beyond those.
bool word_colour(uint16_t w, uint32_t* colour) {
    int ch = w & 0x3FF;
    if (ch >= 64) return false;
    *colour = argb_of(render_level_ppu.cgram[((w >> 10) & 7) * 16 + ch % 15 + 1]);
    return true;
}

TEST_F(RemakeFrame, LevelPictureFromTheLevelSandbox) {
    ASSERT_NO_FATAL_FAILURE(level_start(20));
    level_lines();
    ram[gr::obj_oam_ofs[0]] = 0x10;
    for (int k = 0; k < 8; k++) {
        ppu.oam[(4 + k) * 4 + 0] = (uint8_t)(100 + (k / 2) * 8);
        ppu.oam[(4 + k) * 4 + 1] = (uint8_t)(0x40 + k);
        ppu.oam[(4 + k) * 4 + 2] = 0;
        ppu.oam[(4 + k) * 4 + 3] = (uint8_t)(40 + (k & 1) * 8);
    }
    frame_buf f(320, 240);
    ASSERT_NO_FATAL_FAILURE(draw_when_ready(f, -64, -32, 200));
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, -32, 200), 1);

    // Every BG1 pixel shows the colour of the character that the slot's decorated metatile
    // puts there.
    int checked = 0;
    for (int y = 32; y < 232; y += 5)
        for (int x = 0; x < 200; x += 3) {
            if (x >= 40 && x < 56 && y >= 100 && y < 134) continue;  // the player
            uint16_t w;
            int s;
            uint32_t want;
            if (!bg1_word(x, y, &w, &s) || !word_colour(w, &want)) continue;
            EXPECT_EQ(f.at(64 + x, y), want) << x << "," << y << " slot " << s << " metatile "
                                             << (int)track_area.cols[s][((y >> 3) - 4) >> 1];
            checked++;
        }
    EXPECT_GT(checked, 500);
    // The player in the ROM's palette 7 (sprite palette 7: colours 240-255), frame tile k in
    // colour k + 1.
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(f.at(64 + 40 + (k & 1) * 8 + 3, 101 + (k / 2) * 8 + 3), argb_of((uint16_t)((k + 1) * 0x0421))) << k;
    // Outside the level window the picture is black; inside the band too.
    EXPECT_EQ(f.at(64 + 210, 120), 0xFF000000u);
    EXPECT_EQ(f.at(64 + 255, 60), 0xFF000000u);
    // In the band, the window's part shows the level's (here empty) ring, left of it black.
    EXPECT_EQ(f.at(64 - 20, 120), argb_of(0x0400));
    EXPECT_EQ(f.at(64 - 40, 120), 0xFF000000u);
    // The status rows above the metatiles show tile $24 (no character of its own here).
    EXPECT_EQ(vram_get(&sb->snesppu, 0), 0x0024);
    EXPECT_EQ(vram_get(&sb->snesppu, 64 * 15 + 2), 0x0024);
}

// The level layer scrolls by each line's scroll as the arcade PPU took it at the line's
// start: coarse and fine X, plus 256 when the line shows the second horizontal name table.
// A view in the second page puts the ring's second half at the picture's left edge.
TEST_F(RemakeFrame, LevelScrollFollowsTheLinesNameTable) {
    ASSERT_NO_FATAL_FAILURE(level_start(40));
    level_lines();
    frame_buf f(256, 240);
    ASSERT_NO_FATAL_FAILURE(draw_when_ready(f, 0, 0, 256));
    for (int view_left : {0x0030, 0x0130}) {
        ram[gr::view_left_page] = (uint8_t)(view_left >> 8);
        ram[gr::view_left_x] = (uint8_t)view_left;
        level_lines();
        ASSERT_EQ((ppu.line_v[120] >> 10) & 1, view_left >> 8) << "the lines' name-table bit";
        ASSERT_EQ(draw_level(f.px.data(), 256, 0, 0, 256, 240, 0, 256), 1);
        int checked = 0, told_apart = 0;
        for (int y = 32; y < 232; y += 5)
            for (int x = 0; x < 256; x += 3) {
                uint16_t w, other;
                int s, s2;
                uint32_t want;
                // The same place in the other half of the ring: the picture must tell them apart.
                if (!bg1_word(view_left + x, y, &w, &s) || !bg1_word(view_left + x + 256, y, &other, &s2)) continue;
                if (!word_colour(w, &want)) continue;
                EXPECT_EQ(f.at(x, y), want) << "view " << view_left << ": " << x << "," << y << " slot " << s;
                told_apart += other != w;
                checked++;
            }
        EXPECT_GT(checked, 500) << "view " << view_left;
        EXPECT_GT(told_apart, 50) << "view " << view_left << ": the two halves of the ring look alike here";
    }
}

// One colour component at brightness b, from its value at full brightness.
uint32_t dimmed(uint32_t px, int b) {
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) out |= ((((px >> sh) & 0xFF) * (uint32_t)(b + 1)) >> 4) << sh;
    return out;
}

// HDMA channel 0 rewrites the display register line by line from a table in the level
// sandbox's work RAM, in every segment of the picture (left band and picture).
TEST_F(RemakeFrame, HdmaChangesBrightnessLineByLine) {
    velmora_attach();
    nes_power();
    run_to_column(20);
    picture_registers();
    track_area.dirty = 1;
    level_lines();
    frame_buf plain(320, 240);
    ASSERT_EQ(draw_level(plain.px.data(), 320, -64, 0, 320, 240, -32, 200), 1);
    ASSERT_EQ(track_area.ready, 1);
    ASSERT_EQ(draw_level(plain.px.data(), 320, -64, 0, 320, 240, -32, 200), 1);

    // 120 lines full brightness, 5 lines brightness 0, then a repeat entry of three lines
    // (full, force blank, brightness 7), one more line at full brightness and the end.
    const uint8_t table[] = {0x78, 0x0F, 0x05, 0x00, 0x83, 0x0F, 0x80, 0x07, 0x01, 0x0F, 0x00};
    uint8_t saved_wram[sizeof table], saved_dma[16];
    memcpy(saved_wram, sb->wram + 0x1F000, sizeof table);
    memcpy(saved_dma, sb->dma[0], 16);
    uint8_t saved_en = sb->hdmaen;
    memcpy(sb->wram + 0x1F000, table, sizeof table);
    const uint8_t regs[16] = {0x00, 0x00, 0x00, 0xF0, 0x7F};  // one unit to $2100, table at $7F:F000
    memcpy(sb->dma[0], regs, 16);
    sb->hdmaen = 1;
    frame_buf f(320, 240);
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, -32, 200), 1);
    EXPECT_EQ(sb->hdmaen, 1);
    memcpy(sb->wram + 0x1F000, saved_wram, sizeof table);
    memcpy(sb->dma[0], saved_dma, 16);
    sb->hdmaen = saved_en;

    // The start of each segment makes the first transfer, then one step before each line:
    // line L shows what the table gives for its (L + 2)th line.
    auto bright = [](int L) { return L < 119 ? 15 : L < 124 ? 0 : L == 124 ? 15 : L == 125 ? -1 : L == 126 ? 7 : 15; };
    int dark = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            int b = bright(y);
            uint32_t want = b < 0 ? 0xFF000000u : dimmed(plain.at(x, y), b);
            if (want != plain.at(x, y)) dark++;
            ASSERT_EQ(f.at(x, y), want) << x << "," << y << " brightness " << b;
        }
    // The darkened lines show something in the picture and in the band.
    EXPECT_GT(dark, 6 * 100);
    EXPECT_NE(plain.at(64 - 20, 120), dimmed(plain.at(64 - 20, 120), 0));
    EXPECT_NE(plain.at(64 + 20, 126), dimmed(plain.at(64 + 20, 126), 7));
}

} // namespace

namespace {

TEST_F(RemakeFrame, EndFigureRunsOncePerArcadeFrame) {
    uint8_t m[2048] = {};
    memcpy(m, ram, sizeof m);
    m[gr::world_index] = 3;
    m[gr::level_index] = 1;
    m[gr::enemy_active[0]] = 1;
    m[gr::enemy_type[0]] = 0x35;
    m[gr::obj_oam_ofs[0]] = 0x10;
    m[gr::obj_oam_ofs[1]] = 0x40;
    m[gr::game_mode] = 1;
    m[gr::frame_tick] = 10;
    track_area.id[0] = 3;
    uint8_t oam[256];
    memset(oam, 0xF8, sizeof oam);
    oam[16 * 4] = 80;
    oam[16 * 4 + 1] = 0x70;
    oam[16 * 4 + 3] = 120;
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    auto figure_x = [&]() {
        build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
        for (int i = 0; i < p->sprite_count; i++)
            if (p->sprites[i].y == 51 && p->sprites[i].tile == 5) return (int)p->sprites[i].x;
        return -1;
    };
    int first = figure_x();
    ASSERT_GE(first, 1);
    EXPECT_EQ(figure_x(), first);        // the same arcade frame: the cached sprites
    m[gr::frame_tick] = 11;
    EXPECT_EQ(figure_x(), first + 1);
    m[gr::frame_tick] = 13;              // two frames passed: two runs
    EXPECT_EQ(figure_x(), first + 3);
    m[gr::world_index] = 5;              // another area, whose routine fails: nothing drawn
    track_area.id[0] = 5;
    EXPECT_EQ(figure_x(), -1);
    m[gr::frame_tick] = 14;
    EXPECT_EQ(figure_x(), -1);
    free(p);
}

TEST_F(RemakeFrame, TitleBannerReplacedColumnByColumn) {
    memcpy(&render_level_ppu, &sb->snesppu, sizeof render_level_ppu);
    render_level_ppu.bgsc[0] = 0x01;
    // The arcade banner's borders stand in columns 8-10 (banner columns 3-5) only.
    for (int c = 8; c <= 10; c++) {
        ppu.nt_ram[4 * 32 + c] = 0x48;
        ppu.nt_ram[14 * 32 + c] = 0x96;
    }
    for (int i = 0; i < 2048; i++) vram_put(&render_level_ppu, (uint16_t)i, 0x0777);
    title_vm_state = 0;  // built here, whether or not an earlier test built it
    title_v_state = 0;
    banner_overlay();
    ASSERT_EQ(title_vm_state, 1);
    auto title = [](int y, int x) { return (uint16_t)(0x1000 + 32 * y + x); };
    auto word = [](int r, int c) { return vram_get(&render_level_ppu, (uint16_t)((4 + r) * 32 + 5 + c)); };
    EXPECT_EQ(word(0, 3), title(5, 8));
    EXPECT_EQ(word(2, 3), title(7, 6));  // rows 1-4 redrawn: column 3 takes title column 6
    EXPECT_EQ(word(3, 5), title(14, 25));
    EXPECT_EQ(word(7, 4), title(12, 9));
    EXPECT_EQ(word(0, 2), 0x0777);       // not yet drawn by the arcade: left alone
    EXPECT_EQ(word(0, 6), 0x0777);
    // The lower "V" without its own characters falls back to the logo's.
    for (int c = 6; c <= 7; c++) {
        ppu.nt_ram[4 * 32 + c] = 0x48;
        ppu.nt_ram[14 * 32 + c] = 0x96;
    }
    banner_overlay();
    EXPECT_EQ(word(3, 1), title(8, 8));
    EXPECT_EQ(word(4, 2), title(9, 9));
    EXPECT_EQ(title_inter.key, -1);  // the screen sandbox was used for the title
}

} // namespace

namespace {

// With the arcade parser 20 columns into the area and the view at its left edge, the
// widescreen view reports a level window and velmora_render draws the level picture.
TEST_F(RemakeFrame, ScreenDecisionPicksTheScrollingLevel) {
    velmora_attach();
    nes_power();
    run_to_column(20);
    level_lines();
    int32_t lo = 0, hi = 0;
    ASSERT_EQ(widescreen_level_window(&lo, &hi), 1);
    frame_buf a(384, 240), b(384, 240);
    ASSERT_EQ(velmora_render(a.px.data(), 384, -64, 0, 384, 240), 1);
    ASSERT_EQ(draw_level(b.px.data(), 384, -64, 0, 384, 240, lo, hi), 1);
    EXPECT_EQ(a.px, b.px);
    // No rebuilt previous page: the band left of the window is black.
    for (int y = 0; y < 240; y += 7) ASSERT_EQ(a.at(10, y), 0xFF000000u);
    // The intermission's "WORLD" does not turn a scrolling level into the intermission.
    ram[gr::game_mode] = 2;
    world_text_at(10);
    ASSERT_EQ(velmora_render(a.px.data(), 384, -64, 0, 384, 240), 1);
    ASSERT_EQ(draw_level(b.px.data(), 384, -64, 0, 384, 240, lo, hi), 1);
    EXPECT_EQ(a.px, b.px);
}

} // namespace

namespace {

// After a restored state the left band's page comes from the area start the sandbox was
// built from: its 16 columns by the remake's column code, drawn where the band needs them
// and never over a slot that holds a column the parser has already passed.
TEST_F(RemakeFrame, PreviousPageForTheLeftBand) {
    velmora_attach();
    nes_power();
    run_to_column(60);
    level_lines();
    frame_buf f(320, 240);
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    ASSERT_EQ(track_area.ready, 1);
    ASSERT_EQ(track_area.col_id[23], 55);
    ASSERT_EQ(track_area.col_id[28], 28);
    ram[gr::view_left_page] = 2;
    ram[gr::view_left_x] = 0;
    uint8_t saved_stale = track_ws_stale;
    visit_rec saved_applied = track_area.applied;
    track_ws_stale = 1;
    track_area.applied.valid = 1;
    track_area.applied.page = 2;
    track_area.applied.seq = 77;
    int32_t l0 = 0;
    uint32_t m = 0;
    previous_page(-128, 0, &l0, &m);
    EXPECT_EQ(l0, 512);
    EXPECT_EQ(m, 0xF000u);  // columns 28-31; 23-27 hold the live columns 55-59
    ASSERT_EQ(band_before.ok, 1);
    EXPECT_EQ(band_before.page, 1);
    for (int row = 0; row < 13; row++) {
        uint16_t w[4];
        metatile_words(band_before.cols[12][row], track_area.water, w);
        EXPECT_EQ(vram_get(&sb->snesppu, (uint16_t)(0x400 + 2 * 12 + 64 * (row + 2))), w[0]) << row;
    }
    // An area that starts on page 0 has no page before it.
    track_area.applied.page = 0;
    previous_page(-128, 0, &l0, &m);
    EXPECT_EQ(l0, INT32_MIN);
    EXPECT_EQ(m, 0u);
    track_ws_stale = saved_stale;
    track_area.applied = saved_applied;
}

} // namespace

namespace {

// The page's last columns are decorated with the next page's first columns beside them, as
// the area record holds them. In a castle area (kind 3) the stand-in's column 31 holds D5
// ($65) in row 6, which becomes the edge piece D4 ($64) when its right neighbour's row 6 is
// neither D5 nor D6: column 32's is D6 as built, $40 when the test puts that there, and
// with column 32 missing from the record there is no neighbour at all.
TEST_F(RemakeFrame, PreviousPageDecoratedAcrossItsRightEdge) {
    velmora_attach();
    nes_power();
    run_to_column(60);
    level_lines();
    frame_buf f(320, 240);
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    ASSERT_EQ(track_area.col_id[0], 32);
    ASSERT_EQ(track_area.raw_ok[0], 1);
    ASSERT_EQ(track_area.raw_cols[0][6], 0x66);
    area_track saved_area = track_area;
    uint8_t saved_stale = track_ws_stale;
    ram[gr::view_left_page] = 2;
    ram[gr::view_left_x] = 0;
    track_ws_stale = 1;
    track_area.applied.valid = 1;
    track_area.applied.page = 2;
    track_area.id[3] = 3;
    struct edge {
        const char* what;
        int ok;
        uint8_t row6;
        uint8_t want;
    };
    const edge cases[] = {{"column 32 as built (D6)", 1, 0x66, 0x65},
                          {"column 32 without D5 or D6", 1, 0x40, 0x64},
                          {"no column 32", 0, 0x40, 0x65}};
    uint32_t seq = 300;
    for (const edge& e : cases) {
        track_area.raw_ok[0] = (uint8_t)e.ok;
        track_area.raw_cols[0][6] = e.row6;
        track_area.applied.seq = seq++;  // a new key: the page is built again
        int32_t l0 = 0;
        uint32_t m = 0;
        previous_page(-128, 0, &l0, &m);
        ASSERT_EQ(band_before.ok, 1) << e.what;
        ASSERT_EQ(band_before.page, 1) << e.what;
        EXPECT_EQ(band_before.cols[15][6], e.want) << e.what;
    }
    track_area = saved_area;
    track_ws_stale = saved_stale;
}

// Without a restored state the left band's page is the one the widescreen view rebuilt for
// the area: its left edge and generation name the page the remake builds and keeps, and
// the remake's columns of that page are drawn where the band needs them.
TEST_F(RemakeFrame, PreviousPageForTheLeftBandFromTheWidescreenFill) {
    uint8_t* scen = cart.prg + cart.prg_size - 16;  // $FFF0
    std::vector<uint8_t> saved(scen, scen + 16);
    scen[3] = 2;  // the area starts at page 2
    velmora_attach();
    nes_power();
    widescreen_hook_fn saved_first = widescreen_set_first_hook(track_hook);
    sys.native = 0;
    sys.pc_hook = engine_hook;
    sys.watch_pc[0] = 0xADAB;
    sys.watch_pc[1] = 0x965C;
    sys.watch_pc[2] = 0xA2D7;
    int64_t saved_budget = widescreen_fill_budget;
    widescreen_fill_budget = 0;
    run_to_column(2 * 16 + 24);
    sys.pc_hook = nullptr;
    widescreen_set_first_hook(saved_first);
    level_lines();
    frame_buf f(320, 240);
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    ASSERT_EQ(track_area.ready, 1);
    ASSERT_EQ(track_ws_stale, 0);
    ASSERT_EQ(gr::view_left_of(ram), 512);

    int32_t fill_left = 0, fill_gen = 0;
    ASSERT_EQ(widescreen_fill_page(track_area.id, &fill_left, &fill_gen), 1);
    EXPECT_EQ(fill_left, 512);
    EXPECT_EQ(fill_left, widescreen_fill_state()->left);

    int32_t l0 = 0;
    uint32_t m = 0;
    previous_page(-128, 0, &l0, &m);
    EXPECT_EQ(l0, fill_left);
    ASSERT_EQ(band_before.ok, 1);
    EXPECT_EQ(band_before.page, fill_left / 256 - 1);
    EXPECT_EQ(band_before.gen, fill_gen);
    // The band's 128 pixels: the page's right half, columns 24-31 (23 only within the margin).
    EXPECT_EQ(m & 0xFF7Fu, 0xFF00u);
    for (int i = 8; i < 16; i++)
        for (int row = 0; row < 13; row++) {
            uint16_t w[4];
            metatile_words(band_before.cols[i][row], track_area.water, w);
            EXPECT_EQ(vram_get(&sb->snesppu, (uint16_t)(0x400 + 2 * i + 64 * (row + 2))), w[0]) << i << "," << row;
        }

    // The same fill again: the kept page, no rebuild (a rebuild would write every column).
    band_before.cols[0][0] ^= 0x55;
    uint8_t marked = band_before.cols[0][0];
    previous_page(-128, 0, &l0, &m);
    EXPECT_EQ(band_before.ok, 1);
    EXPECT_EQ(band_before.cols[0][0], marked);
    band_before.cols[0][0] ^= 0x55;

    // No fill for this area (other ids): no previous page at all.
    uint8_t id = track_area.id[0];
    track_area.id[0] ^= 1;
    EXPECT_EQ(widescreen_fill_page(track_area.id, nullptr, nullptr), 0);
    previous_page(-128, 0, &l0, &m);
    EXPECT_EQ(l0, INT32_MIN);
    EXPECT_EQ(m, 0u);
    track_area.id[0] = id;

    // An area start at page 0 again leaves the widescreen view with no page before it.
    memcpy(scen, saved.data(), saved.size());
    nes_power();
    saved_first = widescreen_set_first_hook(track_hook);
    sys.pc_hook = engine_hook;
    for (int i = 0; i < 4; i++) nes_run_frame();
    sys.pc_hook = nullptr;
    widescreen_set_first_hook(saved_first);
    make_fill();
    EXPECT_EQ(widescreen_fill_state()->valid, 0);
    EXPECT_EQ(widescreen_fill_state()->left, 0);
    widescreen_fill_budget = saved_budget;
}

} // namespace

namespace {

// The intermission and the left band's previous page are built whole in the picture that
// needs them, however long the remake's routines take within their step limits, and are
// what short routines build. The end figure's calls are spread over pictures at most
// render_build_budget steps a picture. The test image's routines are made long through their
// waste cells in sb_base ($0F80 set-up, $0F82 column, $0F84 and $0F86 intermission, $0F88
// the end figure: about 1,000 steps a unit).
class RemakeBudget : public RemakeFrame {
protected:
    int64_t saved_build = render_build_budget;
    uint8_t saved_ram[2048];
    void SetUp() override {
        RemakeFrame::SetUp();
        memcpy(saved_ram, ram, sizeof saved_ram);
    }
    void TearDown() override {
        render_build_budget = saved_build;
        if (sb_base) memset(sb_base->wram + 0x0F80, 0, 8);
        memcpy(ram, saved_ram, sizeof saved_ram);
        RemakeFrame::TearDown();
    }
    static void waste(int cell, int units) {
        sb_base->wram[cell] = (uint8_t)units;
        sb_base->wram[cell + 1] = (uint8_t)(units >> 8);
    }
};

// The screen sandbox's memories, the waste cells (the routines' lengths) left out.
struct screen_copy {
    std::vector<uint8_t> wram, vram, oam;
    std::vector<uint16_t> cgram;
    explicit screen_copy(const snes_sandbox* s)
        : wram(s->wram, s->wram + sizeof s->wram), vram(s->snesppu.vram, s->snesppu.vram + sizeof s->snesppu.vram),
          oam(s->oam, s->oam + sizeof s->oam), cgram(s->snesppu.cgram, s->snesppu.cgram + 256) {
        std::fill(wram.begin() + 0x0F80, wram.begin() + 0x0F88, 0);
    }
    bool operator==(const screen_copy&) const = default;
};

// The intermission before a level: no level window, "WORLD" in row 10.
void intermission_screen(int lives) {
    memset(ram, 0, 2048);
    ram[gr::game_mode] = 2;
    world_text_at(10);
    ram[gr::lives] = (uint8_t)lives;
}

TEST_F(RemakeBudget, IntermissionAtTheLimitsInItsFirstPicture) {
    intermission_screen(4);
    int32_t lo, hi;
    ASSERT_EQ(widescreen_level_window(&lo, &hi), 0);
    frame_buf one(384, 240), five(384, 240);
    title_inter.key = -1;
    ASSERT_EQ(velmora_render(one.px.data(), 384, -64, 0, 384, 240), 1);
    screen_copy ref(sb_screen);
    intermission_screen(5);
    ASSERT_EQ(velmora_render(five.px.data(), 384, -64, 0, 384, 240), 1);
    screen_copy ref5(sb_screen);
    ASSERT_NE(ref5.wram, ref.wram);

    // Each routine close to its limit (1,000,000 steps for $04:92E7, 200,000 for the rest).
    waste(0x0F84, 950);
    waste(0x0F86, 190);
    for (int lives : {4, 5}) {
        intermission_screen(lives);
        frame_buf f(384, 240);
        int64_t at = snes_steps_run;
        ASSERT_EQ(velmora_render(f.px.data(), 384, -64, 0, 384, 240), 1) << lives;
        EXPECT_GT(snes_steps_run - at, 1500000) << lives;
        EXPECT_TRUE(screen_copy(sb_screen) == (lives == 4 ? ref : ref5)) << lives;
        EXPECT_EQ(f.px, (lives == 4 ? one : five).px) << lives;
        // The same screen again: nothing is run.
        at = snes_steps_run;
        ASSERT_EQ(velmora_render(f.px.data(), 384, -64, 0, 384, 240), 1) << lives;
        EXPECT_EQ(snes_steps_run - at, 0) << lives;
    }
}

// A routine that overruns its limit ends the build for good (until the screen changes):
// the screen is not retried, and the work of the failed build is bounded by the limits.
TEST_F(RemakeBudget, IntermissionOverrunEndsTheBuild) {
    waste(0x0F84, 1100);  // past the routine's 1,000,000 steps
    intermission_screen(6);
    title_inter.key = -1;
    frame_buf f(256, 240);
    int64_t at = snes_steps_run;
    ASSERT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 0);
    int64_t took = snes_steps_run - at;
    EXPECT_GE(took, 1000000);
    EXPECT_LE(took, 200000 + 400000 + 1000000);  // the three calls up to the one that overran
    EXPECT_EQ(title_inter.ready, 0);
    at = snes_steps_run;
    ASSERT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 0);
    EXPECT_EQ(snes_steps_run - at, 0);
    waste(0x0F84, 0);
    intermission_screen(7);  // another screen: built again
    EXPECT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 1);
}

TEST_F(RemakeBudget, PreviousPageAtTheLimitsInItsFirstPicture) {
    picture_registers();
    velmora_attach();
    nes_power();
    run_to_column(60);
    level_lines();
    frame_buf f(320, 240);
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    ASSERT_EQ(track_area.ready, 1);
    ram[gr::view_left_page] = 2;
    ram[gr::view_left_x] = 0;
    level_lines();
    uint8_t saved_stale = track_ws_stale;
    visit_rec saved_applied = track_area.applied;
    track_ws_stale = 1;
    track_area.applied.valid = 1;
    track_area.applied.page = 2;

    // With short routines (a new sequence number: a new key).
    track_area.applied.seq = 200;
    frame_buf one(320, 240);
    ASSERT_EQ(draw_level(one.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    ASSERT_EQ(band_before.ok, 1);
    before_rec ref = band_before;
    std::vector<uint8_t> map(sb->snesppu.vram, sb->snesppu.vram + 0x1000);  // BG1 map, words 0-$7FF
    int band_x = -1;
    for (int x = 0; x < 64 && band_x < 0; x++)
        if (one.at(x, 120) != 0xFF000000u) band_x = x;
    ASSERT_GE(band_x, 0) << "the page shows in the band";

    // The set-up and the 16 column calls each close to their limits: the page in the first
    // picture, the one short routines built.
    waste(0x0F80, 380);
    waste(0x0F82, 190);
    track_area.applied.seq = 201;
    int64_t at = snes_steps_run;
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    EXPECT_GT(snes_steps_run - at, 380000 + 16 * 190000);
    ASSERT_EQ(band_before.ok, 1);
    EXPECT_EQ(memcmp(band_before.cols, ref.cols, sizeof ref.cols), 0);
    EXPECT_EQ(memcmp(sb->snesppu.vram, map.data(), map.size()), 0);
    EXPECT_EQ(f.px, one.px);

    // A resync in the same picture as well (the resync takes its area start from
    // track_area_start, so the page's record comes from there).
    visit_rec saved_start = track_area_start;
    track_area_start = track_area.applied;
    memcpy(track_area_start.id, track_area.id, 5);
    track_area_start.frame = track_area.applied.frame + 1;  // not the applied one: a whole rebuild
    track_area_start.seq = 202;
    track_area.dirty = 1;
    ASSERT_EQ(draw_level(f.px.data(), 320, -64, 0, 320, 240, 0, 256), 1);
    EXPECT_EQ(track_area.ready, 1);
    EXPECT_EQ(band_before.seq, 202);
    EXPECT_EQ(band_before.ok, 1);
    EXPECT_EQ(memcmp(band_before.cols, ref.cols, sizeof ref.cols), 0);
    EXPECT_NE(f.at(band_x, 120), 0xFF000000u);
    track_area_start = saved_start;
    track_ws_stale = saved_stale;
    track_area.applied = saved_applied;
}

} // namespace

namespace {

// The end figure's calls, one per arcade tick, carried over pictures at most render_build_budget
// steps a picture: once caught up the figure is the one of unbounded pictures, and until
// then each picture shows the figure of one of the earlier unbounded pictures.
TEST_F(RemakeBudget, EndFigureCatchUpSpreadOverPictures) {
    uint8_t m[2048] = {};
    memcpy(m, ram, sizeof m);
    m[gr::enemy_active[0]] = 1;
    m[gr::enemy_type[0]] = 0x35;
    m[gr::obj_oam_ofs[0]] = 0x10;
    m[gr::obj_oam_ofs[1]] = 0x40;
    m[gr::game_mode] = 1;
    uint8_t saved_id = track_area.id[0];
    track_area.id[0] = 3;
    uint8_t oam[256];
    memset(oam, 0xF8, sizeof oam);
    oam[16 * 4] = 80;
    oam[16 * 4 + 1] = 0x70;
    oam[16 * 4 + 3] = 120;
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    using sprites = std::vector<std::vector<int>>;
    auto picture = [&](int tick) {
        m[gr::frame_tick] = (uint8_t)tick;
        build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
        sprites v;
        for (int i = 0; i < p->sprite_count; i++) {
            const snesppu_sprite& s = p->sprites[i];
            v.push_back({s.x, s.y, s.tile, s.attr, s.large});
        }
        return v;
    };
    // A change of area rebuilds the figure's sandbox from sb (each of its runs about 30,000
    // steps); the ticks: a first run, the same tick again, a gap of 24 over the wrap of the
    // 8-bit tick.
    auto rebuild = [&]() {
        m[gr::world_index] = 4;
        m[gr::level_index] = 0;
        picture(0);
        m[gr::level_index] = 2;
    };
    const int ticks[] = {250, 251, 251, 252, 20, 21, 23, 23, 24};
    sb->wram[0x0F88] = 30;

    render_build_budget = 0;
    rebuild();
    std::vector<sprites> ref;
    int64_t worst_whole = 0;
    for (int t : ticks) {
        int64_t at = snes_steps_run;
        ref.push_back(picture(t));
        worst_whole = std::max(worst_whole, snes_steps_run - at);
    }
    std::vector<uint8_t> tiles(p->vram + 0xF000, p->vram + 0x10000);
    ASSERT_EQ(ref.back().size(), 1u);
    EXPECT_EQ(ref.back()[0][0], 1 + 2 + 24 + 4);  // X is the count of runs
    EXPECT_GT(worst_whole, 16 * 30000);

    for (int64_t budget : {997, 45000}) {
        render_build_budget = budget;
        rebuild();
        int calls = 0;
        sprites last;
        auto bounded = [&](int t) {
            // Every other picture finds most of its budget spent by other work already.
            int64_t spent = calls % 2 ? budget - 300 : 0;
            render_picture_steps_at = snes_steps_run - spent;
            int64_t at = snes_steps_run;
            last = picture(t);
            int64_t took = snes_steps_run - at;
            render_picture_steps_at = -1;
            EXPECT_LE(took, budget - spent) << "picture " << calls;
            calls++;
            bool known = last.empty();
            for (const sprites& r : ref) known = known || r == last;
            EXPECT_TRUE(known) << "picture " << calls << " shows a figure no unbounded picture showed";
            return took;
        };
        for (int t : ticks) bounded(t);
        int idle = 0;
        while (idle < 3 && calls < 5000) idle = bounded(ticks[8]) == 0 ? idle + 1 : 0;
        EXPECT_EQ(last, ref.back()) << budget;
        EXPECT_GE(calls, (int)(worst_whole / budget)) << budget;
        EXPECT_EQ(memcmp(p->vram + 0xF000, tiles.data(), tiles.size()), 0) << budget;
    }
    sb->wram[0x0F88] = 0;
    track_area.id[0] = saved_id;
    free(p);
}

// Every arcade tick since the last picture runs the figure's routine once: a gap of 1, 40
// or 200 ticks gives as many runs, at once without a budget and spread over pictures with
// one, never more than the picture's budget.
TEST_F(RemakeBudget, EndFigureRunsEveryTick) {
    uint8_t m[2048] = {};
    memcpy(m, ram, sizeof m);
    m[gr::enemy_active[0]] = 1;
    m[gr::enemy_type[0]] = 0x35;
    m[gr::obj_oam_ofs[0]] = 0x10;
    m[gr::obj_oam_ofs[1]] = 0x40;
    m[gr::game_mode] = 1;
    uint8_t saved_id = track_area.id[0];
    track_area.id[0] = 3;
    uint8_t oam[256];
    memset(oam, 0xF8, sizeof oam);
    oam[16 * 4] = 80;
    oam[16 * 4 + 1] = 0x70;
    oam[16 * 4 + 3] = 120;
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    // The test routine counts its runs and puts its sprite at X = the count.
    auto runs = [&](int tick) {
        m[gr::frame_tick] = (uint8_t)tick;
        build_sprites(p, m, 0, 0, oam, 0, nullptr, 0);
        for (int i = 0; i < p->sprite_count; i++)
            if (p->sprites[i].y == 51 && p->sprites[i].tile == 5) return (int)p->sprites[i].x;
        return -1;
    };
    sb->wram[0x0F88] = 10;  // about 10,000 steps a run
    for (int64_t budget : {(int64_t)0, (int64_t)25000}) {
        render_build_budget = budget;
        m[gr::world_index] = 4;
        m[gr::level_index] = budget ? 1 : 0;  // a new area: the figure starts again
        int count = 0, tick = 7, pictures = 0;
        // Pictures of one arcade tick until no work is left.
        auto settle = [&](int t) {
            int n = -1;
            for (int idle = 0; idle < 3 && pictures < 20000; pictures++) {
                render_picture_steps_at = snes_steps_run;
                int64_t at = snes_steps_run;
                n = runs(t);
                render_picture_steps_at = -1;
                int64_t took = snes_steps_run - at;
                if (budget) {
                    EXPECT_LE(took, budget) << "picture " << pictures;
                }
                idle = took == 0 ? idle + 1 : 0;
            }
            return n;
        };
        count = settle(tick);
        ASSERT_EQ(count, 1) << budget;
        for (int gap : {1, 40, 200}) {
            tick = (tick + gap) & 0xFF;
            count += gap;
            EXPECT_EQ(settle(tick), count) << "gap " << gap << " budget " << budget;
        }
        if (budget) {
            EXPECT_GT(pictures, 241 * 10000 / budget);
            // Ticks coming faster than the budget runs them: more pictures wait than the
            // queue keeps apart, and still every tick runs.
            for (int k = 0; k < 60; k++) {
                tick = (tick + 10) & 0xFF;
                count += 10;
                render_picture_steps_at = snes_steps_run;
                runs(tick);
                render_picture_steps_at = -1;
            }
            EXPECT_EQ(settle(tick), count & 0xFF) << "a backlog of 600 ticks";
        }
    }
    sb->wram[0x0F88] = 0;
    track_area.id[0] = saved_id;
    free(p);
}

} // namespace
