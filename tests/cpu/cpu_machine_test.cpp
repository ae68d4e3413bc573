// The interpreter on the machine's bus: controller ports and VS. inputs, coin meter, open
// bus, OAM DMA, dummy reads reaching the PPU, sandbox routing, power, reset, frame run.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

namespace {

// A cartridge built in memory: 32 KiB PRG of NOPs with RTI at $9000, vectors NMI $9000,
// reset $8000, IRQ $9000; 16 KiB CHR.
void synth_cart(int mapper_no, bool vs) {
    // Freed before the memset, which wipes the pointers to both buffers.
    free(cart.prg);
    free(cart.chr);
    memset(&cart, 0, sizeof cart);
    cart.prg = (uint8_t*)malloc(32768);
    cart.chr = (uint8_t*)calloc(16384, 1);
    memset(cart.prg, 0xEA, 32768);
    // The 32 KiB window starts at $8000, so offset 0x1000 is $9000 and offset 0x7FFA is the NMI
    // vector at $FFFA.
    cart.prg[0x1000] = 0x40;
    const uint8_t vectors[6] = {0x00, 0x90, 0x00, 0x80, 0x00, 0x90};
    memcpy(cart.prg + 0x7FFA, vectors, 6);
    cart.prg_size = 32768;
    cart.chr_size = 16384;
    cart.mapper = mapper_no;
    cart.vs = vs;
    cart.vs_ppu = vs ? 0 : -1;
    // Cleared separately, because nes_power keeps the pads, the DIP switches and the native flag;
    // without this they would carry over from the test before.
    sys = sys_state{};
    nes_power();
}

// Runs code placed in RAM at $0300 for n instructions.
void run_ram(const std::vector<uint8_t>& code, int n) {
    // Sets nothing but the pc, so a caller loads the registers its code needs beforehand. The code
    // is not followed by a stop: n must match the instructions meant to run.
    memcpy(ram + 0x300, code.data(), code.size());
    cpu.pc = 0x0300;
    for (int k = 0; k < n; k++) cpu_step();
}

// Goes through the real read path with its side effects: with the strobe low, each call on $4016
// or $4017 uses up one bit of the shift register.
uint8_t rd(uint16_t a) { return mem_read_slow(a); }

TEST(Ports, StrobeHeldKeepsReturningBitZero) {
    synth_cart(0, false);
    sys.pad[0] = 0x01;
    mem_write_slow(0x4016, 1);
    // Twelve reads are more than the eight buttons, so a register that shifted under a high strobe
    // would be noticed. The pad change below shows that the bit is read live.
    for (int k = 0; k < 12; k++) EXPECT_EQ(rd(0x4016) & 1, 1);
    sys.pad[0] = 0x02;
    for (int k = 0; k < 3; k++) EXPECT_EQ(rd(0x4016) & 1, 0);
}

TEST(Ports, FallingEdgeReloadsThenShiftsOutOnes) {
    synth_cart(0, false);
    sys.pad[0] = 0xFF;
    mem_write_slow(0x4016, 1);
    sys.pad[0] = 0xB5;  // the falling edge loads again
    sys.pad[1] = 0x0F;
    mem_write_slow(0x4016, 0);
    EXPECT_EQ(sys.strobe, 0);
    for (int k = 0; k < 8; k++) {
        // The lowest bit comes first: 0xB5 reads as 1, 0, 1, 0, 1, 1, 0, 1, each with bit 6 set.
        // Had the 0xFF from the rising edge stayed, all eight would be 1.
        EXPECT_EQ(rd(0x4016), 0x40 | ((0xB5 >> k) & 1)) << k;
        EXPECT_EQ(rd(0x4017), 0x40 | ((0x0F >> k) & 1)) << k;
    }
    for (int k = 0; k < 3; k++) EXPECT_EQ(rd(0x4016), 0x41);
}

TEST(Ports, VsInputsCoinsServiceDip) {
    synth_cart(99, true);
    nes_set_vs_coin(0x06);  // service and coin 2
    sys.dip = 0x05;         // switches 1 and 3
    sys.pad[0] = PAD_A;
    sys.pad[1] = 0x00;
    mem_write_slow(0x4016, 1);
    mem_write_slow(0x4016, 0);
    // 0x4D is button A (0x01), service (0x04), switch 1 (0x08) and coin 2 (0x40). Switches 3 to 8
    // keep their own bit positions on $4017, so 0x05 shows there as 0x04.
    EXPECT_EQ(rd(0x4016), 0x4D);
    EXPECT_EQ(rd(0x4017), 0x04);
    sys.dip = 0xFF;
    nes_set_vs_coin(0x01);
    // The second read has shifted past A, so bit 0 is 0. Switches 1 and 2 give 0x18 and coin 1
    // gives 0x20.
    EXPECT_EQ(rd(0x4016), 0x38);  // bit 1 and bit 7 stay 0
    EXPECT_EQ(rd(0x4017), 0xFC);
    nes_set_vs_coin(0xFF);
    EXPECT_EQ(sys.vs_coin, 7);
    nes_set_pad(3, 0x81);
    EXPECT_EQ(sys.pad[1], 0x81);
}

TEST(Ports, VsLatchSelectsChrBankOnBitTwoChange) {
    synth_cart(99, true);
    mem_write_slow(0x4016, 1);
    mem_write_slow(0x4016, 2);  // lowers the strobe, bit 2 clear
    EXPECT_EQ(sys.strobe, 0);
    EXPECT_EQ(mapper.vs_latch, 2);
    EXPECT_EQ(mapper.chr_bank[0], 0);
    mem_write_slow(0x4016, 6);
    EXPECT_EQ(mapper.vs_latch, 6);
    // Banks count in 1 KiB units, so bank 8 is the second 8 KiB half of the CHR.
    EXPECT_EQ(mapper.chr_bank[0], 8);
    EXPECT_EQ(mapper.chr_ptr[0], cart.chr + 8192);
    // The windows are re-pointed only when bit 2 changes.
    mapper.chr_ptr[0] = nullptr;
    // The null pointer serves as a marker. Going from 6 to 4 leaves bit 2 set, so the marker
    // survives; the write of 0 clears the bit and replaces it.
    mem_write_slow(0x4016, 4);
    EXPECT_EQ(mapper.chr_ptr[0], nullptr);
    mem_write_slow(0x4016, 0);
    EXPECT_EQ(mapper.chr_ptr[0], cart.chr);

    synth_cart(0, false);
    mem_write_slow(0x4016, 4);
    EXPECT_EQ(mapper.vs_latch, 0);
}

TEST(Bus, CoinMeterCountsRisingEdges) {
    synth_cart(99, true);
    for (uint8_t v : {1, 1, 0, 1}) mem_write_slow(0x4020, v);
    // Of 1, 1, 0, 1 only the first and last are rising edges, which makes 2. Bit 31 holds the
    // current level, and 0xFE clears it because only bit 0 of the value counts.
    EXPECT_EQ(sys.coin_counter, 0x80000002u);
    mem_write_slow(0x4020, 0xFE);
    EXPECT_EQ(sys.coin_counter, 2u);

    synth_cart(0, false);
    mem_write_slow(0x4020, 1);
    EXPECT_EQ(sys.coin_counter, 0u);
}

TEST(Bus, OpenBusIsTheLastByteWrittenAtOrAbove2000) {
    synth_cart(99, true);
    mem_write_slow(0x4018, 0xAB);
    EXPECT_EQ(rd(0x4000), 0xAB);
    EXPECT_EQ(rd(0x4014), 0xAB);
    EXPECT_EQ(rd(0x401F), 0xAB);
    EXPECT_EQ(rd(0x5000), 0xAB);
    rd(0x4015);
    rd(0x4016);
    EXPECT_EQ(cpu.open_bus, 0xAB);  // reads never change it
    mem_write_slow(0x6123, 0x5C);
    EXPECT_EQ(cpu.open_bus, 0x5C);
    EXPECT_EQ(cart.wram[0x123], 0x5C);
    EXPECT_EQ(rd(0x6123), 0x5C);
    mem_write_slow(0x0123, 0x11);  // RAM: no open-bus change
    EXPECT_EQ(cpu.open_bus, 0x5C);
    EXPECT_EQ(ram[0x123], 0x11);
    EXPECT_EQ(rd(0x8000), 0xEA);
}

TEST(Bus, OamDmaCopiesThroughReadPathAndStalls) {
    // One start of each parity: 1000 + 4 is even and the copy stalls for 513 cycles, 1001 + 4 is
    // odd and it stalls for 514.
    for (uint64_t start : {1000, 1001}) {
        synth_cart(0, false);
        for (int j = 0; j < 256; j++) ram[0x200 + j] = (uint8_t)(j ^ 0x5A);
        ppu.oam_addr = 0x10;
        cpu.cycles = start;
        cpu.a = 0x02;
        run_ram({0x8D, 0x14, 0x40}, 1);  // STA $4014 with its 4 cycles counted first
        EXPECT_EQ(cpu.cycles - start, 4u + ((start + 4) & 1 ? 514u : 513u));
        // The copy begins at oam_addr and wraps: source byte 0xF0 lands in OAM entry 0. After 256
        // steps the address is back at 0x10.
        for (int j = 0; j < 256; j++) ASSERT_EQ(ppu.oam[(0x10 + j) & 0xFF], (uint8_t)(j ^ 0x5A)) << j;
        EXPECT_EQ(ppu.oam_addr, 0x10);
        EXPECT_EQ(ppu.dot_clock, 3 * cpu.cycles);
    }
    // From ROM, through the PRG window.
    synth_cart(0, false);
    ppu.oam_addr = 0;
    mem_write_slow(0x4014, 0x90);
    // The RTI byte at $9000 differs from the NOPs around it, so a copy that began one byte off
    // would fail.
    EXPECT_EQ(ppu.oam[0], 0x40);
    EXPECT_EQ(ppu.oam[1], 0xEA);
}

TEST(Bus, DummyReadsAndDoubleWritesReachThePpu) {
    synth_cart(0, false);
    // STA $2002,X with X = 0 reads $2002 first, which resets the $2005/$2006 toggle.
    mem_write_slow(0x2005, 0);
    ASSERT_EQ(ppu.w, 1);
    cpu.x = 0;
    run_ram({0x9D, 0x02, 0x20}, 1);
    EXPECT_EQ(ppu.w, 0);
    // INC $2007: one read and two writes, each stepping the VRAM address.
    mem_write_slow(0x2006, 0x21);
    mem_write_slow(0x2006, 0x00);
    run_ram({0xEE, 0x07, 0x20}, 1);
    // Three accesses, each stepping by one, take the address from $2100 to $2103.
    EXPECT_EQ(ppu.v, 0x2103);
}

TEST(Bus, SandboxedStepsTouchNoDeviceAndNoInterruptState) {
    synth_cart(99, true);
    uint64_t dots = ppu.dot_clock;
    // An NMI stamped at cycle 0 is long due, so an ordinary step would set pending; likewise A = 1
    // stored to $4016 would raise the strobe.
    cpu.nmi = 1;
    cpu.nmi_cycle = 0;
    cpu.pending = 0;
    sys.sandbox = 1;
    cpu.a = 1;
    run_ram({0x8D, 0x16, 0x40, 0xEA, 0x02, 0xEA}, 4);  // STA $4016, NOP, JAM, (halted)
    sys.sandbox = 0;
    EXPECT_EQ(sys.strobe, 0);
    EXPECT_EQ(ppu.dot_clock, dots);
    EXPECT_EQ(cpu.pending, 0);
    EXPECT_EQ(cpu.jammed, 1);
}

TEST(Machine, PowerState) {
    synth_cart(0, false);
    ram[0x123] = 0x55;
    sys.pad[0] = 0x81;
    sys.dip = 0x42;
    sys.native = 1;
    sys.strobe = 1;
    sys.shift[0] = 0x33;
    cpu.jammed = 1;
    nes_power();
    for (int k = 0; k < 2048; k++) ASSERT_EQ(ram[k], 0) << k;
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(cpu.cycles, 7u);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.jammed, 0);
    // The OR is zero only if every one of these registers and flags is zero.
    EXPECT_EQ(cpu.a | cpu.x | cpu.y | cpu.c | cpu.z | cpu.d | cpu.v | cpu.n, 0);
    // Three PPU dots for each of the seven power-up cycles.
    EXPECT_EQ(ppu.dot_clock, 21u);
    EXPECT_EQ(sys.strobe, 0);
    EXPECT_EQ(sys.shift[0], 0);
    EXPECT_EQ(sys.pad[0], 0x81);
    EXPECT_EQ(sys.dip, 0x42);
    EXPECT_EQ(sys.native, 1);
    sys.native = 0;
}

