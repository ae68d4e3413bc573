// The line renderer against hand-built VRAM, CGRAM and OAM, with expected pixel rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cores16/snesppu.h"

namespace {

uint32_t argb(uint16_t c555, int bright = 15) {
    auto e = [&](int c) { return uint32_t((((c << 3) | (c >> 2)) * (bright + 1)) >> 4); };
    return 0xFF000000u | e(c555 & 31) << 16 | e((c555 >> 5) & 31) << 8 | e((c555 >> 10) & 31);
}

struct ppu_box {
    std::unique_ptr<snesppu_state> p{new snesppu_state()};
    ppu_box() {
        memset(p.get(), 0, sizeof(snesppu_state));
        p->inidisp = 0x0F;
        for (int i = 0; i < 256; i++) p->cgram[i] = uint16_t((i * 37 + 5) & 0x7FFF);
        // BG characters at word $1000 for every layer.
        p->bg12nba = 0x11;
        p->bg34nba = 0x11;
        // 2bpp character 1: every row 0,1,2,3,0,1,2,3. Character 3: solid value 1.
        for (int r = 0; r < 8; r++) {
            word(0x1000 + 1 * 8 + r, 0x3355);
            word(0x1000 + 3 * 8 + r, 0x00FF);
        }
        // 4bpp character 2 (16 words): row values 1,2,4,8,15,0,5,10.
        for (int r = 0; r < 8; r++) {
            word(0x1000 + 2 * 16 + r, 0x498A);
            word(0x1000 + 2 * 16 + r + 8, 0x192A);
        }
        // Sprite characters at word $4000 (OBSEL 2), gap $1000: character n is solid n % 15 + 1.
        p->obsel = 0x02;
        snesppu_obsel(p.get());
        for (int n = 0; n < 512; n++) {
            int v = n % 15 + 1;
            unsigned base = 0x4000 + (n & 0xFF) * 16 + (n & 0x100 ? 0x1000 : 0);
            for (int r = 0; r < 8; r++) {
                word(base + r, uint16_t((v & 1 ? 0x00FF : 0) | (v & 2 ? 0xFF00 : 0)));
                word(base + r + 8, uint16_t((v & 4 ? 0x00FF : 0) | (v & 8 ? 0xFF00 : 0)));
            }
        }
    }
    void word(unsigned w, uint16_t v) {
        p->vram[2 * (w & 0x7FFF)] = uint8_t(v);
        p->vram[2 * (w & 0x7FFF) + 1] = uint8_t(v >> 8);
    }
    std::vector<uint32_t> line(unsigned y, int x0, int w) {
        std::vector<uint32_t> out(size_t(w > 0 ? w : 0) + 8, 0x12345678);
        snesppu_line(p.get(), y, x0, w, out.data());
        return out;
    }
    uint32_t c(int ci) { return argb(p->cgram[ci]); }
    std::vector<uint32_t> row(std::initializer_list<int> cis) {
        std::vector<uint32_t> v;
        for (int ci : cis) v.push_back(c(ci));
        return v;
    }
    void sprite(int n, int x, int y, uint16_t tile, uint8_t attr, int large) {
        p->sprites[n] = {int16_t(x), int16_t(y), tile, attr, uint8_t(large)};
        if (p->sprite_count <= n) p->sprite_count = n + 1;
    }
};

std::vector<uint32_t> first(const std::vector<uint32_t> &v, size_t n) { return {v.begin(), v.begin() + n}; }

TEST(snesppu, ForceBlankWidthAndBrightness) {
    ppu_box b;
    b.p->inidisp = 0x8F;
    auto v = b.line(0, 0, 5);
    EXPECT_EQ(first(v, 6), (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0x12345678}));
    v = b.line(0, 0, 0);
    EXPECT_EQ(v[0], 0x12345678u);
    v = b.line(0, 0, -3);
    EXPECT_EQ(v[0], 0x12345678u);
    b.p->inidisp = 0x0F;
    std::vector<uint32_t> big(2010, 0x12345678);
    snesppu_line(b.p.get(), 0, 0, 2000, big.data());
    EXPECT_EQ(big[1023], argb(b.p->cgram[0]));
    EXPECT_EQ(big[1024], 0x12345678u);

    b.p->cgram[0] = 31;  // red 31
    EXPECT_EQ(b.line(0, 0, 1)[0], 0xFFFF0000u);
    b.p->inidisp = 0x00;
    EXPECT_EQ(b.line(0, 0, 1)[0], 0xFF0F0000u);
    b.p->cgram[0] = 0;
    b.p->inidisp = 0x0F;
    EXPECT_EQ(b.line(0, 0, 1)[0], 0xFF000000u);
}

