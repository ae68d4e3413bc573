// The PPU driven through its registers and ppu_run_to alone, dot-exact cases.
// Every case runs twice: through the span fast paths and through the plain
// per-dot model.
#include <gtest/gtest.h>
#include <utility>
#include <cstring>
#include <vector>
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "dumps/cart_load.h"

namespace {

constexpr int line_dots = 341;

// Tiles of the PPU test programs' pattern table: 1 solid colour 1, 3 solid colour 3.
constexpr uint8_t tile_solid1 = 1, tile_solid3 = 3, tile_blank = 0;

void run_dots(uint64_t n) {
    ppu_run_to(ppu.dot_clock + n);
    // Register accesses catch up to 3 x cycles: keep that at or behind the PPU.
    cpu.cycles = ppu.dot_clock / 3;
}

// Runs until the next dot to run is (line, dot).
void run_until(int line, int dot) {
    for (int guard = 0; guard < 4 * 262 * line_dots; guard++) {
        if (ppu.scanline == line && ppu.dot == dot) return;
        long cur = (long)ppu.scanline * line_dots + ppu.dot, want = (long)line * line_dots + dot;
        long d = want - cur;
        if (d < 0) d += 262L * line_dots;
        run_dots(d > 8 ? (uint64_t)(d - 4) : 1);
    }
    FAIL() << "never reached line " << line << " dot " << dot;
}

void next_frame_at(int line, int dot) {
    uint64_t f = ppu.frame;
    while (ppu.frame == f) run_dots(1000);
    run_until(line, dot);
}

void set_vaddr(uint16_t a) {
    ppu_reg_read(2);
    ppu_reg_write(6, (uint8_t)(a >> 8));
    ppu_reg_write(6, (uint8_t)a);
}

uint8_t read_data() { return ppu_reg_read(7); }

class Ppu : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ppu_plain_dots = GetParam();
        ppu_no_sprite_limit = 0;
        ASSERT_EQ(nes_load(QUILL_ROM_DIR "/ppu_render.nes"), 0);
        cpu.nmi = 0;
        cpu.nmi_line = 0;
        cpu.cycles = ppu.dot_clock / 3;
    }
    void TearDown() override {
        ppu_plain_dots = 0;
        ppu_no_sprite_limit = 0;
    }

    // Background of one tile everywhere, attributes 0, palettes set apart.
    static void fill_background(uint8_t tile) {
        for (int base = 0; base < 4096; base += 1024) {
            memset(ppu.nt_ram + base, tile, 0x3C0);
            memset(ppu.nt_ram + base + 0x3C0, 0, 64);
        }
        static const uint8_t pal[32] = {0x0F, 0x01, 0x02, 0x03, 0x0F, 0x05, 0x06, 0x07,
                                        0x0F, 0x09, 0x0A, 0x0B, 0x0F, 0x0C, 0x1C, 0x2C,
                                        0x0F, 0x21, 0x22, 0x23, 0x0F, 0x25, 0x26, 0x27,
                                        0x0F, 0x29, 0x2A, 0x2B, 0x0F, 0x2C, 0x2D, 0x2E};
        memcpy(ppu.palette, pal, 32);
    }
    static void hide_sprites() { memset(ppu.oam, 0xFF, sizeof ppu.oam); }
    static void sprite(int n, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
        ppu.oam[4 * n] = y;
        ppu.oam[4 * n + 1] = tile;
        ppu.oam[4 * n + 2] = attr;
        ppu.oam[4 * n + 3] = x;
    }
    static uint8_t pixel(int x, int y) { return ppu.framebuffer[256 * y + x]; }
};

INSTANTIATE_TEST_SUITE_P(Paths, Ppu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "plain_dots" : "spans"; });

