// The PPU test programs on the whole machine: their own checks, stored
// picture hashes, timings the programs measure, and the span fast paths
// against the plain per-dot model on the same programs.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "tests/result_block.h"

namespace {

std::string rom(const char* name) { return std::string(QUILL_ROM_DIR "/") + name + ".nes"; }

bool run_program(const char* name, int frames) {
    if (nes_load(rom(name).c_str()) != 0) return false;
    for (int i = 0; i < frames; i++) nes_run_frame();
    return true;
}

unsigned wram16(int a) { return cart.wram[a & 0x1FFF] | cart.wram[(a + 1) & 0x1FFF] << 8; }
uint8_t prg_byte(uint16_t a) { return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF]; }

class PpuPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ppu_plain_dots = 0;
        ppu_no_sprite_limit = 0;
        sys.native = 0;
    }
    void TearDown() override { ppu_plain_dots = 0; }
};

TEST_F(PpuPrograms, SelfCheckingProgramsPass) {
    struct program {
        const char* name;
        int frames;
        const char* text;
    };
    const program programs[] = {
        {"ppu_vram", 5, "vram ok"},     {"ppu_sprite0", 40, "sprite 0 ok"}, {"ppu_vbl", 20, "vbl ok"},
        {"ppu_dma", 5, "dma ok"},       {"ppu_render", 20, "render ok"},    {"ppu_scroll", 40, "scroll ok"},
    };
    for (const program& p : programs) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(run_program(p.name, p.frames));
        EXPECT_TRUE(result_block_passed(cart.wram, p.text));
    }
}

TEST_F(PpuPrograms, PicturesMatchTheirStoredHashes) {
    struct picture {
        const char* name;
        int frames;
        uint64_t hash;
    };
    const picture pictures[] = {
        {"ppu_render", 20, 0xac6e56b33f478da6ull},
        {"ppu_bench", 30, 0xec555f2e98e201b7ull},
        {"ppu_sprite0", 40, 0xc56193e4410f9025ull},
    };
    for (const picture& p : pictures) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(run_program(p.name, p.frames));
        EXPECT_EQ(ppu_picture_hash(), p.hash) << std::hex << ppu_picture_hash();
    }
}

// The background colour at playfield position (wx, y), wx from 0 to 511 over
// the two name tables side by side, by the fetch rules with patterns at $0000.
uint8_t playfield_colour(int wx, int y) {
    int table = (wx >> 8) & 1, col = (wx >> 3) & 31, row = y >> 3;
    const uint8_t* nt = ppu.nt_ram + ppu.nt_map[table];
    unsigned a = nt[row * 32 + col] * 16u + (y & 7);
    int bit = 7 - (wx & 7);
    int lo = mapper.chr_ptr[(a >> 10) & 7][a & 0x3FF] >> bit & 1;
    int hi = mapper.chr_ptr[((a + 8) >> 10) & 7][(a + 8) & 0x3FF] >> bit & 1;
    int b = hi * 2 + lo;
    int shift = (row & 2 ? 4 : 0) + (col & 2 ? 2 : 0);
    int q = nt[0x3C0 + (row >> 2) * 8 + (col >> 2)] >> shift & 3;
    return b ? ppu.palette[4 * q + b] : ppu.palette[0];
}

// The split program's picture against its name tables: the bar above the
// split at scroll 0, the playfield below it moved by the scroll the program
// wrote that frame, across both tables and around. The lines of the split
// itself (sprite 0 and the mid-line write) are left out.
TEST_F(PpuPrograms, ScrolledPlayfieldIsTheNameTablesMovedByTheScroll) {
    ASSERT_EQ(nes_load(rom("ppu_scroll").c_str()), 0);
    int frame = 0;
    std::vector<int> scrolls;
    for (int check : {50, 95, 140, 185, 230}) {
        while (frame < check) {
            nes_run_frame();
            frame++;
        }
        int s = (cart.wram[0x20] | cart.wram[0x21] << 8) & 511;
        scrolls.push_back(s);
        SCOPED_TRACE("frame " + std::to_string(frame) + ", scroll " + std::to_string(s));
        int bad = 0;
        for (int y = 0; y < 240 && bad < 5; y++) {
            if (y >= 25 && y <= 32) continue;
            int sx = y < 25 ? 0 : s;
            for (int x = 0; x < 256 && bad < 5; x++) {
                uint8_t want = playfield_colour((x + sx) & 511, y);
                if (ppu.framebuffer[256 * y + x] != want) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << (int)ppu.framebuffer[256 * y + x]
                                  << ", the name tables give " << (int)want;
                    bad++;
                }
            }
        }
    }
    // The checks saw fine and coarse scroll in both tables and past the end of the second.
    bool fine = false, second = false, wrapped = false;
    for (int s : scrolls) {
        fine |= (s & 7) != 0;
        second |= s >= 256;
        wrapped |= s > 256;
    }
    EXPECT_TRUE(fine && second && wrapped) << scrolls[0] << " " << scrolls.back();
}