TEST(snesppu, Mode0BackgroundScrollFlipAndBlocks) {
    ppu_box b;
    b.p->tm = 0x01;
    b.word(0x0000, 1 | 2 << 10);                  // map (0,0): character 1, palette 2
    b.word(0x0000 + 2 * 32 + 0, 1 | 0x4000);      // row 2: flipped horizontally, palette 0
    EXPECT_EQ(first(b.line(0, 0, 12), 12), b.row({0, 9, 10, 11, 0, 9, 10, 11, 0, 0, 0, 0}));
    EXPECT_EQ(first(b.line(7, 0, 4), 4), b.row({0, 9, 10, 11}));
    EXPECT_EQ(first(b.line(16, 0, 8), 8), b.row({3, 2, 1, 0, 3, 2, 1, 0}));
    b.p->hofs[0] = 3;
    EXPECT_EQ(first(b.line(0, 0, 6), 6), b.row({11, 0, 9, 10, 11, 0}));
    b.p->vofs[0] = 16;
    EXPECT_EQ(first(b.line(0, -3, 6), 6), b.row({3, 2, 1, 0, 3, 2}));
    b.p->hofs[0] = 0;
    b.p->vofs[0] = 0;
    // 32 columns repeat every 256 pixels; with 64 columns x 256 reads the second screen.
    EXPECT_EQ(first(b.line(0, 256, 4), 4), b.row({0, 9, 10, 11}));
    b.word(0x0400, 1 | 3 << 10);
    b.p->bgsc[0] = 0x01;
    EXPECT_EQ(first(b.line(0, 256, 4), 4), b.row({0, 13, 14, 15}));
    EXPECT_EQ(first(b.line(0, -256, 4), 4), b.row({0, 13, 14, 15}));
    // 64 rows: y 256 reads the screen below (block 1 without 64 columns).
    b.p->bgsc[0] = 0x02;
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({0, 9, 10, 11}));
    b.p->vofs[0] = 256;
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({0, 13, 14, 15}));
}

TEST(snesppu, Mode0LayersPalettesAndPriorities) {
    ppu_box b;
    b.p->bgsc[0] = 0x00;
    b.p->bgsc[1] = 0x04;  // map at word $0400
    b.p->bgsc[2] = 0x08;
    b.p->bgsc[3] = 0x0C;
    b.word(0x0000, 1);
    b.word(0x0400, 3);
    b.word(0x0800, 3);
    b.word(0x0C00, 3);
    b.p->tm = 0x0F;
    // BG1 where opaque, BG2 (palette base 32) behind it.
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({33, 1, 2, 3}));
    b.p->tm = 0x0C;
    EXPECT_EQ(first(b.line(0, 0, 1), 1), b.row({65}));  // BG3 over BG4
    b.p->tm = 0x08;
    EXPECT_EQ(first(b.line(0, 0, 1), 1), b.row({97}));
    // A BG2 tile with its priority bit comes in front of BG1 without it.
    b.p->tm = 0x03;
    b.word(0x0400, 3 | 0x2000);
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({33, 33, 33, 33}));
    // A layer only on the sub screen is drawn but not shown on the main screen.
    b.p->tm = 0x00;
    b.p->ts = 0x01;
    EXPECT_EQ(first(b.line(0, 0, 2), 2), b.row({0, 0}));
}

TEST(snesppu, Mode1FourBitLayersAndBg3OnTop) {
    ppu_box b;
    b.p->bgmode = 0x01;
    b.p->bgsc[0] = 0x00;
    b.p->bgsc[2] = 0x08;
    b.word(0x0000, 2 | 1 << 10);  // 4bpp character 2, palette 1
    b.p->tm = 0x01;
    EXPECT_EQ(first(b.line(3, 0, 8), 8), b.row({17, 18, 20, 24, 31, 0, 21, 26}));
    // BG3 (2bpp, palette base 0) with its priority bit: behind BG1 normally, on top with bit 3.
    b.word(0x0800, 3 | 2 << 10 | 0x2000);
    b.p->tm = 0x05;
    EXPECT_EQ(first(b.line(3, 0, 6), 6), b.row({17, 18, 20, 24, 31, 9}));
    b.p->bgmode = 0x09;
    EXPECT_EQ(first(b.line(3, 0, 6), 6), b.row({9, 9, 9, 9, 9, 9}));
    // Other modes draw BG1 and BG2 as 4bpp layers.
    b.p->bgmode = 0x03;
    b.p->tm = 0x01;
    EXPECT_EQ(first(b.line(3, 0, 8), 8), b.row({17, 18, 20, 24, 31, 0, 21, 26}));
}