TEST_P(Ppu, FrameIs89342DotsAndOddRenderedFramesOneLess) {
    for (int render = 0; render < 2; render++) {
        ppu_reg_write(1, render ? 0x18 : 0x00);
        uint64_t f = ppu.frame;
        while (ppu.frame == f) run_dots(1);
        uint64_t start = ppu.dot_clock;
        uint8_t odd = ppu.odd;
        for (int i = 0; i < 4; i++) {
            f = ppu.frame;
            while (ppu.frame == f) run_dots(1);
            uint64_t len = ppu.dot_clock - start;
            start = ppu.dot_clock;
            uint64_t want = (render && odd) ? 89341 : 89342;
            EXPECT_EQ(len, want) << "render " << render << " frame " << i;
            odd ^= 1;
            EXPECT_EQ(ppu.odd, odd);
        }
    }
}

TEST_P(Ppu, StatusReadRacesWithTheVerticalBlankFlag) {
    struct race {
        int dot;           // next dot to run when $2002 is read
        bool flag_seen;    // bit 7 of the read
        bool nmi_after;    // NMI latched once vertical blank is under way
    };
    const race cases[] = {
        {0, false, true},  // two dots early: the flag comes normally
        {1, false, false}, // the flag would come with the next dot: suppressed
        {2, true, false},  // set one dot ago: seen, NMI cancelled
        {3, true, false},  // two dots ago: likewise
        {4, true, true},   // three dots ago: NMI stands
    };
    for (const race& c : cases) {
        SCOPED_TRACE(c.dot);
        next_frame_at(241, 0);
        ppu_reg_write(0, 0x80);
        cpu.nmi = 0;
        run_until(241, c.dot);
        uint8_t s = ppu_reg_read(2);
        EXPECT_EQ((s & 0x80) != 0, c.flag_seen);
        run_until(250, 0);
        EXPECT_EQ(cpu.nmi != 0, c.nmi_after);
        if (c.dot == 1) {
            EXPECT_EQ(ppu.status & 0x80, 0);
        }
        ppu_reg_write(0, 0x00);
    }
}

TEST_P(Ppu, NmiEnableDuringVerticalBlankLatchesOnRisingEdgeOnly) {
    next_frame_at(245, 0);
    ASSERT_NE(ppu.status & 0x80, 0);
    cpu.nmi = 0;
    ppu_reg_write(0, 0x80);
    EXPECT_EQ(cpu.nmi, 1);
    EXPECT_EQ(cpu.nmi_cycle, ppu.dot_clock / 3);
    cpu.nmi = 0;
    ppu_reg_write(0, 0x80); // line already high
    EXPECT_EQ(cpu.nmi, 0);
    ppu_reg_write(0, 0x00);
    ppu_reg_write(0, 0x80); // a new edge
    EXPECT_EQ(cpu.nmi, 1);
    cpu.nmi = 0;
    ppu_reg_write(0, 0x00);
    ppu_reg_read(2); // flag cleared: enabling raises nothing
    ppu_reg_write(0, 0x80);
    EXPECT_EQ(cpu.nmi, 0);
}

TEST_P(Ppu, VerticalBlankNmiAtLine241Dot1AndFlagsClearedOnPreRender) {
    ppu_reg_write(0, 0x80);
    next_frame_at(241, 1);
    cpu.nmi = 0;
    EXPECT_EQ(ppu.status & 0x80, 0);
    uint64_t clock = ppu.dot_clock;
    run_dots(1);
    EXPECT_NE(ppu.status & 0x80, 0);
    EXPECT_EQ(cpu.nmi, 1);
    EXPECT_EQ(cpu.nmi_cycle, clock / 3);
    ppu.status |= 0x60;
    run_until(261, 1);
    EXPECT_EQ(ppu.status & 0xE0, 0xE0);
    run_dots(1);
    EXPECT_EQ(ppu.status & 0xE0, 0);
    EXPECT_EQ(cpu.nmi_line, 0);
}

TEST_P(Ppu, FrameDoneAtLine240Dot0) {
    run_until(239, 340);
    ppu.frame_done = 0;
    run_dots(1);
    EXPECT_EQ(ppu.frame_done, 0);
    run_dots(1);
    EXPECT_EQ(ppu.frame_done, 1);
}

