#include <gtest/gtest.h>
#include "core/sys.h"
#include "core/ppu.h"

TEST(MachineSmoke, SmokeProgramLoadsAndRunsFrames) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/smoke.nes"), 0);
    uint64_t f0 = ppu.frame;
    for (int i = 0; i < 3; i++) nes_run_frame();
    EXPECT_GE(ppu.frame, f0 + 2);
}