TEST(snesppu, SpritesPlacementOrderAndFlip) {
    ppu_box b;
    b.p->tm = 0x10;
    // Class 0 large is 16x16; character n is solid colour n % 15 + 1.
    b.sprite(0, -8, 0, 0, 0x00, 1);
    EXPECT_EQ(first(b.line(0, 0, 10), 10), b.row({130, 130, 130, 130, 130, 130, 130, 130, 0, 0}));
    auto v = b.line(0, -16, 26);
    EXPECT_EQ(v[7], b.c(0));
    for (int i = 8; i < 16; i++) EXPECT_EQ(v[i], b.c(129)) << i;
    for (int i = 16; i < 24; i++) EXPECT_EQ(v[i], b.c(130)) << i;
    EXPECT_EQ(v[24], b.c(0));
    // Rows 8-15 take the character 16 below; vertical flip swaps them, horizontal the columns.
    EXPECT_EQ(b.line(8, 0, 1)[0], b.c(128 + 16 % 15 + 1 + 1));
    b.p->sprites[0].attr = 0xC0;
    EXPECT_EQ(b.line(0, 0, 1)[0], b.c(128 + 16 % 15 + 1));  // c = 8: flipped column 7 of row 15
    EXPECT_EQ(b.line(8, 0, 1)[0], b.c(129));
    // Palette and the second table.
    b.sprite(0, 0, 0, 0x105, 0x0B, 0);  // 8x8, palette 5, tile $105
    EXPECT_EQ(b.line(0, 0, 1)[0], b.c(128 + 5 * 16 + 0x105 % 15 + 1));
    // Character numbers wrap within the 16 x 16 table.
    b.sprite(0, 0, 0, 0x0F, 0x00, 1);
    EXPECT_EQ(b.line(0, 8, 1)[0], b.c(128 + 0x00 % 15 + 1));
    EXPECT_EQ(b.line(8, 0, 1)[0], b.c(128 + 0x1F % 15 + 1));
    EXPECT_EQ(b.line(8, 8, 1)[0], b.c(128 + 0x10 % 15 + 1));
}

TEST(snesppu, OamDecodeAndNegativeY) {
    ppu_box b;
    b.p->tm = 0x10;
    std::vector<uint8_t> oam(544, 0);
    for (int i = 0; i < 128; i++) oam[4 * i + 1] = 224;  // parked below the picture
    oam[0] = 20; oam[1] = 250; oam[2] = 0x00; oam[3] = 0x00;  // sprite 0: y 250 = -6, large
    oam[4] = 0xF0; oam[5] = 10; oam[6] = 0x22; oam[7] = 0x31;  // sprite 1: x 240 + 256 = 496 - 512 = -16, second table
    oam[512] = 0x02 | 0x04;                                  // sprite 0 large, sprite 1 x bit 8
    snesppu_load_oam(b.p.get(), oam.data());
    EXPECT_EQ(b.p->sprite_count, 128);
    EXPECT_EQ(b.p->sprites[0].y, -6);
    EXPECT_EQ(b.p->sprites[0].large, 1);
    EXPECT_EQ(b.p->sprites[1].x, -16);
    EXPECT_EQ(b.p->sprites[1].tile, 0x122);
    EXPECT_EQ(b.p->sprites[1].attr, 0x31);
    EXPECT_EQ(b.p->sprites[2].x, 0);
    // A 16-pixel sprite at y -6 shows its rows 6-15 on lines 0-9.
    EXPECT_EQ(b.line(0, 20, 1)[0], b.c(129));   // row 6: character 0
    EXPECT_EQ(b.line(2, 20, 1)[0], b.c(128 + 16 % 15 + 1));  // row 8: character 16
    EXPECT_EQ(b.line(9, 20, 1)[0], b.c(128 + 16 % 15 + 1));
    EXPECT_EQ(b.line(10, 20, 1)[0], b.c(0));
    int w, h;
    snesppu_sprite_size(b.p.get(), 1, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}

TEST(snesppu, EverySizeClass) {
    for (int cls = 0; cls < 8; cls++) {
        for (int large = 0; large < 2; large++) {
            ppu_box b;
            b.p->tm = 0x10;
            b.p->obsel = uint8_t(cls << 5 | 0x02);
            snesppu_obsel(b.p.get());
            b.sprite(0, 10, 0, 0, 0x00, large);
            int want_w = obj_sizes[cls][large * 2], want_h = obj_sizes[cls][large * 2 + 1];
            auto v = b.line(0, 0, 256);
            int drawn = 0;
            for (int i = 0; i < 256; i++) drawn += v[i] != b.c(0);
            EXPECT_EQ(drawn, want_w) << "class " << cls << " large " << large;
            EXPECT_NE(b.line(unsigned(want_h - 1), 10, 1)[0], b.c(0));
            EXPECT_EQ(b.line(unsigned(want_h), 10, 1)[0], b.c(0));
        }
    }
}

TEST(snesppu, SpriteOrderBeatsPriorityThenMeetsBackgrounds) {
    ppu_box b;
    b.p->tm = 0x11;
    b.word(0x0000, 1);  // BG1 0,1,2,3 pattern, priority 0 (number 8 in mode 0)
    b.sprite(0, 0, 0, 0, 0x00, 0);  // priority 0 (3): behind BG1
    b.sprite(1, 0, 0, 1, 0x30, 0);  // priority 3 (12), but covered by sprite 0
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({129, 1, 2, 3}));
    b.p->sprites[0].attr = 0x30;
    EXPECT_EQ(first(b.line(0, 0, 4), 4), b.row({129, 129, 129, 129}));
    // Without sprite 0, sprite 1 shows in front.
    b.p->sprite_count = 0;
    b.sprite(1, 0, 0, 1, 0x30, 0);
    b.p->sprites[0].y = 200;
    EXPECT_EQ(first(b.line(0, 0, 2), 2), b.row({130, 130}));
}

