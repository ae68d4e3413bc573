// The layers the level picture fills in the level sandbox's video memory every picture,
// on the synthetic image: both animated tile sets, the status bar, the near background
// (plain with its wave row, and the metatile pages of area kind 1) and the BG2 pages.
// Image tables: word i of back-layer metatile m is $1000 + 4m + i; frame f of the first
// animated set is $800 bytes of f + 1, of the second 64 bytes of $10 + f.
#include "render_world.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

constexpr uint16_t BG2 = 0x0800, BG3 = 0x5800;

class RemakeLayers : public RemakeFrame {
protected:
    int32_t saved_pages = 0;
    uint16_t saved_alt = 0;
    void SetUp() override {
        RemakeFrame::SetUp();
        saved_pages = track_area.wram_pages;
        saved_alt = track_area.alt_scroll;
    }
    void TearDown() override {
        track_area.wram_pages = saved_pages;
        track_area.alt_scroll = saved_alt;
        RemakeFrame::TearDown();
    }
    uint16_t word(uint16_t base, int row, int col) const { return vram_get(&sb->snesppu, map_pos(base, row, col)); }
};

TEST_F(RemakeLayers, AnimatedTilesFollowTheTick) {
    uint8_t* v = sb->snesppu.vram;
    struct c {
        int tick, first, second;
    };
    // The first set by (tick >> 3) & 7, the second four ticks out of phase by ((tick + 4) & $38).
    for (c k : {c{0, 1, 0x10}, c{3, 1, 0x10}, c{4, 1, 0x11}, c{28, 4, 0x14}, c{0x3F, 8, 0x10}, c{0x44, 1, 0x11}}) {
        memset(v + 0x37F0, 0xAA, 0x620);
        memset(v + 0xA2B0, 0xAA, 0x60);
        animate_tiles_in(sb, (uint8_t)k.tick);
        for (int i = 0x3800; i < 0x3E00; i++) ASSERT_EQ(v[i], k.first) << k.tick << " byte " << i;
        for (int i = 0xA2C0; i < 0xA300; i++) ASSERT_EQ(v[i], k.second) << k.tick << " byte " << i;
        EXPECT_EQ(v[0x37FF], 0xAA);
        EXPECT_EQ(v[0x3E00], 0xAA);
        EXPECT_EQ(v[0xA2BF], 0xAA);
        EXPECT_EQ(v[0xA300], 0xAA);
    }
}

TEST_F(RemakeLayers, StatusBarFromTheArcadeNameTable) {
    // Row 1 of name table 0: a digit, a letter, the coin icon, $28, $AF, $CF.
    const uint8_t tiles[6] = {0x05, 0x1A, 0x2E, 0x28, 0xAF, 0xCF};
    memcpy(ppu.nt_ram + 32 + 3, tiles, 6);
    write_hud_to(sb);
    const uint16_t want[6] = {0x2005, 0x201A, 0x2427, 0x2024, 0x2029, 0x2028};
    for (int i = 0; i < 6; i++) EXPECT_EQ(word(BG3, 1, 3 + i), want[i]) << i;
    EXPECT_EQ(word(BG3, 0, 0), 0x2028);   // $24
    EXPECT_EQ(word(BG3, 3, 40), 0x2028);  // the second screen
    EXPECT_EQ(word(BG3, 2, 63), 0x2028);
}

TEST_F(RemakeLayers, PlainNearBackgroundAndTheWaveRow) {
    vram_put(&sb->snesppu, map_pos(BG3, 3, 0), 0x7777);
    write_bg3_plain(1);
    const uint16_t wave[4] = {0x2C2E, 0x2C2F, 0x2C2C, 0x2C2D};
    for (int c = 0; c < 64; c++) EXPECT_EQ(word(BG3, 4, c), wave[c & 3]) << c;
    // Metatile 0's words by (column & 1) x 2 + (row & 1).
    EXPECT_EQ(word(BG3, 5, 0), 0x1001);
    EXPECT_EQ(word(BG3, 6, 1), 0x1002);
    EXPECT_EQ(word(BG3, 31, 63), 0x1003);
    EXPECT_EQ(word(BG3, 3, 0), 0x7777);  // the status bar's rows are left alone
    write_bg3_plain(0);
    EXPECT_EQ(word(BG3, 4, 0), 0x1000);
    EXPECT_EQ(word(BG3, 4, 3), 0x1002);
}

