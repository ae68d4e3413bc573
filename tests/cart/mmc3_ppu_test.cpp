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

} // namespace

TEST(Mmc3WithPpu, CounterClockedOncePerRenderedLine) {
    temp_dir dir;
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