TEST_P(Ppu, SpriteZeroHitAtItsEdgesAndUnderTheLeftClip) {
    struct hit_case {
        uint8_t x;
        uint8_t mask;
        bool hit;
    };
    const hit_case cases[] = {
        {255, 0x1E, false}, // only x = 255 overlaps: never a hit
        {254, 0x1E, true},  // x = 254 counts
        {0, 0x1E, true},    // left 8 pixels shown
        {0, 0x1C, false},   // background hidden on the left
        {0, 0x1A, false},   // sprites hidden on the left
    };
    for (const hit_case& c : cases) {
        SCOPED_TRACE(c.x);
        fill_background(tile_solid1);
        hide_sprites();
        sprite(0, 100, tile_solid3, 0, c.x);
        ppu_reg_write(1, c.mask);
        next_frame_at(240, 0);
        next_frame_at(240, 0);
        EXPECT_EQ((ppu.status & 0x40) != 0, c.hit);
    }
}

TEST_P(Ppu, NoHitWithoutOpaqueBackgroundAndHitClearedOnPreRender) {
    fill_background(tile_blank);
    hide_sprites();
    sprite(0, 100, tile_solid3, 0, 50);
    ppu_reg_write(1, 0x1E);
    next_frame_at(240, 0);
    next_frame_at(240, 0);
    EXPECT_EQ(ppu.status & 0x40, 0);
    EXPECT_EQ(pixel(50, 101), ppu.palette[0x13]);
}

TEST_P(Ppu, NinthSpriteDroppedWithOverflowUnlessTheLimitIsOff) {
    for (int limit_off = 0; limit_off < 2; limit_off++) {
        for (int count = 8; count <= 9; count++) {
            SCOPED_TRACE(count);
            ppu_no_sprite_limit = (uint8_t)limit_off;
            fill_background(tile_blank);
            hide_sprites();
            for (int i = 0; i < count; i++) sprite(i, 100, tile_solid3, (uint8_t)(i & 3), (uint8_t)(i * 16));
            ppu_reg_write(1, 0x1E);
            next_frame_at(240, 0);
            next_frame_at(240, 0);
            EXPECT_EQ((ppu.status & 0x20) != 0, count == 9);
            for (int i = 0; i < count; i++) {
                bool shown = i < 8 || limit_off;
                uint8_t want = shown ? ppu.palette[0x10 + 4 * (i & 3) + 3] : ppu.palette[0];
                EXPECT_EQ(pixel(i * 16 + 3, 104), want) << "sprite " << i;
            }
        }
    }
}

TEST_P(Ppu, SpritesParkedAtTheBottomNeverWrapOntoTheTopLines) {
    fill_background(tile_solid1);
    hide_sprites();
    // Y $F8-$FF: with an 8-bit "line - Y" these would land on lines 0-7.
    for (int i = 0; i < 9; i++) sprite(i, (uint8_t)(0xFF - i), tile_solid3, 0, 8);
    for (int tall = 0; tall < 2; tall++) {
        ppu_reg_write(0, tall ? 0x20 : 0x00);
        ppu_reg_write(1, 0x1E);
        next_frame_at(240, 0);
        next_frame_at(240, 0);
        EXPECT_EQ(ppu.status & 0x60, 0);
        for (int y = 0; y < 16; y++) EXPECT_EQ(pixel(10, y), ppu.palette[1]) << "line " << y;
    }
}

TEST_P(Ppu, LineZeroShowsNoSpritesAndLineOneDoes) {
    fill_background(tile_blank);
    hide_sprites();
    sprite(0, 0, tile_solid3, 0, 40);
    ppu_reg_write(1, 0x1E);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(41, 0), ppu.palette[0]);
    EXPECT_EQ(pixel(41, 1), ppu.palette[0x13]);
    EXPECT_EQ(pixel(41, 8), ppu.palette[0x13]);
    EXPECT_EQ(pixel(41, 9), ppu.palette[0]);
}

