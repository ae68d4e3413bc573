// The APU's interrupts as a program on the machine sees them.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "tests/result_block.h"

TEST(ApuMachine, FrameAndDmcInterruptsReachTheCpu) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/apu_irq.nes"), 0);
    nes_run_frame();
    int f = 1;
    while (cart.wram[0] == 0x80 && f < 30) { nes_run_frame(); f++; }
    ASSERT_TRUE(result_block_passed(cart.wram, "ok"));
    EXPECT_EQ(ram[0x10], 4);                // four frame IRQs, then inhibited
    EXPECT_EQ(ram[0x11] & 0x40, 0x40);      // the handler saw the frame flag
    EXPECT_EQ(ram[0x12], 2);
    EXPECT_EQ(ram[0x13] & 0xC0, 0x80);      // DMC flag without the frame flag
    EXPECT_EQ(ram[0x14], 0);                // no frame IRQ after $4017 = $40
    EXPECT_GE(f, 4);
    // The machine's frame adds about 799 samples at 48 kHz.
    apu_flush_samples();
    nes_run_frame();
    uint32_t n = apu_samples_available();
    EXPECT_TRUE(n == 798 || n == 799) << n;
}

TEST(ApuMachine, LengthCountersThroughTheBus) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/apu_length.nes"), 0);
    nes_run_frame();
    int f = 1;
    while (cart.wram[0] == 0x80 && f < 30) { nes_run_frame(); f++; }
    ASSERT_TRUE(result_block_passed(cart.wram, "length ok"));
    // A length of 10 lasts five four-step sequences (149,149 cycles and the $4017 delay),
    // just over five frames; the halted pulse 2 keeps its counter.
    const uint8_t want[8] = {3, 3, 3, 3, 3, 2, 2, 2};
    for (int k = 0; k < 8; k++) EXPECT_EQ(ram[0x20 + k], want[k]) << "NMI " << k + 1 << " after the load";
}

// The reset button clears the frame counter's IRQ flag along with the CPU's
// IRQ line: the program's first read of $4015 after the reset sees bit 6
// clear, and the frame IRQ still comes once it enables interrupts.
TEST(ApuMachine, ResetClearsTheFrameInterruptFlag) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/apu_reset.nes"), 0);
    int f = 0;
    while (cart.wram[0] != 0x81 && f < 30) { nes_run_frame(); f++; }
    ASSERT_TRUE(result_block_present(cart.wram)) << "no result block at $6000";
    ASSERT_EQ(cart.wram[0], 0x81) << "the program never asked for its reset";
    ASSERT_EQ(apu.frame_irq, 1);            // raised with interrupts disabled
    ASSERT_EQ(cpu.irq & IRQ_FRAME, IRQ_FRAME);
    nes_reset();
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(cpu.irq, 0);
    while ((cart.wram[0] == 0x81 || cart.wram[0] == 0x80) && f < 60) { nes_run_frame(); f++; }
    EXPECT_TRUE(result_block_passed(cart.wram, "apu reset ok, boot 2"));
    EXPECT_EQ(ram[0x10] & APU_STATUS_FRAME_IRQ, 0) << "$4015 after the reset: " << int(ram[0x10]);
    EXPECT_GE(ram[0x11], 1);
}