TEST(Machine, ResetKeepsRamAndPpuFrameCount) {
    synth_cart(0, false);
    // Two frames move the counter off its power-up value, so a reset that cleared it would show.
    nes_run_frame();
    nes_run_frame();
    ram[0x123] = 0x55;
    cpu.a = 0x12;
    cpu.jammed = 1;
    cpu.irq = 2;
    cpu.nmi = 1;
    uint8_t s = cpu.s;
    uint64_t cycles = cpu.cycles, frame = ppu.frame;
    nes_reset();
    EXPECT_EQ(ram[0x123], 0x55);
    // Reset lowers the stack pointer by three; the cast keeps the expected value in one byte, so
    // 0x01 would become 0xFE.
    EXPECT_EQ(cpu.s, (uint8_t)(s - 3));
    EXPECT_EQ(cpu.cycles, cycles + 7);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.a, 0x12);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(cpu.jammed | cpu.irq | cpu.nmi | cpu.pending, 0);
    EXPECT_EQ(ppu.dot_clock, 3 * cpu.cycles);
    EXPECT_EQ(ppu.frame, frame);
}

TEST(Machine, FailedLoadClearsNativeMode) {
    sys.native = 1;
    EXPECT_EQ(nes_load(QUILL_BINARY_DIR "/no-such-dump.nes"), -1);
    EXPECT_EQ(sys.native, 0);
}