TEST_P(Ppu, SpritePriorityFlipAndTallSprites) {
    fill_background(tile_solid1);
    hide_sprites();
    sprite(0, 60, tile_solid3, 0x20, 30);       // behind an opaque background
    sprite(1, 60, tile_solid3, 0x01, 100);      // in front
    sprite(2, 60, 6, 0x40, 150);                // one-pixel column, flipped to the right
    ppu_reg_write(1, 0x1E);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(31, 62), ppu.palette[1]);
    EXPECT_EQ(pixel(101, 62), ppu.palette[0x17]);
    EXPECT_EQ(pixel(150, 62), ppu.palette[1]);
    EXPECT_EQ(pixel(157, 62), ppu.palette[0x11]);
    // 8x16: tile 2 uses tiles 2 and 3 of the $0000 table.
    hide_sprites();
    sprite(0, 60, 2, 0, 30);
    ppu_reg_write(0, 0x20);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(31, 62), ppu.palette[0x12]);
    EXPECT_EQ(pixel(31, 70), ppu.palette[0x13]);
    EXPECT_EQ(pixel(31, 77), ppu.palette[1]) << "below the sprite";
}

TEST_P(Ppu, RenderingOffShowsThePaletteEntryUnderV) {
    fill_background(tile_solid1);
    ppu.palette[5] = 0x2A;
    ppu_reg_write(1, 0x00);
    set_vaddr(0x3F05);
    next_frame_at(240, 0);
    for (int y = 0; y < 240; y += 37)
        for (int x = 0; x < 256; x += 51) EXPECT_EQ(pixel(x, y), 0x2A);
    set_vaddr(0x2000);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(100, 100), 0x0F);
}

TEST_P(Ppu, GreyscaleAndEmphasisPerLine) {
    fill_background(tile_solid3);
    hide_sprites();
    ppu.palette[3] = 0x27;
    ppu_reg_write(1, 0xE0 | 0x1F);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(100, 100), 0x20);
    EXPECT_EQ(ppu.line_mask[100], 0xFF);
    ppu_reg_write(1, 0x1E);
    next_frame_at(240, 0);
    EXPECT_EQ(pixel(100, 100), 0x27);
    EXPECT_EQ(ppu.line_mask[0], 0x1E);
}

TEST_P(Ppu, PaletteMirrorsAndSixBitValues) {
    set_vaddr(0x3F10);
    ppu_reg_write(7, 0x2A);
    set_vaddr(0x3F00);
    EXPECT_EQ(read_data(), 0x2A);
    set_vaddr(0x3F10);
    ppu_reg_write(7, 0xFF);
    EXPECT_EQ(ppu.palette[0], 0x3F);
    set_vaddr(0x3F14);
    ppu_reg_write(7, 0x11);
    EXPECT_EQ(ppu.palette[4], 0x11);
    set_vaddr(0x3F11);
    ppu_reg_write(7, 0x12);
    EXPECT_EQ(ppu.palette[0x11], 0x12);
    EXPECT_EQ(ppu.palette[1], 0x00);
    set_vaddr(0x3F25); // $3F20-$3FFF mirror the 32 entries
    ppu_reg_write(7, 0x15);
    EXPECT_EQ(ppu.palette[5], 0x15);
    ppu_reg_write(1, 0x01); // greyscale reads
    set_vaddr(0x3F05);
    EXPECT_EQ(read_data(), 0x10);
}

