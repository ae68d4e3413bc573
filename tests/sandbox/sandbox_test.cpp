// The subroutine sandbox: runs on images, answers only its few PPU reads, and
// leaves every byte of the live machine as it was.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sandbox.h"
#include "core/state.h"
#include "core/sys.h"
#include "tests/result_block.h"
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum {
    SUB_SUM, SUB_READ_4016, SUB_READ_2002, SUB_VRAM, SUB_BANK, SUB_WRAM_HIGH,
    SUB_JAM, SUB_LOOP, SUB_IO_WRITES, SUB_READ_2000, SUB_READ_4015, SUB_READ_5000,
    SUB_ADDR_HI, SUB_ADDR_LO_READ, SUB_CHR, SUB_HOOKED,
};

uint16_t sub(int i) {
    const uint8_t* t = mapper.prg_ptr[2] + 2 * i;   // the table at $C000
    return (uint16_t)(t[0] | t[1] << 8);
}

struct run {
    cpu_state regs;
    uint8_t ram[2048];
    uint8_t wram[2048];
    int result;
};

// A call as the callers make it: live images, a return sentinel of $FFFF on
// the stack, stop PC 0.
run call(int i, int max_steps = 1000) {
    run r;
    r.regs = cpu;
    r.regs.pc = sub(i);
    r.regs.s = 0xFD;
    memcpy(r.ram, ram, sizeof r.ram);
    r.ram[0x1FE] = 0xFF;
    r.ram[0x1FF] = 0xFF;
    memcpy(r.wram, cart.wram, sizeof r.wram);
    r.result = cpu_sandbox_run(&r.regs, 0, r.ram, r.wram, max_steps);
    return r;
}

// Every byte of the live machine that a run could reach.
struct machine {
    std::vector<uint8_t> snap = std::vector<uint8_t>(nes_state_bytes);
    cpu_state c;
    sys_state s;
    std::unique_ptr<ppu_state> p = std::make_unique<ppu_state>();
    apu_state a;
    mapper_state m;
    uint8_t wram[8192];
    void take() {
        nes_state_save(snap.data(), snap.size());
        c = cpu;
        s = sys;
        *p = ppu;
        a = apu;
        m = mapper;
        memcpy(wram, cart.wram, sizeof wram);
    }
    void expect_same(const char* what) const {
        std::vector<uint8_t> now(nes_state_bytes);
        nes_state_save(now.data(), now.size());
        EXPECT_EQ(now, snap) << what;
        EXPECT_EQ(0, memcmp(&c, &cpu, sizeof c)) << what;
        EXPECT_EQ(0, memcmp(&s, &sys, sizeof s)) << what;
        EXPECT_EQ(0, memcmp(p.get(), &ppu, sizeof ppu)) << what;
        EXPECT_EQ(0, memcmp(&a, &apu, sizeof a)) << what;
        EXPECT_EQ(0, memcmp(&m, &mapper, sizeof m)) << what;
        EXPECT_EQ(0, memcmp(wram, cart.wram, sizeof wram)) << what;
    }
};

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nes_load(QUILL_ROM_DIR "/sandbox_sub.nes"), 0);
        nes_run_frame();
        nes_run_frame();
        ASSERT_TRUE(result_block_passed(cart.wram, "")) << "the test program did not start";
        sys.pc_hook = nullptr;
        sys.patch_hook = nullptr;
        memset(sys_patch_map, 0, sizeof sys_patch_map);
        memset(&sbp, 0, sizeof sbp);
    }
    void TearDown() override {
        sys.pc_hook = nullptr;
        sys.patch_hook = nullptr;
        memset(sys_patch_map, 0, sizeof sys_patch_map);
    }
};

