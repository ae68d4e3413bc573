#include <gtest/gtest.h>
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/sys.h"
#include "core/ppu.h"
#include "tests/result_block.h"
#include <cstring>

// The smallest program runs from its reset vector and writes its result block.
TEST(MachineSmoke, SmokeProgramRunsFramesAndWritesItsResultBlock) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/smoke.nes"), 0);
    memset(cart.wram, 0, sizeof cart.wram);
    uint64_t f0 = ppu.frame;
    for (int i = 0; i < 3; i++) nes_run_frame();
    EXPECT_GE(ppu.frame, f0 + 2);
    EXPECT_TRUE(result_block_passed(cart.wram, "ok"));
}