TEST_P(Ppu, DataReadsAreBufferedBelowThePalette) {
    set_vaddr(0x2005);
    ppu_reg_write(7, 0x11);
    ppu_reg_write(7, 0x22);
    ppu_reg_write(7, 0x33);
    set_vaddr(0x2F05);
    ppu_reg_write(7, 0x5A);
    set_vaddr(0x2005);
    read_data(); // stale buffer
    EXPECT_EQ(read_data(), 0x11);
    EXPECT_EQ(read_data(), 0x22);
    // A palette read answers at once and loads the name-table byte underneath.
    ppu.palette[5] = 0x07;
    set_vaddr(0x3F05);
    EXPECT_EQ(read_data(), 0x07);
    EXPECT_EQ(ppu.read_buffer, 0x5A);
    set_vaddr(0x2006);
    EXPECT_EQ(read_data(), 0x5A);
    // Pattern reads come through the board's window.
    set_vaddr(0x0010);
    read_data();
    EXPECT_EQ(read_data(), 0xFF); // tile 1, low plane
    // Increment 32.
    ppu_reg_write(0, 0x04);
    set_vaddr(0x2100);
    ppu_reg_write(7, 0x44);
    ppu_reg_write(7, 0x55);
    ppu_reg_write(0, 0x00);
    set_vaddr(0x2120);
    read_data();
    EXPECT_EQ(read_data(), 0x55);
    EXPECT_EQ(ppu.v, 0x2122);
}

TEST_P(Ppu, ScrollRegistersAndTheToggle) {
    ppu_reg_read(2);
    ppu_reg_write(0, 0x02);
    ppu_reg_write(5, 13);  // coarse X 1, fine X 5
    ppu_reg_write(5, 37);  // coarse Y 4, fine Y 5
    EXPECT_EQ(ppu.t, (5 << 12) | (2 << 10) | (4 << 5) | 1);
    EXPECT_EQ(ppu.fine_x, 5);
    EXPECT_EQ(ppu.w, 0);
    // $2002 resets the toggle between the two $2006 writes.
    ppu_reg_write(6, 0x21);
    ppu_reg_read(2);
    ppu_reg_write(6, 0x23);
    ppu_reg_write(6, 0x45);
    EXPECT_EQ(ppu.v, 0x2345);
    ppu_reg_write(6, 0xFF); // bits 14-15 cleared
    ppu_reg_write(6, 0x00);
    EXPECT_EQ(ppu.v, 0x3F00);
}

TEST_P(Ppu, ScrollCaptureOfEveryLine) {
    fill_background(tile_solid1);
    ppu_reg_write(1, 0x18);
    next_frame_at(250, 0);
    ppu_reg_read(2);
    ppu_reg_write(0, 0x01);
    ppu_reg_write(5, 13);
    ppu_reg_write(5, 37);
    uint16_t t = ppu.t;
    run_until(261, 321);
    uint16_t v320 = ppu.v;
    EXPECT_EQ(v320, t);
    next_frame_at(240, 0);
    EXPECT_EQ(ppu.line_v[0], v320);
    EXPECT_EQ(ppu.line_fine_x[0], 5);
    EXPECT_EQ(ppu.line_ctrl[0], 0x01);
    EXPECT_EQ(ppu.line0_t, t);
    EXPECT_EQ(ppu.line0_fine_x, 5);
    EXPECT_EQ(ppu.line0_ctrl, 0x01);
    // Each line one fine Y further down, the same coarse X after the copy.
    EXPECT_EQ(ppu.line_v[1], (uint16_t)(t + 0x1000));
    EXPECT_EQ(ppu.line_v[3], (uint16_t)((t & 0x0FFF) | 0x0000) + 0x20);
}

// A line's scroll read back from the capture is the scroll the program wrote with the name
// table's 256 across and 240 down; line 100 is 100 lines further down, from the bottom of
// the upper tables into the lower ones and from the lower ones back to the top.
TEST_P(Ppu, LineScrollIsTheScrollWrittenWithItsNameTable) {
    fill_background(tile_solid1);
    ppu_reg_write(PPUMASK, PPUMASK_RENDER);
    struct Row {
        uint8_t table, x, y;
        int want_x, want_y, want_y100;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 100},
        {1, 13, 37, 269, 37, 137},
        {1, 255, 239, 511, 239, 339},
        {2, 200, 200, 200, 440, 60},
        {3, 248, 7, 504, 247, 347},
    };
    for (const Row& r : rows) {
        next_frame_at(250, 0);
        ppu_reg_read(PPUSTATUS);
        ppu_reg_write(PPUCTRL, r.table);
        ppu_reg_write(PPUSCROLL, r.x);
        ppu_reg_write(PPUSCROLL, r.y);
        next_frame_at(240, 0);
        SCOPED_TRACE(testing::Message() << "table " << (int)r.table << ", x " << (int)r.x << ", y " << (int)r.y);
        EXPECT_EQ(ppu_line_scroll_x(0), r.want_x);
        EXPECT_EQ(ppu_line_scroll_y(0), r.want_y);
        EXPECT_EQ(ppu_line_scroll_x(100), r.want_x);
        EXPECT_EQ(ppu_line_scroll_y(100), r.want_y100);
    }
}