TEST_F(Sandbox, EverySubroutineLeavesTheLiveMachineUnchanged) {
    struct { int sub; bool ok; } cases[] = {
        {SUB_SUM, true}, {SUB_READ_4016, false}, {SUB_READ_2002, true}, {SUB_VRAM, true},
        {SUB_BANK, true}, {SUB_WRAM_HIGH, true}, {SUB_JAM, false}, {SUB_LOOP, false},
        {SUB_IO_WRITES, true}, {SUB_READ_2000, false}, {SUB_READ_4015, false},
        {SUB_READ_5000, false}, {SUB_CHR, true},
    };
    sys.pc_hook = [](uint16_t) {};
    sys.native = 1;
    sys.dip = 0xA5;
    cart.wram[0x800] = 0x11;
    cart.wram[0x1FFF] = 0x22;
    for (auto c : cases) {
        machine before;
        before.take();
        run r = call(c.sub);
        EXPECT_EQ(r.result >= 0, c.ok) << c.sub << " gave " << r.result;
        if (c.ok) {
            EXPECT_EQ(r.regs.pc, 0) << c.sub;
        }
        before.expect_same(("subroutine " + std::to_string(c.sub)).c_str());
    }
}

TEST_F(Sandbox, ImagesReceiveTheFinalState) {
    run r;
    r.regs = cpu;
    r.regs.pc = sub(SUB_SUM);
    r.regs.s = 0xFD;
    r.regs.x = 7;
    memset(r.ram, 0, sizeof r.ram);
    for (int i = 0; i < 16; i++) r.ram[i] = (uint8_t)(i + 1);
    r.ram[0x1FE] = r.ram[0x1FF] = 0xFF;
    memset(r.wram, 0, sizeof r.wram);
    uint64_t cycles = r.regs.cycles;
    int n = cpu_sandbox_run(&r.regs, 0, r.ram, r.wram, 1000);
    // LDA, LDY, CLC, 16 x (ADC, DEY, BPL), three stores, INX, RTS
    EXPECT_EQ(n, 3 + 16 * 3 + 3 + 2);
    EXPECT_EQ(r.ram[0x10], 136);
    EXPECT_EQ(r.ram[0x400], 136);
    EXPECT_EQ(r.wram[0], 136);
    EXPECT_EQ(r.regs.x, 8);
    EXPECT_EQ(r.regs.s, 0xFF);
    EXPECT_GT(r.regs.cycles, cycles);
    EXPECT_NE(ram[0x10], 136);
}

TEST_F(Sandbox, StopAddressAndInstructionLimit) {
    cpu_state regs = cpu;
    uint8_t img[2048] = {}, wimg[2048] = {};
    regs.pc = 0x1234;
    EXPECT_EQ(cpu_sandbox_run(&regs, 0x1234, img, wimg, 10), 0);
    EXPECT_EQ(cpu_sandbox_run(&regs, 0x1234, img, wimg, 0), 0);
    regs.pc = sub(SUB_SUM);
    uint64_t instr = sys.instructions;
    EXPECT_EQ(cpu_sandbox_run(&regs, 0, img, wimg, 0), -1);
    EXPECT_EQ(cpu_sandbox_run(&regs, 0, img, wimg, -5), -1);
    EXPECT_EQ(regs.pc, sub(SUB_SUM));                       // nothing ran
    EXPECT_EQ(sys.instructions, instr);
    // The loop runs out of steps where it stands.
    run r = call(SUB_LOOP, 25);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.regs.pc, sub(SUB_LOOP));
    // A run that reaches the stop PC on its last allowed step succeeds.
    regs = cpu;
    regs.pc = sub(SUB_LOOP);
    EXPECT_EQ(cpu_sandbox_run(&regs, sub(SUB_LOOP), img, wimg, 1), 0);
    regs.pc = sub(SUB_READ_2000);
    EXPECT_EQ(cpu_sandbox_run(&regs, (uint16_t)(sub(SUB_READ_2000) + 3), img, wimg, 1), -1);  // faults
    regs.pc = sub(SUB_READ_2002);
    EXPECT_EQ(cpu_sandbox_run(&regs, (uint16_t)(sub(SUB_READ_2002) + 2), img, wimg, 1), 1);
    // A jam ends the run and shows in the returned registers only.
    r = call(SUB_JAM);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.regs.jammed, 1);
    EXPECT_EQ(cpu.jammed, 0);
}