// Area kind 1: metatile numbers from the 12 pages at $7F:3000 (page p, row q, column k & 15).
TEST_F(RemakeLayers, NearBackgroundMetatilePages) {
    for (int p = 0; p < 12; p++)
        for (int q = 0; q < 14; q++)
            for (int c = 0; c < 16; c++) sb->wram[0x13000 + p * 0xE0 + q * 16 + c] = (uint8_t)((p * 5 + q + c) & 63);
    auto m = [](int k, int q) {
        int p = (((k >> 4) % 12) + 12) % 12;
        return (p * 5 + q + (k & 15)) & 63;
    };
    track_area.alt_scroll = 200;
    write_bg3_metatiles(-64, 320);  // 16-pixel columns 8 .. 29
    for (int k : {8, 15, 16, 29})
        for (int q : {0, 7, 13}) {
            int mt = m(k, q);
            EXPECT_EQ(word(BG3, 2 * q + 4, 2 * k), 0x1000 + 4 * mt) << k << "," << q;
            EXPECT_EQ(word(BG3, 2 * q + 5, 2 * k), 0x1000 + 4 * mt + 1) << k << "," << q;
            EXPECT_EQ(word(BG3, 2 * q + 4, 2 * k + 1), 0x1000 + 4 * mt + 2) << k << "," << q;
            EXPECT_EQ(word(BG3, 2 * q + 5, 2 * k + 1), 0x1000 + 4 * mt + 3) << k << "," << q;
        }
    // Left of level x 0 the page index wraps to the last pages.
    track_area.alt_scroll = 0;
    write_bg3_metatiles(-32, 16);  // columns -2 .. 0
    int mt = m(-2, 3);
    EXPECT_EQ(mt, (11 * 5 + 3 + 14) & 63);
    EXPECT_EQ(word(BG3, 10, -4), 0x1000 + 4 * mt);
}

// BG2 from the pages at $7E:2000: tile column t reads page (t >> 5) mod P, and the 1,024
// pixels left of a base read 64 columns further on.
TEST_F(RemakeLayers, BackLayerColumnsFromThePages) {
    for (int p = 0; p < 3; p++)
        for (int row = 0; row < 32; row++)
            for (int c = 0; c < 32; c++) {
                uint16_t w = (uint16_t)(p << 12 | row << 5 | c);
                sb->wram[0x2000 + p * 0x800 + row * 0x40 + c * 2] = (uint8_t)w;
                sb->wram[0x2000 + p * 0x800 + row * 0x40 + c * 2 + 1] = (uint8_t)(w >> 8);
            }
    auto src = [](int s, int row, int pages) { return (uint16_t)(((((s >> 5) % pages) + pages) % pages) << 12 | row << 5 | (s & 31)); };
    track_area.wram_pages = 3;
    for (int i = 0; i < 0x800; i++) vram_put(&sb->snesppu, (uint16_t)(BG2 + i), 0x7777);
    write_bg2_rows(100, -64, 320, 10, 13, -1);  // tile columns 4 .. 45, rows 10-12
    for (int t : {4, 31, 32, 45})
        for (int row : {10, 12}) EXPECT_EQ(word(BG2, row, t), src(t, row, 3)) << t << "," << row;
    EXPECT_EQ(word(BG2, 9, 4), 0x7777);
    EXPECT_EQ(word(BG2, 13, 4), 0x7777);
    EXPECT_EQ(word(BG2, 10, 46), 0x7777);
    // With a base of 200: columns whose 8t lies within 1,024 pixels left of it read t + 64.
    write_bg2_rows(100, -64, 320, 0, 1, 200);
    EXPECT_EQ(word(BG2, 0, 4), src(4 + 64, 0, 3));   // 32 - 200 wraps to 32,600
    EXPECT_EQ(word(BG2, 0, 24), src(24 + 64, 0, 3));
    EXPECT_EQ(word(BG2, 0, 25), src(25, 0, 3));      // 200 - 200 = 0
    EXPECT_EQ(word(BG2, 0, 45), src(45, 0, 3));
    EXPECT_NE(src(24 + 64, 0, 3), src(24, 0, 3));
    // Negative columns (the left band) read the last pages; one page repeats every 256 pixels.
    write_bg2_rows(0, -128, 64, 0, 1, -1);
    EXPECT_EQ(word(BG2, 0, -16), src(-16, 0, 3));
    EXPECT_EQ(src(-16, 0, 3) >> 12, 2);
    track_area.wram_pages = 1;
    write_bg2_rows(0, 0, 256, 5, 6, -1);
    EXPECT_EQ(word(BG2, 5, 32), src(0, 5, 1));
    EXPECT_EQ(word(BG2, 5, 32), word(BG2, 5, 0));
}

} // namespace