int handler_seen;
uint64_t handler_instructions;
void on_handler(uint16_t) {
    // Only the first entry is recorded, so later passes through the handler in the same frame
    // cannot overwrite the count.
    if (!handler_seen) handler_instructions = sys.instructions;
    handler_seen++;
}

TEST(Machine, FrameRunEntersPendingInterruptFirst) {
    synth_cart(0, false);
    cpu.nmi = 1;
    cpu.nmi_cycle = 0;
    cpu.pending = 1;
    handler_seen = 0;
    uint64_t n = sys.instructions;
    sys.pc_hook = on_handler;
    sys.watch_pc[0] = sys.watch_pc[1] = sys.watch_pc[2] = 0x9000;
    nes_run_frame();
    sys.pc_hook = nullptr;
    EXPECT_GE(handler_seen, 1);
    // The hook runs before the instruction at its address is counted. An unchanged count therefore
    // means that no NOP at $8000 ran ahead of the interrupt.
    EXPECT_EQ(handler_instructions, n);  // the handler's RTI was the first instruction
    EXPECT_EQ(cpu.nmi, 0);
}

struct hook_seen {
    uint16_t pc;
    bool devices_at_cpu_clock;
};
std::vector<hook_seen> hooks_seen;
void on_watch(uint16_t pc) {
    // Compared inside the hook, because the clocks move on before nes_run_frame returns. The PPU
    // counts three dots per CPU cycle, the APU one step.
    hooks_seen.push_back({pc, ppu.dot_clock == 3 * cpu.cycles && apu.clock == cpu.cycles});
}