TEST_F(PpuPrograms, RenderedPictureFollowsTheNameTableAndSprites) {
    ASSERT_TRUE(run_program("ppu_render", 20));
    // Tile (row + column) AND 15 at row 0, column 1 is tile 1 (solid colour 1)
    // in attribute quadrant 0: palette entry 1.
    EXPECT_EQ(ppu.framebuffer[8 + 4 + 256 * 3], ppu.palette[1]);
    // Column 3: tile 3, solid colour 3, attribute byte $00 of column group 0.
    EXPECT_EQ(ppu.framebuffer[24 + 2 + 256 * 4], ppu.palette[3]);
    // Sprite 1 (Y 31 -> lines 32-39, X 16, tile 9, palette 1) draws its ring.
    bool sprite_colour = false;
    for (int y = 32; y < 40; y++)
        for (int x = 16; x < 24; x++) {
            uint8_t c = ppu.framebuffer[256 * y + x];
            if (c == ppu.palette[0x15] || c == ppu.palette[0x16] || c == ppu.palette[0x17]) sprite_colour = true;
        }
    EXPECT_TRUE(sprite_colour);
    for (int y = 0; y < 240; y++) EXPECT_EQ(ppu.line_mask[y], 0x1E);
}

// The same program twice, through the spans and through the plain dots: the
// snapshot part of the record, the picture, the line captures and the CPU agree.
TEST_F(PpuPrograms, SpansAgreeWithThePlainDotModel) {
    struct run {
        const char* name;
        int frames;
    };
    const run runs[] = {{"ppu_bench", 12}, {"ppu_scroll", 40}, {"ppu_sprite0", 30}, {"ppu_render", 10}, {"ppu_vbl", 8}};
    for (const run& r : runs) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> fast(sizeof(ppu_state)), plain(sizeof(ppu_state));
        cpu_state fast_cpu{};
        for (int mode = 0; mode < 2; mode++) {
            ppu_plain_dots = (uint8_t)mode;
            ASSERT_TRUE(nes_load(rom(r.name).c_str()) == 0);
            for (int f = 0; f < r.frames; f++) {
                nes_run_frame();
                // Mid-frame too: stop at an odd instruction in the picture.
                for (int i = 0; i < 777 + 13 * f; i++) cpu_step();
            }
            memcpy(mode ? plain.data() : fast.data(), &ppu, sizeof(ppu_state));
            if (!mode) fast_cpu = cpu;
        }
        size_t first = 0;
        while (first < fast.size() && fast[first] == plain[first]) first++;
        EXPECT_EQ(first, fast.size()) << "first difference at record offset " << first << ": "
                                      << (int)fast[first] << " against " << (int)plain[first];
        EXPECT_EQ(fast_cpu.cycles, cpu.cycles);
        EXPECT_EQ(fast_cpu.pc, cpu.pc);
    }
}

TEST_F(PpuPrograms, NmiEntersTheHandlerEarlyInLine241) {
    ASSERT_EQ(nes_load(rom("ppu_render").c_str()), 0);
    uint16_t handler = (uint16_t)(prg_byte(0xFFFA) | prg_byte(0xFFFB) << 8);
    int seen = 0;
    for (long i = 0; i < 400000 && seen < 5; i++) {
        if (cpu.pending) cpu_take_interrupt();
        if (cpu.pc == handler) {
            seen++;
            EXPECT_EQ(ppu.scanline, 241);
            // Flag at dot 1; at most two instructions and the 7-cycle entry later.
            EXPECT_GE(ppu.dot, 1 + 21);
            EXPECT_LE(ppu.dot, 1 + 3 * (7 + 7 + 7));
        }
        cpu_step();
    }
    EXPECT_EQ(seen, 5);
}

TEST_F(PpuPrograms, MeasuredFramePeriodAndSpriteZeroLine) {
    ASSERT_TRUE(run_program("ppu_vbl", 20));
    // 29780.67 cycles a frame over a 16-cycle loop, less the handler's share.
    unsigned period = wram16(0x6100);
    EXPECT_GE(period, 1850u);
    EXPECT_LE(period, 1862u);
    ASSERT_TRUE(run_program("ppu_sprite0", 40));
    // From line 261 dot 1 to the hit at line 80, dot 101: 27722 dots, 12-cycle loops.
    unsigned loops = wram16(0x6100);
    EXPECT_GE(loops, 765u);
    EXPECT_LE(loops, 775u);
}

TEST_F(PpuPrograms, OamDmaStallsToTheNextEvenCyclePlus513) {
    ASSERT_EQ(nes_load(rom("ppu_dma").c_str()), 0);
    int stalls[2] = {0, 0};
    int dmas = 0;
    for (long i = 0; i < 200000 && dmas < 6; i++) {
        if (cpu.pending) cpu_take_interrupt();
        uint16_t pc = cpu.pc;
        bool sta_dma = prg_byte(pc) == 0x8D && prg_byte((uint16_t)(pc + 1)) == 0x14 && prg_byte((uint16_t)(pc + 2)) == 0x40;
        uint64_t before = cpu.cycles;
        cpu_step();
        if (!sta_dma) continue;
        dmas++;
        uint64_t after_write = before + 4;
        uint64_t stall = cpu.cycles - after_write;
        EXPECT_EQ(stall, (after_write & 1) ? 514u : 513u);
        stalls[after_write & 1]++;
    }
    EXPECT_EQ(dmas, 6);
    EXPECT_GT(stalls[0], 0);
    EXPECT_GT(stalls[1], 0);
}

}  // namespace