TEST(snesppu, SpritesBeyondTheUsualRangeDoNotWrap) {
    ppu_box b;
    b.p->tm = 0x10;
    b.sprite(0, 600, 0, 0, 0x00, 0);
    auto v = b.line(0, 0, 256);
    for (int i = 0; i < 256; i++) EXPECT_EQ(v[i], b.c(0)) << i;
    v = b.line(0, 512, 256);
    for (int i = 0; i < 256; i++) EXPECT_EQ(v[i], b.c(i >= 88 && i < 96 ? 129 : 0)) << i;
    // A wide line holds all 128 decoded sprites and more, with no per-line limit.
    ppu_box m;
    m.p->tm = 0x10;
    for (int n = 0; n < 192; n++) m.sprite(n, n * 5 - 100, 0, 0, 0x00, 0);
    v = m.line(0, -100, 1024);
    for (int i = 0; i < 191 * 5 + 8; i++) EXPECT_EQ(v[i], m.c(129)) << i;
    EXPECT_EQ(v[191 * 5 + 8], m.c(0));
}

TEST(snesppu, WindowsAndTheirLogic) {
    ppu_box b;
    for (int c = 0; c < 32; c++) b.word(c, 3);  // BG1 row 0 solid colour 1
    b.p->tm = 0x01;
    b.p->tmw = 0x01;
    b.p->wh[0] = 10; b.p->wh[1] = 20;
    b.p->wh[2] = 15; b.p->wh[3] = 30;
    auto masked = [&](int start, int width) {
        auto v = b.line(0, start, width);
        std::vector<int> out;
        for (int i = 0; i < width; i++) out.push_back(v[i] == b.c(0));
        return out;
    };
    auto expect = [&](int start, int width, auto in) {
        auto m = masked(start, width);
        for (int i = 0; i < width; i++) {
            int pos = start + i;
            pos = pos < 0 ? 0 : (pos > 255 ? 255 : pos);
            EXPECT_EQ(m[i], int(in(pos))) << "x " << start + i;
        }
    };
    b.p->w12sel = 0x02;
    expect(0, 256, [](int x) { return x >= 10 && x <= 20; });
    // Beside the picture the window uses position 0 on the left and 255 on the right.
    expect(-112, 480, [](int x) { return x >= 10 && x <= 20; });
    b.p->w12sel = 0x03;  // inverted
    expect(-112, 480, [](int x) { return !(x >= 10 && x <= 20); });
    b.p->w12sel = 0x08;  // window 2 only
    expect(0, 64, [](int x) { return x >= 15 && x <= 30; });
    b.p->w12sel = 0x0A;
    const char *names[] = {"or", "and", "xor", "xnor"};
    for (int logic = 0; logic < 4; logic++) {
        b.p->wbglog = uint8_t(logic);
        SCOPED_TRACE(names[logic]);
        expect(0, 64, [logic](int x) {
            bool a = x >= 10 && x <= 20, c = x >= 15 && x <= 30;
            return logic == 0 ? (a || c) : logic == 1 ? (a && c) : logic == 2 ? (a != c) : (a == c);
        });
    }
    // The window mask only applies where the screen's window register enables it.
    b.p->tmw = 0x00;
    expect(0, 64, [](int) { return false; });
    // BG2's own select nibble and logic bits.
    b.p->w12sel = 0x20;
    b.p->tmw = 0x01;
    expect(0, 64, [](int) { return false; });
}

