// The MMC3 counter driven by the PPU's own pattern fetches: with background patterns at
// $0000 and sprite patterns at $1000 it is clocked once per rendered line.
#include "cart_fixtures.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"

namespace {

// Runs the PPU dot by dot until the mapper raises its IRQ; the line and dot where it did.
bool run_to_irq(uint64_t max_dots, int* line, int* dot) {
    for (uint64_t i = 0; i < max_dots; i++) {
        ppu_run_to(ppu.dot_clock + 1);
        if (cpu.irq & 1) {
            *line = ppu.scanline;
            *dot = ppu.dot;
            return true;
        }
    }
    return false;
}

// An MMC3 cartridge whose program is a JMP to itself at $E000.
void load_mmc3_cart(const temp_dir& dir) {
    bytes rom = make_ines(2, 1, 0x40, 0x00);  // mapper 4, horizontal
    // Reset vector at $FFFC in the last bank: JMP to itself at $E000.
    size_t last = 16 + 32768 - 8192;
    rom[last + 0] = 0x4C;
    rom[last + 1] = 0x00;
    rom[last + 2] = 0xE0;
    rom[16 + 32768 - 4] = 0x00;
    rom[16 + 32768 - 3] = 0xE0;
    write_file(dir / "mmc3.nes", rom);
    ASSERT_EQ(nes_load((dir / "mmc3.nes").c_str()), 0);
    ASSERT_EQ(cart.mapper, 4);
}

} // namespace

TEST(Mmc3WithPpu, CounterClockedOncePerRenderedLine) {
    temp_dir dir;
    load_mmc3_cart(dir);

    // Reach the vertical blank of the first frame, then turn rendering on.
    while (!(ppu.scanline == 241 && ppu.dot > 10)) ppu_run_to(ppu.dot_clock + 1);
    ppu_reg_write(0, 0x08);  // sprite patterns at $1000, background at $0000
    ppu_reg_write(1, 0x18);
    for (int latch : {20, 100, 1}) {
        // From the next vertical blank, so the count starts at the pre-render line.
        while (ppu.scanline != 241) ppu_run_to(ppu.dot_clock + 1);
        mapper_write_rom(0xC000, (uint8_t)latch);
        mapper_write_rom(0xC001, 0);
        mapper_write_rom(0xE000, 0);
        mapper_write_rom(0xE001, 0);
        int line = -1, dot = -1;
        ASSERT_TRUE(run_to_irq(400000, &line, &dot)) << latch;
        // Reloaded on the pre-render line, then one step per visible line: the IRQ comes
        // at the sprite fetches of line latch - 1.
        EXPECT_EQ(line, latch - 1) << latch;
        EXPECT_GE(dot, 257) << latch;
        EXPECT_LE(dot, 330) << latch;
        EXPECT_EQ(cpu.irq_cycle, (ppu.dot_clock - 1) / 3) << latch;
        mapper_write_rom(0xE000, 0);
        EXPECT_EQ(cpu.irq & 1, 0);
    }
    // Rendering off: no fetches, no clocks.
    ppu_reg_write(1, 0x00);
    mapper_write_rom(0xC000, 1);
    mapper_write_rom(0xC001, 0);
    mapper_write_rom(0xE001, 0);
    int line, dot;
    EXPECT_FALSE(run_to_irq(2 * 89342, &line, &dot));
}

