// Native routines against the interpreter on the project's own programs: the stress
// program (every instruction form, interrupts in the middle of routines, jump tables,
// RTI into rewritten addresses, code in RAM, hooks, run-time operands, a jam) and the
// test cartridge.
#include <gtest/gtest.h>
#include "lockstep.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "native_unit_lockstep/prg_8000_routines.h"
#include "native_unit_lockstep_split/prg_8000_routines.h"
#include "quill_native_testcart_unit/prg_8000_routines.h"
#include <cstring>

namespace {

// The stress program's cells (lockstep.s).
enum : uint16_t { FRAME = 0x10, PAD = 0x12, IRQ_COUNT = 0x16, BRK_COUNT = 0x17, HOOK_CELL = 0x1A, LOOPS = 0x25 };
// Its hook sites and operands (lockstep.map).
enum : uint16_t { HOOK_EXEC = 0xC048, HOOK_B = 0xC04D, HOOK_C = 0xC057, HOOK_D = 0xC05E };

// Hooks may change A, X, Y, the flags and RAM; what they do depends on the machine only,
// so both runs of a frame see the same.
void stress_hook(uint16_t pc) {
    switch (pc) {
    case HOOK_EXEC: cpu.a ^= 0x5A; cpu.c ^= 1; ram[HOOK_CELL]++; break;
    case HOOK_B: cpu.x = (uint8_t)(cpu.x + 7 + ram[FRAME]); break;
    case HOOK_C: cpu.z ^= 1; cpu.n = ram[FRAME] & 1; break;
    case HOOK_D: cpu.y = (uint8_t)(cpu.y + 3); ram[HOOK_CELL] += 2; break;
    default: break;
    }
}

void set_patch_bit(uint16_t pc) { sys_patch_map[pc >> 3] |= (uint8_t)(1 << (pc & 7)); }

void install_stress_hooks() {
    sys.pc_hook = stress_hook;
    sys.watch_pc[0] = sys.watch_pc[1] = sys.watch_pc[2] = HOOK_EXEC;
    sys.patch_hook = stress_hook;
    memset(sys_patch_map, 0, sizeof sys_patch_map);
    set_patch_bit(HOOK_B);
    set_patch_bit(HOOK_C);
    set_patch_bit(HOOK_D);
}

void clear_hooks() {
    sys.pc_hook = nullptr;
    sys.patch_hook = nullptr;
    memset(sys_patch_map, 0, sizeof sys_patch_map);
}

class NativeLockstep : public ::testing::Test {
protected:
    void TearDown() override {
        clear_hooks();
        recomp_install_unit(nullptr);
        sys.native = 0;
    }
    void load_stress() {
        ASSERT_EQ(nes_load(QUILL_ROM_DIR "/native_lockstep.nes"), 0);
        recomp_install_unit(&lockstep::unit_prg_8000);
        ASSERT_EQ(recomp_fits_cart(), 1);
        install_stress_hooks();
    }
};

uint8_t stress_pad(uint64_t f) { return (uint8_t)((f * 37 + (f >> 3)) & 0x7F); }

TEST_F(NativeLockstep, StressProgramEveryInstruction) {
    load_stress();
    lockstep_stats st;
    for (int f = 0; f < 150; f++) {
        nes_set_pad(0, stress_pad(f));
        std::string err = lockstep_frame(LOCKSTEP_STEP, st);
        ASSERT_EQ(err, "") << "after " << st.checks << " compared instructions";
    }
    EXPECT_GT(st.native_instructions, st.instructions * 9 / 10);
}

TEST_F(NativeLockstep, StressProgramThousandsOfFrames) {
    load_stress();
    lockstep_stats st;
    const int frames = 1600, operands_at = 700, jam_at = 1500;
    for (int f = 0; f < frames; f++) {
        if (f == operands_at) {
            // The routines read these operands from the dump at every execution.
            cart.prg[0x4069] = 0x77;  // LDA #$77
            cart.prg[0x406E] = 0x10;  // LDA $10
            cart.prg[0x4073] = 0x80;  // LDX $0480
            cart.prg[0x4074] = 0x04;
        }
        if (f == jam_at) {
            // The run did what it is for: interrupts mid-routine, idle wake-ups, BRK.
            EXPECT_GT(ram[LOOPS], 20);
            EXPECT_GT(ram[BRK_COUNT], 20);
            EXPECT_GT(ram[HOOK_CELL], 0);
            EXPECT_GT(st.native_instructions, st.instructions * 95 / 100);
            EXPECT_LT(st.routine_calls * 4, st.native_instructions);
        }
        if (f == 200) {
            EXPECT_GT(ram[IRQ_COUNT], 150);
        }
        nes_set_pad(0, f >= jam_at ? 0xFF : stress_pad(f));
        std::string err = lockstep_frame(f % 3 ? LOCKSTEP_FREE : LOCKSTEP_CHAIN, st);
        ASSERT_EQ(err, "") << "after " << st.checks << " comparisons";
    }
    EXPECT_EQ(cpu.jammed, 1);
}

// Large routines are split into parts; control moves between the parts of a routine
// without the dispatcher. Here every routine is split every seven instructions.
TEST_F(NativeLockstep, SplitRoutines) {
    load_stress();
    recomp_install_unit(&lockstep_split::unit_prg_8000);
    ASSERT_EQ(recomp_fits_cart(), 1);
    lockstep_stats st;
    for (int f = 0; f < 400; f++) {
        nes_set_pad(0, stress_pad(f));
        std::string err = lockstep_frame(f < 40 ? LOCKSTEP_STEP : f % 2 ? LOCKSTEP_FREE : LOCKSTEP_CHAIN, st);
        ASSERT_EQ(err, "") << "after " << st.checks << " comparisons";
    }
    EXPECT_GT(ram[LOOPS], 5);
    EXPECT_LT(st.routine_calls * 4, st.native_instructions);
}

TEST_F(NativeLockstep, TestCartridgePlayed) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/testcart.nes"), 0);
    recomp_install_unit(&testcart::unit_prg_8000);
    ASSERT_EQ(recomp_fits_cart(), 1);
    lockstep_stats st;
    for (int f = 0; f < 700; f++) {
        uint8_t pad = 0;
        if (f == 200) pad = 0x04;                                   // Start, on the Select line
        if (f > 220) pad = (uint8_t)(((f / 40) & 1 ? 0x40 : 0x80) | ((f / 25) & 1 ? 0x10 : 0x20));
        if (f > 220 && f % 9 == 0) pad |= 0x01;                     // fire
        nes_set_pad(0, pad);
        int m = f % 10;
        std::string err = lockstep_frame(m == 3 ? LOCKSTEP_STEP : m >= 6 ? LOCKSTEP_CHAIN : LOCKSTEP_FREE, st);
        ASSERT_EQ(err, "");
    }
    EXPECT_EQ(ram[0x11], 1) << "the scripted Start began the game";
    EXPECT_GT(st.native_instructions, st.instructions * 9 / 10);
}