TEST_P(Ppu, DataAccessDuringRenderingBumpsBothCounters) {
    fill_background(tile_solid1);
    ppu_reg_write(1, 0x18);
    next_frame_at(100, 300);
    uint16_t v = ppu.v;
    read_data();
    uint16_t want = v;
    want = (want & 0x1F) == 31 ? (uint16_t)((want & ~0x1F) ^ 0x400) : (uint16_t)(want + 1);
    want = (want & 0x7000) != 0x7000 ? (uint16_t)(want + 0x1000) : want;
    EXPECT_EQ(ppu.v, want);
}

TEST_P(Ppu, OamPortReadsMaskAttributeBytes) {
    ppu_reg_write(3, 0xFE);
    ppu_reg_write(4, 0xFF);
    ppu_reg_write(4, 0xFF);
    ppu_reg_write(4, 0xFF); // wraps to 0
    EXPECT_EQ(ppu.oam_addr, 1);
    EXPECT_EQ(ppu.oam[0], 0xFF);
    ppu_reg_write(3, 0xFE);
    EXPECT_EQ(ppu_reg_read(4), 0xE3);
    EXPECT_EQ(ppu.oam_addr, 0xFE);
    ppu_reg_write(3, 0xFF);
    EXPECT_EQ(ppu_reg_read(4), 0xFF);
}

TEST_P(Ppu, ResetKeepsTheClocksAndClearsTheRest) {
    run_dots(123457);
    ppu_reg_write(1, 0x18);
    ppu.palette[3] = 9;
    uint64_t clock = ppu.dot_clock, frame = ppu.frame;
    int line = ppu.scanline, dot = ppu.dot;
    ppu_reset();
    EXPECT_EQ(ppu.dot_clock, clock);
    EXPECT_EQ(ppu.frame, frame);
    EXPECT_EQ(ppu.scanline, line);
    EXPECT_EQ(ppu.dot, dot);
    EXPECT_EQ(ppu.mask, 0);
    EXPECT_EQ(ppu.palette[3], 0);
}

TEST_P(Ppu, OamDmaCopiesFromTheOamAddressAndStallsToAnEvenCycle) {
    for (int j = 0; j < 256; j++) ram[0x300 + j] = (uint8_t)(j ^ 0xA5);
    ppu_reg_write(3, 0x10);
    for (uint64_t start : {1000ull, 1001ull}) {
        cpu.cycles = start;
        ppu_oam_dma(0x03);
        EXPECT_EQ(cpu.cycles, start + (start & 1 ? 514 : 513));
    }
    EXPECT_EQ(ppu.oam[0x10], 0xA5);
    EXPECT_EQ(ppu.oam[0x0F], (uint8_t)(0xFF ^ 0xA5));
    EXPECT_EQ(ppu.oam_addr, 0x10);
}

// FNV-1a 64 written out from its definition: XOR the byte, then multiply.
uint64_t fnv1a_reference(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// FNV-1, the other order (multiply, then XOR): on all-zero bytes the two agree.
uint64_t fnv1_reference(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h * 0x100000001b3ull) ^ p[i];
    return h;
}