// Each of the three watch PCs alone stops the frame run's interpreter for the exec hook,
// once, with the PPU and APU brought up to the CPU's clock first.
TEST(Machine, ExecHookAtEachWatchPcWithTheDevicesCaughtUp) {
    for (int slot = 0; slot < 3; slot++) {
        synth_cart(0, false);
        hooks_seen.clear();
        sys.pc_hook = on_watch;
        // $8100 lies 256 NOPs after the reset address, 512 cycles into the run. The two idle slots
        // hold another address, so a hit at $8100 can only come from the slot under test.
        for (int k = 0; k < 3; k++) sys.watch_pc[k] = k == slot ? 0x8100 : 0xF000;
        nes_run_frame();
        sys.pc_hook = nullptr;
        ASSERT_EQ(hooks_seen.size(), 1u) << "watch slot " << slot;
        EXPECT_EQ(hooks_seen[0].pc, 0x8100) << "watch slot " << slot;
        EXPECT_TRUE(hooks_seen[0].devices_at_cpu_clock) << "watch slot " << slot;
    }
}

TEST(Machine, FramesEndAtLine240EvenWhenJammed) {
    synth_cart(0, false);
    nes_run_frame();
    uint64_t f = ppu.frame;
    nes_run_frame();
    EXPECT_EQ(ppu.frame, f + 1);
    EXPECT_EQ(ppu.frame_done, 1);
    EXPECT_EQ(ppu.scanline, 240);
    EXPECT_EQ(ppu.dot_clock, 3 * cpu.cycles);
    cpu.jammed = 1;
    nes_run_frame();
    EXPECT_EQ(ppu.frame, f + 2);
    EXPECT_EQ(ppu.scanline, 240);
}