// The dot the PPU announces for the board's IRQ is the dot of the fetch that
// raises it, asked again after a change made between two askings with the
// PPU standing still: the latch rewritten, a reload requested, 8x16 sprites'
// tiles moved to the other pattern table, the background and sprite tables
// swapped. Each change moves the IRQ.
TEST(Mmc3WithPpu, AnnouncedIrqDotFollowsAChangeBetweenTwoAskings) {
    struct change_case {
        const char* what;
        uint8_t ctrl;                // PPUCTRL before the change
        uint8_t latch, counter;
        bool tall_even;              // eight 8x16 sprites with even tiles on every line
        void (*change)();
    };
    const change_case cases[] = {
        {"latch rewritten", 0x08, 100, 0, false, [] { mapper_write_rom(0xC000, 5); }},
        {"reload requested", 0x08, 3, 40, false, [] { mapper_write_rom(0xC001, 0); }},
        {"8x16 tiles moved to $1000", 0x20, 3, 60, true,
         [] {
             for (int i = 0; i < 64; i++) ppu.oam[4 * i + 1] |= 1;
         }},
        {"tables swapped", 0x10, 3, 30, false, [] { ppu_reg_write(0, 0x08); }},
    };
    temp_dir dir;
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        load_mmc3_cart(dir);
        for (int i = 0; i < 64; i++) {
            // Eight to a band of 16 lines, each band's first line 16 apart: every line holds eight.
            ppu.oam[4 * i] = c.tall_even ? (uint8_t)(16 * (i / 8) - 1) : 0xFF;
            ppu.oam[4 * i + 1] = (uint8_t)(2 * i);
            ppu.oam[4 * i + 2] = 0;
            ppu.oam[4 * i + 3] = (uint8_t)(8 * i);
        }
        ppu_reg_write(0, c.ctrl);
        ppu_reg_write(1, 0x18);
        while (!(ppu.scanline == 20 && ppu.dot == 0)) ppu_run_to(ppu.dot_clock + 1);
        cpu.cycles = ppu.dot_clock / 3;
        mapper_write_rom(0xC000, c.latch);
        mapper_write_rom(0xE001, 0);
        mapper.irq_counter = c.counter;
        const uint64_t before = ppu_next_event_dot();
        c.change();
        const uint64_t due = ppu_next_event_dot();
        int line, dot;
        ASSERT_TRUE(run_to_irq(240 * 341, &line, &dot));
        EXPECT_EQ(due, ppu.dot_clock - 1);
        EXPECT_NE(due, before);
        EXPECT_LT(line, 240);
    }
}

// The dot clock alone does not tell the line (frames are a dot short or not
// with their history): the same clock as another line, as a snapshot from
// another run may hold it, gets the announcement of its own line. 8x16
// sprites from the table at $0000 fill the eight slots of lines 99-178, whose
// sprite fetches then keep A12 low: from line 100 the count of 50 starts at
// line 179, from line 10 at once.
TEST(Mmc3WithPpu, AnnouncedIrqDotIsThatOfTheLineNotOfTheClock) {
    temp_dir dir;
    load_mmc3_cart(dir);
    for (int i = 0; i < 64; i++) {
        ppu.oam[4 * i] = i < 40 ? (uint8_t)(99 + 16 * (i / 8)) : 0xFF;
        ppu.oam[4 * i + 1] = (uint8_t)(2 * i);
        ppu.oam[4 * i + 2] = 0;
        ppu.oam[4 * i + 3] = (uint8_t)(8 * i);
    }
    ppu_reg_write(0, 0x20);
    ppu_reg_write(1, 0x18);
    while (!(ppu.scanline == 100 && ppu.dot == 0)) ppu_run_to(ppu.dot_clock + 1);
    cpu.cycles = ppu.dot_clock / 3;
    mapper_write_rom(0xC000, 200);
    mapper_write_rom(0xE001, 0);
    mapper.irq_counter = 50;
    const uint64_t from_100 = ppu_next_event_dot();
    ppu.scanline = 10;
    const uint64_t due = ppu_next_event_dot();
    int line, dot;
    ASSERT_TRUE(run_to_irq(240 * 341, &line, &dot));
    EXPECT_EQ(line, 10 + 50 - 1);  // a count at each line's sprite fetches, from line 10 on
    EXPECT_EQ(due, ppu.dot_clock - 1);
    EXPECT_EQ(from_100 - due, (uint64_t)(179 - 100) * 341);
}