// The machine's own frame run gives the same frames with and without native code.
TEST_F(NativeLockstep, FrameRunSameInBothModes) {
    load_stress();
    machine_image start, a, b;
    for (int f = 0; f < 240; f++) {
        nes_set_pad(0, stress_pad(f));
        machine_capture(start);
        sys.native = 0;
        nes_run_frame();
        machine_capture(a);
        machine_restore(start);
        sys.native = 1;
        nes_run_frame();
        machine_capture(b);
        ASSERT_EQ(machine_diff(a, b), "") << "frame " << f;
    }
}

// A snapshot saved in one mode continues identically in the other.
TEST_F(NativeLockstep, SnapshotContinuesAcrossModes) {
    load_stress();
    sys.native = 1;
    for (int f = 0; f < 90; f++) {
        nes_set_pad(0, stress_pad(f));
        nes_run_frame();
    }
    for (int round = 0; round < 4; round++) {
        // Stop in the middle of routines: frames end wherever the PPU reaches line 240.
        machine_image saved, native_run, interp_run;
        machine_capture(saved);
        uint8_t first = round & 1, second = !first;
        sys.native = first;
        for (int f = 0; f < 40; f++) nes_run_frame();
        machine_capture(native_run);
        machine_restore(saved);
        sys.native = second;
        for (int f = 0; f < 40; f++) nes_run_frame();
        machine_capture(interp_run);
        ASSERT_EQ(machine_diff(native_run, interp_run), "") << "round " << round;
        // and from here the machine goes on in the other mode
    }
    EXPECT_GT(sys.native_calls, 0u);
}

}  // namespace