// A write made while the PPU stands behind the CPU's clock takes effect at
// its own dot, 3 x cycles, whether the PPU is brought up to it first or keeps
// it for its next run; a snapshot taken meanwhile holds it, and a snapshot
// loaded in its place leaves nothing of it behind.
TEST_P(Ppu, WriteAheadOfThePpuTakesEffectAtItsDot) {
    fill_background(tile_solid1);
    hide_sprites();
    ppu_reg_write(1, 0x0A);  // background, left column included
    next_frame_at(100, 50);
    apu_run_to(cpu.cycles);  // a snapshot wants the APU at the CPU's clock too
    std::vector<uint8_t> before(nes_state_bytes), with(nes_state_bytes);
    ASSERT_EQ(nes_state_save(before.data(), before.size()), 0);
    auto write_ahead = [](uint8_t mask) {
        cpu.cycles = (ppu.dot_clock + 100) / 3;
        const int x = 50 + (int)(3 * cpu.cycles - ppu.dot_clock) - 1;  // the pixel of the write's dot
        ppu_reg_write(1, mask);
        return x;
    };
    int x = write_ahead(0x00);  // rendering off: the backdrop from the write's dot on
    run_until(101, 0);
    EXPECT_EQ(pixel(x - 1, 100), ppu.palette[1]);
    EXPECT_EQ(pixel(x, 100), ppu.palette[0]);
    EXPECT_EQ(pixel(255, 100), ppu.palette[0]);

    // Taken with the write pending: the image holds it.
    ASSERT_EQ(nes_state_load(before.data(), before.size()), 0);
    write_ahead(0x1E);
    ASSERT_EQ(nes_state_save(with.data(), with.size()), 0);
    ppu_reg_write(1, 0x0A);
    ASSERT_EQ(nes_state_load(with.data(), with.size()), 0);
    EXPECT_EQ(ppu.mask, 0x1E);

    // Loaded over a pending write: the line goes on as the image has it.
    ASSERT_EQ(nes_state_load(before.data(), before.size()), 0);
    x = write_ahead(0x00);
    ASSERT_EQ(nes_state_load(before.data(), before.size()), 0);
    run_until(101, 0);
    EXPECT_EQ(pixel(x, 100), ppu.palette[1]);
    EXPECT_EQ(pixel(255, 100), ppu.palette[1]);
}

// A PPUSTATUS read behind register writes the PPU keeps for their dots finds
// the flags those writes bring about before it, and the last byte written in
// its low five bits: rendering switched on over sprite 0, OAM written to put
// sprite 0 on the picture or a ninth sprite on a line, the sprite height
// raised so that nine sprites meet on a line; and the read clears the toggle
// after the writes before it.
TEST_P(Ppu, StatusReadBehindKeptWritesSeesTheFlagsTheyBringAbout) {
    struct write {
        int reg;
        uint8_t value;
    };
    struct kept_case {
        const char* what;
        uint8_t mask;                // PPUMASK before the writes
        int sprite0_y, ninth_y;      // sprite 0's Y, sprite 9's (sprites 1-8 at Y 100 when ninth_y != 0)
        std::vector<write> writes;
        uint8_t read;                // what the read at line 110 returns
    };
    const kept_case cases[] = {
        {"rendering on", 0x00, 100, 0, {{1, 0x1E}}, 0x40 | 0x1E},
        {"sprite 0 written into OAM", 0x1E, 0xFF, 0, {{3, 0}, {4, 100}, {4, tile_solid3}, {4, 0}, {4, 50}}, 0x40 | (50 & 0x1F)},
        {"a ninth sprite written into OAM", 0x1E, 0xFF, 0xFF, {{3, 36}, {4, 100}}, 0x20 | (100 & 0x1F)},
        {"8x16 sprites", 0x1E, 0xFF, 92, {{0, 0x20}}, 0x20},
        {"nothing brought about", 0x1E, 0xFF, 92, {{1, 0x1E}, {5, 0x0B}}, 0x0B},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_background(tile_solid1);
        hide_sprites();
        sprite(0, (uint8_t)c.sprite0_y, tile_solid3, 0, 50);
        if (c.ninth_y) {
            for (int i = 1; i <= 8; i++) sprite(i, 100, tile_solid3, 0, (uint8_t)(20 * i));
            sprite(9, (uint8_t)c.ninth_y, tile_solid3, 0, 200);
        }
        ppu_reg_write(0, 0x00);
        ppu_reg_write(1, c.mask);
        next_frame_at(90, 0);
        ppu_reg_read(2);  // the toggle cleared
        const uint64_t start = ppu.dot_clock;
        for (size_t i = 0; i < c.writes.size(); i++) {
            cpu.cycles = (start + 30 + 6 * i) / 3;  // ahead of the PPU
            ppu_reg_write(c.writes[i].reg, c.writes[i].value);
        }
        cpu.cycles = (start + 20 * line_dots) / 3;
        EXPECT_EQ(ppu_reg_read(2), c.read);
        ppu_run_kept();
        EXPECT_EQ(ppu.w, 0);  // the read cleared the toggle after the writes
    }
}