namespace {

// Arcade text over the level: a text cell of name-table rows 4-29 that shows a colour other
// than the backdrop goes into BG1 as its own tile with palette 2 ($800); the coin icon $AF
// as a free character, $CF as $022F; a cell whose colours are all the backdrop stays out.
TEST_F(RemakeFrame, ArcadeTextAndCoinOverTheLevel) {
    velmora_attach();
    nes_power();
    for (int i = 0; i < 400 && ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15) < 20; i++) nes_run_frame();
    track_area.dirty = 1;
    level_lines();
    frame_buf f(256, 240);
    ASSERT_EQ(draw_level(f.px.data(), 256, 0, 0, 256, 240, 0, 200), 1);
    ram[gr::game_mode] = 1;
    ram[gr::mode_step] = 3;  // not the title: no banner, palette 2
    // Tiles $0A, $CF, $AF: colour 1 in every pixel; $0B: no pixel set.
    std::vector<uint8_t> saved_chr(cart.chr, cart.chr + 0x2000);
    for (int t : {0x0A, 0xCF, 0xAF})
        for (int row = 0; row < 8; row++) cart.chr[t * 16 + row] = 0xFF, cart.chr[t * 16 + 8 + row] = 0;
    for (int row = 0; row < 16; row++) cart.chr[0x0B * 16 + row] = 0;
    ppu.palette[0] = 0x0F;
    for (int pal = 0; pal < 4; pal++) ppu.palette[pal * 4 + 1] = 0x30;
    uint16_t v = ppu.line_v[120];
    int t0 = (v & 31) + 32 * ((v >> 10) & 1);
    auto cell = [&](int row, int dt, uint8_t tile) {
        int t = (t0 + dt) & 63;
        ppu.nt_ram[ppu.nt_map[(t >> 5) & 1] + row * 32 + (t & 31)] = tile;
        return std::pair<int, int>{(t >> 5) & 1, t & 31};
    };
    auto [n1, c1] = cell(8, 3, 0x0A);
    auto [n2, c2] = cell(9, 5, 0xCF);
    auto [n3, c3] = cell(10, 7, 0xAF);
    auto [n4, c4] = cell(11, 9, 0x0B);
    ASSERT_EQ(draw_level(f.px.data(), 256, 0, 0, 256, 240, 0, 200), 1);
    uint16_t base = (uint16_t)((render_level_ppu.bgsc[0] & 0xFC) << 8);
    auto word = [&](int n, int row, int c) {
        return vram_get(&render_level_ppu, (uint16_t)(base + n * 0x400 + row * 32 + c));
    };
    EXPECT_EQ(word(n1, 8, c1), 0x080A);
    EXPECT_EQ(word(n2, 9, c2), 0x0A2F);
    uint16_t coin = word(n3, 10, c3);
    EXPECT_EQ(coin & 0xFC00, 0x0800);
    EXPECT_GE(coin & 0x3FF, 256) << "a free character";
    EXPECT_NE(word(n4, 11, c4), 0x080B);
    // The coin's character holds BG3 character $29 (2 bits a pixel) as BG1 pixels.
    uint32_t at = ((render_level_ppu.bg34nba * 0x2000u) + 0x290u) & 0xFFF0u;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint8_t p0 = render_level_ppu.vram[(at + 2 * y) & 0xFFFF],
                    p1 = render_level_ppu.vram[(at + 2 * y + 1) & 0xFFFF];
            int want = ((p0 >> (7 - x)) & 1) | ((p1 >> (7 - x)) & 1) << 1;
            ASSERT_EQ(bg1_px(&render_level_ppu, coin, x, y), want) << x << "," << y;
        }
    memcpy(cart.chr, saved_chr.data(), saved_chr.size());
}

} // namespace