TEST_F(Sandbox, PpuPortsFromThePrivateLatch) {
    // $2002: zero, toggle reset.
    sbp.toggle = 1;
    run r = call(SUB_READ_2002);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x12], 0);
    EXPECT_EQ(sbp.toggle, 0);
    // $2006 $23 $C0, then two $2007 reads: the old buffer, then the byte at $23C0.
    ppu.nt_ram[(ppu.nt_map[0] + 0x3C0) & 0xFFF] = 0x77;
    mem_sandbox_begin();
    EXPECT_EQ(sbp.read_buffer, ppu.read_buffer);
    EXPECT_EQ(sbp.ctrl, ppu.ctrl);
    sbp.read_buffer = 0x99;
    r = call(SUB_VRAM);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x13], 0x99);
    EXPECT_EQ(r.ram[0x14], 0x77);
    EXPECT_EQ(sbp.vram_addr, 0x23C2);
    // The latch lives on between runs: the address begun in one is finished in the next.
    sbp.read_buffer = 0x98;
    r = call(SUB_ADDR_HI);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(sbp.toggle, 1);
    r = call(SUB_ADDR_LO_READ);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x13], 0x98);
    EXPECT_EQ(r.ram[0x14], 0x77);
    // Pattern table through the board's CHR bank, step 32 with ctrl bit 2.
    r = call(SUB_CHR);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x16], 0xC3);
    sbp.ctrl = 4;
    sbp.vram_addr = 0x3F00;
    ppu.palette[0] = 0x21;
    uint8_t dummy[2048] = {}, wd[2048] = {};
    cpu_state regs = cpu;
    regs.pc = sub(SUB_ADDR_LO_READ) + 5;                    // the two $2007 reads
    EXPECT_EQ(cpu_sandbox_run(&regs, (uint16_t)(regs.pc + 10), dummy, wd, 10), 4);
    EXPECT_EQ(dummy[0x14], 0x21);
    EXPECT_EQ(sbp.vram_addr, 0x3F40);
}

TEST_F(Sandbox, WritesGoNowhereButWorkRamAndTheLatch) {
    uint8_t* banks[4];
    memcpy(banks, mapper.prg_ptr, sizeof banks);
    run r = call(SUB_BANK);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(0, memcmp(banks, mapper.prg_ptr, sizeof banks));
    EXPECT_EQ(mapper.mmc1_prg, 0);
    EXPECT_EQ(mapper.mmc1_count, 0);
    r = call(SUB_IO_WRITES);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(sbp.vs_latch, 0x0E);
    EXPECT_EQ(apu.pulse[0].enabled, 0);
    // Above the first 2 KiB: seen by the code during the run, gone afterwards.
    cart.wram[0x800] = 0x11;
    cart.wram[0x1FFF] = 0x22;
    r = call(SUB_WRAM_HIGH);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x15], 0x5A);
    EXPECT_EQ(cart.wram[0x800], 0x11);
    EXPECT_EQ(cart.wram[0x1FFF], 0x22);
    EXPECT_EQ(r.regs.open_bus, 0x5A);
}

int pc_hook_calls;
uint8_t inner_result;

TEST_F(Sandbox, ExecHookOffPatchHookOnNoNesting) {
    pc_hook_calls = 0;
    uint16_t at = sub(SUB_HOOKED);
    sys.watch_pc[0] = at;
    sys.pc_hook = [](uint16_t) { pc_hook_calls++; };
    uint16_t patch_at = (uint16_t)(at + 1);                 // the STA after the NOP
    sys_patch_map[patch_at >> 3] |= (uint8_t)(1 << (patch_at & 7));
    sys.patch_hook = [](uint16_t) {
        cpu.a = 0x42;
        uint8_t img[2048] = {}, wimg[2048] = {};
        cpu_state regs = cpu;
        inner_result = (uint8_t)cpu_sandbox_run(&regs, 0, img, wimg, 10);
    };
    run r = call(SUB_HOOKED);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.ram[0x17], 0x42);
    EXPECT_EQ(pc_hook_calls, 0);
    EXPECT_EQ(inner_result, 0xFF);                          // a nested run is refused
    EXPECT_EQ(sys.sandbox, 0);
    EXPECT_NE(sys.pc_hook, nullptr);
}

} // namespace