TEST(PpuHash, PictureHashIsFnv1a64OverEveryColourIndex) {
    // The reference itself against the published FNV-1a 64 values.
    EXPECT_EQ(fnv1a_reference((const uint8_t*)"", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a_reference((const uint8_t*)"a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a_reference((const uint8_t*)"foobar", 6), 0x85944171f73967e8ull);
    // Every colour index 0-63 on every line, shifted from line to line.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) ppu.framebuffer[256 * y + x] = (uint8_t)((x + 5 * y) & 63);
    const size_t n = sizeof ppu.framebuffer;
    uint64_t want = fnv1a_reference(ppu.framebuffer, n);
    ASSERT_NE(want, fnv1_reference(ppu.framebuffer, n));
    EXPECT_EQ(ppu_picture_hash(), want);
    // Every pixel counts, in its place: two neighbours swapped is another picture.
    std::swap(ppu.framebuffer[1000], ppu.framebuffer[1001]);
    EXPECT_NE(ppu_picture_hash(), want);
    EXPECT_EQ(ppu_picture_hash(), fnv1a_reference(ppu.framebuffer, n));
    memset(ppu.framebuffer, 0, n);
}

}  // namespace

namespace {

// The board sees the PPU's bus: with the background at $0000 and sprites at
// $1000, the MMC3 counter is clocked once per rendered line, at the first
// sprite pattern fetch (dot 262).
class PpuA12 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ppu_plain_dots = GetParam();
        ASSERT_EQ(nes_load(QUILL_ROM_DIR "/ppu_mmc3.nes"), 0);
        cpu.cycles = ppu.dot_clock / 3;
    }
    void TearDown() override { ppu_plain_dots = 0; }
};

INSTANTIATE_TEST_SUITE_P(Paths, PpuA12, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "plain_dots" : "spans"; });

TEST_P(PpuA12, CounterClockedOncePerLineAtTheSpriteFetches) {
    ppu_reg_write(0, 0x08);
    ppu_reg_write(1, 0x18);
    next_frame_at(250, 0);
    mapper_write_rom(0xC000, 100);
    mapper_write_rom(0xC001, 0);
    mapper_write_rom(0xE001, 0);
    cpu.irq = 0;
    // Reloaded on the pre-render line, then 100 lines down to 0: line 99.
    run_until(99, 262);
    EXPECT_EQ(cpu.irq & 1, 0);
    EXPECT_EQ(mapper.irq_counter, 1);
    uint64_t clock = ppu.dot_clock;
    run_dots(1);
    EXPECT_EQ(cpu.irq & 1, 1);
    EXPECT_EQ(cpu.irq_cycle, clock / 3);
    // With rendering off the bus is quiet and the counter stands.
    mapper_write_rom(0xE000, 0);
    ppu_reg_write(1, 0x00);
    uint8_t counter = mapper.irq_counter;
    next_frame_at(100, 0);
    EXPECT_EQ(mapper.irq_counter, counter);
}

}  // namespace