TEST(snesppu, ColourMath) {
    ppu_box b;
    b.p->cgram[0] = 10;              // backdrop red 10
    b.p->coldata[0] = 20;            // fixed red 20
    auto red = [&]() { return int((b.line(0, 0, 1)[0] >> 16) & 0xFF); };
    auto e = [](int c) { return (c << 3) | (c >> 2); };
    b.p->cgadsub = 0x20 | 0x80 | 0x40;
    EXPECT_EQ(red(), 0);             // (10 - 20) / 2 clamps to 0
    b.p->cgadsub = 0x20 | 0x40;
    EXPECT_EQ(red(), e(15));
    b.p->cgadsub = 0x20;
    b.p->coldata[0] = 20;
    b.p->cgram[0] = 20;
    EXPECT_EQ(red(), e(31));         // 40 clamps to 31
    b.p->cgram[0] = 10;
    // The sub screen as addend; an empty sub screen gives the fixed colour, never halved.
    b.p->cgwsel = 0x02;
    b.p->cgadsub = 0x20 | 0x40;
    EXPECT_EQ(red(), e(30));
    b.p->bgsc[1] = 0x04;
    for (int c = 0; c < 32; c++) b.word(0x400 + c, 3);  // BG2 solid colour index 33
    b.p->cgram[33] = 6;
    b.p->ts = 0x02;
    EXPECT_EQ(red(), e(8));          // (10 + 6) / 2
    b.p->ts = 0x00;
    b.p->cgwsel = 0x00;
    // Sprites of palettes 0-3 take no math; palettes 4-7 do.
    b.p->tm = 0x10;
    b.p->cgadsub = 0x30;
    b.sprite(0, 0, 0, 0, 0x04, 0);   // palette 2: colour 128 + 32 + 1
    b.p->cgram[161] = 3;
    EXPECT_EQ(red(), e(3));
    b.p->sprites[0].attr = 0x0A;     // palette 5: colour 128 + 80 + 1
    b.p->cgram[209] = 3;
    EXPECT_EQ(red(), e(23));
    // Prevent math everywhere.
    b.p->cgwsel = 0x30;
    EXPECT_EQ(red(), e(3));
}

TEST(snesppu, ClipToBlackAndColourWindow) {
    ppu_box b;
    b.p->cgram[0] = 10 | 10 << 5 | 10 << 10;
    b.p->coldata[0] = 4;
    b.p->cgwsel = 0xC0;  // always black
    EXPECT_EQ(b.line(0, 0, 1)[0], 0xFF000000u);
    b.p->cgadsub = 0x20 | 0x40;  // add half: black main, fixed added without halving
    EXPECT_EQ(b.line(0, 0, 1)[0], 0xFF000000u | uint32_t((4 << 3) | 1) << 16);
    // Black outside the colour window (cgwsel 1), window 1 at 10..20.
    b.p->cgadsub = 0;
    b.p->cgwsel = 0x40;
    b.p->wobjsel = 0x20;
    b.p->wh[0] = 10;
    b.p->wh[1] = 20;
    auto v = b.line(0, 0, 32);
    for (int i = 0; i < 32; i++) EXPECT_EQ(v[i], (i >= 10 && i <= 20) ? b.c(0) : 0xFF000000u) << i;
    // Math prevented inside the colour window (cgwsel bits 4-5 = 2).
    b.p->cgwsel = 0x20;
    b.p->cgadsub = 0x20;
    v = b.line(0, 0, 32);
    uint16_t sum = uint16_t(b.p->cgram[0] + 4);
    for (int i = 0; i < 32; i++) EXPECT_EQ(v[i], (i >= 10 && i <= 20) ? b.c(0) : argb(sum)) << i;
}

TEST(snesppu, ObselBaseAndGap) {
    ppu_box b;
    b.p->obsel = 0x1B;  // base 3, gap 3
    snesppu_obsel(b.p.get());
    EXPECT_EQ(b.p->obj_base, 0x6000);
    EXPECT_EQ(b.p->obj_gap, 0x4000);
}

}  // namespace