TEST(Machine, NativeModeInterpretsBelow8000) {
    synth_cart(0, false);
    // Copied by length, since the code contains a zero byte that would end a string copy.
    memcpy(ram + 0x300, "\xE8\x4C\x00\x03", 4);  // INX; JMP $0300
    cpu.pc = 0x0300;
    sys.native = 1;
    uint64_t n = sys.instructions, calls = sys.native_calls;
    nes_run_frame();
    sys.native = 0;
    // The loop spends five cycles on two instructions, so a frame holds far more than 1000 of
    // them. The pc can only rest on INX at $0300 or JMP at $0301.
    EXPECT_GT(sys.instructions, n + 1000);
    EXPECT_EQ(sys.native_calls, calls);
    EXPECT_GE(cpu.pc, 0x0300);
    EXPECT_LE(cpu.pc, 0x0301);
}

TEST(Machine, CpuOpsProgramPasses) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/cpu_ops.nes"), 0);
    // Runs on while $6000 reads 0x80, for ten frames at most, so a program that hangs cannot stall
    // the test.
    for (int f = 0; f < 10 && rd(0x6000) == 0x80; f++) nes_run_frame();
    for (int f = 0; f < 2; f++) nes_run_frame();
    char text[32] = {};
    // Fills 31 of the 32 zeroed bytes, so the text is terminated whatever the program wrote. It is
    // also the message shown if the result is not 0.
    for (int k = 0; k < 31; k++) text[k] = (char)rd((uint16_t)(0x6004 + k));
    EXPECT_EQ(rd(0x6000), 0) << text;
    // The three marker bytes show that the program itself wrote the result area, as a 0 at $6000
    // could also be memory it never touched.
    EXPECT_EQ(rd(0x6001), 0xDE);
    EXPECT_EQ(rd(0x6002), 0xB0);
    EXPECT_EQ(rd(0x6003), 0x61);
    EXPECT_STREQ(text, "cpu ops ok");
}

}  // namespace
