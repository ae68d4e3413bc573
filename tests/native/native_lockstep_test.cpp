// Native routines against the interpreter on the project's own programs: the stress
// program (every instruction form, interrupts in the middle of routines, jump tables,
// RTI into rewritten addresses, code in RAM, hooks, run-time operands, a jam) and the
// test cartridge.
#include <gtest/gtest.h>
#include "lockstep.h"
#include "cpu/opcode_facts.h"
#include "core/mapper.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "native_unit_lockstep/prg_8000_routines.h"
#include "native_unit_lockstep_split/prg_8000_routines.h"
#include "quill_native_testcart_unit/prg_8000_routines.h"
#include <cstring>
#include <string>

namespace {

// The stress program's cells (lockstep.s).
enum : uint16_t {
    FRAME = 0x10, PAD = 0x12, IRQ_COUNT = 0x16, BRK_COUNT = 0x17, HOOK_CELL = 0x1A, LOOPS = 0x25, JAM_PICK = 0x27,
    RAM_JAM = 0x03F0,
};
// The jump table of its twelve JAM sites.
enum : uint16_t { JAM_TABLE = 0xC07F };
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

// A hook looks at the machine as it stands before the instruction, the PPU and APU at the
// CPU's clock: the native routines bring them up before their hook calls as the
// interpreter does before its own.
uint64_t hook_calls_seen, hooks_behind;
void catch_up_hook(uint16_t pc) {
    hook_calls_seen++;
    if (ppu.dot_clock != 3 * cpu.cycles || apu.clock != cpu.cycles) hooks_behind++;
    stress_hook(pc);
}

TEST_F(NativeLockstep, HooksSeeTheDevicesAtTheCpuClock) {
    for (uint8_t native : {1, 0}) {
        load_stress();
        sys.pc_hook = sys.patch_hook = catch_up_hook;
        hook_calls_seen = hooks_behind = 0;
        sys.native = native;
        uint64_t calls = sys.native_calls;
        for (int f = 0; f < 200; f++) {
            nes_set_pad(0, stress_pad(f));
            nes_run_frame();
        }
        if (native) {
            EXPECT_GT(sys.native_calls, calls);
        }
        EXPECT_GT(hook_calls_seen, 10u) << (native ? "native" : "interpreted");
        EXPECT_EQ(hooks_behind, 0u) << (native ? "native" : "interpreted") << ": of " << hook_calls_seen << " calls";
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

// What one run of the stress program did, opcode by opcode, in ROM and in RAM.
struct seen_forms {
    // [0] ROM as native code, [1] RAM, [2] ROM interpreted; bits: 1 ran, 2 without a carry, 4 with one, 8 not taken, 16 taken in
    // the page, 32 taken into another page
    uint8_t seen[3][256] = {};
    uint64_t checked = 0;
};

uint8_t cpu_view(uint16_t a) {
    if (a < 0x2000) return ram[a & 0x7FF];
    return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
}

// Runs frames one instruction at a time; every instruction's cycles and changed flags are
// checked against the written-out reference, and what ran is noted. With native set, every
// instruction a routine holds must have run as native code.
void run_checked(int frames, bool native, seen_forms& out) {
    sys.native = native;
    for (int f = 0; f < frames; f++) {
        nes_set_pad(0, stress_pad((uint64_t)f));
        ppu.frame_done = 0;
        do {
            if (cpu.pending) cpu_take_interrupt();
            const cpu_state b = cpu;
            uint8_t op = cpu_view(b.pc), b1 = cpu_view((uint16_t)(b.pc + 1)), b2 = cpu_view((uint16_t)(b.pc + 2));
            const opcode_fact& fa = fact_of(op);
            std::string form = fa.form;
            int lo = form == "abs,X" ? b1 + b.x : form == "abs,Y" ? b1 + b.y : form == "(zp),Y" ? ram[b1] + b.y : -1;
            bool carry = lo > 0xFF;
            int ran = lockstep_one_instruction();
            if (cpu.jammed && b.jammed) continue;
            int where = b.pc < 0x2000 ? 1 : ran ? 0 : 2;
            std::string what = std::string(fa.name) + " " + fa.form + " at " + std::to_string(b.pc) +
                               (ran ? " (native)" : " (interpreted)");
            if (native && b.pc >= 0x8000 && lockstep::unit_prg_8000.entry[b.pc - 0x8000]) {
                ASSERT_TRUE(ran) << what << " did not run as native code";
            }
            uint8_t& s = out.seen[where][op];
            s |= 1;
            int extra = 0;
            if (lo >= 0) s |= carry ? 4 : 2;
            if (fa.extra == 'p') extra = carry;
            if (fa.extra == 'b') {
                uint16_t next = (uint16_t)(b.pc + 2), target = (uint16_t)(next + (int8_t)b1);
                if (!fact_branch_taken(fa.name, b.n, b.v, b.z, b.c)) {
                    s |= 8;
                } else {
                    bool page = (target ^ next) & 0xFF00;
                    s |= page ? 32 : 16;
                    extra = 1 + page;
                }
            }
            // OAM DMA stalls the CPU on the write to $4014.
            bool dma = fa.flags[0] == 0 && (b1 | b2 << 8) == 0x4014 && fact_length(fa.form) == 3;
            dma = dma || (std::string(fa.name) == "INC" && (b1 | b2 << 8) == 0x4014);
            if (!dma) {
                ASSERT_EQ(cpu.cycles - b.cycles, (uint64_t)fa.cycles + extra) << what;
            }
            struct { char letter; uint8_t was, now; } fl[] = {
                {'N', b.n, cpu.n}, {'V', b.v, cpu.v}, {'D', b.d, cpu.d}, {'I', b.i, cpu.i}, {'Z', b.z, cpu.z}, {'C', b.c, cpu.c},
            };
            for (auto& x : fl) {
                if (x.was != x.now) {
                    ASSERT_NE(strchr(fa.flags, x.letter), nullptr) << what << " changed " << x.letter;
                }
            }
            out.checked++;
        } while (!ppu.frame_done);
    }
}

// Every opcode but the JAMs, in every form, ran from ROM and from RAM: the indexed forms
// with and without a carry, the branches not taken, taken and taken into another page.
void expect_every_form(const seen_forms& s, int where, const char* place) {
    for (const opcode_fact& fa : opcode_facts) {
        if (std::string(fa.name) == "JAM") continue;
        std::string form = fa.form, what = std::string(fa.name) + " " + fa.form + " from " + place;
        uint8_t want = 1;
        if (form == "abs,X" || form == "abs,Y" || form == "(zp),Y") want |= 2 | 4;
        if (form == "rel") want |= 8 | 16 | 32;
        EXPECT_EQ(s.seen[where][fa.op] & want, want) << what << " (opcode " << (int)fa.op << ")";
    }
}

TEST_F(NativeLockstep, EveryOpcodeFromRomAndRamAsTheReferenceStates) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/native_lockstep.nes"), 0);
    recomp_install_unit(&lockstep::unit_prg_8000);
    ASSERT_EQ(recomp_fits_cart(), 1);
    machine_image start;
    machine_capture(start);
    seen_forms native, interpreted;
    run_checked(60, true, native);
    expect_every_form(native, 0, "ROM (native)");
    expect_every_form(native, 1, "RAM");
    machine_restore(start);
    run_checked(60, false, interpreted);
    expect_every_form(interpreted, 2, "ROM (interpreted)");
    EXPECT_GT(native.checked, 100000u);
}

// The twelve JAM opcodes, each from ROM (as native code) and from RAM: the CPU stops on it,
// in lockstep with the interpreter.
TEST_F(NativeLockstep, EveryJamFromRomAndRam) {
    load_stress();
    lockstep_stats st;
    for (int f = 0; f < 20; f++) {
        nes_set_pad(0, stress_pad((uint64_t)f));
        ASSERT_EQ(lockstep_frame(LOCKSTEP_FREE, st), "");
    }
    machine_image start;
    machine_capture(start);
    int jams = 0;
    for (int k = 0; k < 24; k++) {
        machine_restore(start);
        uint16_t site;
        if (k < 12) {
            ram[JAM_PICK] = (uint8_t)k;
            site = (uint16_t)(cpu_view((uint16_t)(JAM_TABLE + 2 * k)) | cpu_view((uint16_t)(JAM_TABLE + 2 * k + 1)) << 8);
            EXPECT_NE(lockstep::unit_prg_8000.entry[site - 0x8000], 0) << "no routine holds the JAM at " << site;
        } else {
            ram[JAM_PICK] = 0x80;
            site = RAM_JAM;
            ram[RAM_JAM] = opcode_facts[opcode_facts_count - 24 + k].op;
        }
        uint8_t op = cpu_view(site);
        ASSERT_STREQ(fact_of(op).name, "JAM") << "at " << site;
        nes_set_pad(0, 0xFF);
        // The NMI handler jumps to the JAM; the next NMI's entry moves pc on.
        ASSERT_EQ(lockstep_frame(LOCKSTEP_STEP, st), "") << "JAM " << (int)op;
        EXPECT_EQ(cpu.jammed, 1) << "JAM " << (int)op;
        EXPECT_EQ(cpu.pc, site) << "JAM " << (int)op;
        jams += cpu.jammed && cpu.pc == site;
        ASSERT_EQ(lockstep_frame(LOCKSTEP_STEP, st), "") << "JAM " << (int)op;
        EXPECT_EQ(cpu.jammed, 1) << "JAM " << (int)op;
    }
    EXPECT_EQ(jams, 24);
}

}  // namespace