namespace {

// The banner's "V": its lower half drawn from the arcade banner's letters (name table 0,
// rows 7-8, columns 6-7) in the remake logo's shades, into four free characters. Here the
// letters are one colour (c1) throughout, so a pixel takes shade 1 next to the block's
// left, right or lower edge (distance squared below 3), shade 2 one further (below 5), shade 3
// inside; the logo's column x of the shades is colour x + 1.
TEST_F(RemakeFrame, BannerGeneratedV) {
    std::vector<uint8_t> saved_chr(cart.chr, cart.chr + 0x2000);
    std::vector<uint8_t> saved_nt(ppu.nt_ram, ppu.nt_ram + sizeof ppu.nt_ram);
    // Tile $F0: colours 0, 1 in row 0 and 2 at row 4, column 7 (the three colours told
    // apart); tile $F1: colour 1 everywhere.
    for (int r = 0; r < 16; r++) cart.chr[0xF0 * 16 + r] = cart.chr[0xF1 * 16 + r] = 0;

    cart.chr[0xF0 * 16 + 0] = 0x40;
    cart.chr[0xF0 * 16 + 8 + 4] = 0x01;
    for (int r = 0; r < 8; r++) cart.chr[0xF1 * 16 + r] = 0xFF;
    uint8_t* nt = ppu.nt_ram + ppu.nt_map[0];
    nt[5 * 32 + 14] = 0xF0;
    for (int row = 7; row <= 8; row++) nt[row * 32 + 6] = nt[row * 32 + 7] = 0xF1;
    // Tile $F2 at row 8, column 7: colour 1 but for one pixel of colour 0 at its top left.
    for (int r = 0; r < 16; r++) cart.chr[0xF2 * 16 + r] = r < 8 ? 0xFF : 0;
    cart.chr[0xF2 * 16 + 0] = 0x7F;
    nt[8 * 32 + 7] = 0xF2;
    for (int c : {6, 7, 14, 15}) {
        nt[4 * 32 + c] = 0x48;
        nt[14 * 32 + c] = 0x96;
    }
    memcpy(&render_level_ppu, &sb->snesppu, sizeof render_level_ppu);
    render_level_ppu.bgsc[0] = 0x01;
    for (int i = 0; i < 2048; i++) vram_put(&render_level_ppu, (uint16_t)i, 0x0777);
    build_vm_title();
    ASSERT_EQ(title_vm_state, 1);
    // The logo's shade characters title(6..9, 10): column x in colour x + 1.
    uint8_t shade[64];
    for (int i = 0; i < 64; i++) shade[i] = (uint8_t)((i & 7) + 1);
    for (int y = 6; y <= 9; y++) put_tile4(&render_level_ppu, title_vm[32 * y + 10] & 0x3FF, shade);
    int32_t saved_v = title_v_state;
    title_v_state = 0;  // made once per run: made again here
    banner_overlay();
    ASSERT_EQ(title_v_state, 1);
    // title_v_lower character (x >> 3) + 2((i >> 3) - 2), row i & 7, column x & 7.
    auto px = [](int x, int i) { return title_v_lower[(x >> 3) + 2 * ((i >> 3) - 2)][(i & 7) * 8 + (x & 7)]; };
    EXPECT_EQ(px(8, 20), 4);
    EXPECT_EQ(px(0, 20), 2);  // the left edge too
    EXPECT_EQ(px(1, 20), 3);
    EXPECT_EQ(px(2, 20), 4);
    EXPECT_EQ(px(15, 20), 2);
    EXPECT_EQ(px(14, 20), 3);
    EXPECT_EQ(px(13, 20), 4);
    EXPECT_EQ(px(8, 31), 2);
    EXPECT_EQ(px(8, 30), 3);
    EXPECT_EQ(px(15, 31), 2);
    EXPECT_EQ(px(8, 24), 1);  // colour 0: shade 0
    EXPECT_EQ(px(9, 25), 2);  // diagonal to it: distance squared 2
    EXPECT_EQ(px(10, 24), 3);
    // The map's lower "V" cells hold the four characters with the "V"'s palette bits.
    uint16_t a = title_vm[32 * 6 + 8] & 0xFC00;
    auto word = [](int r, int c) { return vram_get(&render_level_ppu, (uint16_t)((4 + r) * 32 + 5 + c)); };
    uint16_t w = word(3, 1);
    EXPECT_EQ(w & 0xFC00, a);
    EXPECT_GE(w & 0x3FF, 256);
    for (int x = 0; x < 8; x++) EXPECT_EQ(bg1_px(&render_level_ppu, w, x, 4), px(x, 20)) << x;
    EXPECT_EQ(bg1_px(&render_level_ppu, word(4, 2), 7, 7), px(15, 31));
    title_v_state = saved_v;
    memcpy(cart.chr, saved_chr.data(), saved_chr.size());
    memcpy(ppu.nt_ram, saved_nt.data(), saved_nt.size());
}

} // namespace
