// Interrupt poll, delayed I, interrupt entry, BRK with NMI, hooks, on the test bus.
#include <gtest/gtest.h>
#include "cpu_testbus_util.h"

namespace {

// NOPs at $0600, vectors NMI $9000, IRQ/BRK $A000.
void interrupt_setup() {
    testbus_reset(0x0600);
    for (int k = 0; k < 32; k++) cpu_test_mem[0x0600 + k] = 0xEA;
    poke(0xFFFA, {0x00, 0x90, 0x00, 0x80, 0x00, 0xA0});
}

TEST(InterruptPoll, NmiStampAgainstCyclesMinusOne) {
    // Stamped two cycles before the end: taken after this instruction.
    interrupt_setup();
    cpu.nmi = 1;
    cpu.nmi_cycle = cpu.cycles + 2 - 2;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);

    // Stamped in the last cycle (cycles - 1): only after the following instruction.
    interrupt_setup();
    cpu.nmi = 1;
    cpu.nmi_cycle = cpu.cycles + 2 - 1;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 0);
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);
}

TEST(InterruptPoll, IrqNeedsIClearAndStrictStamp) {
    interrupt_setup();
    cpu.irq = 2;
    cpu.irq_cycle = cpu.cycles;
    cpu.i = 1;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 0);
    cpu.i = 0;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);

    interrupt_setup();
    cpu.irq = 1;
    cpu.irq_cycle = cpu.cycles + 2 - 1;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 0);
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);
}

TEST(InterruptPoll, CliTakesEffectOneInstructionLate) {
    interrupt_setup();
    cpu_test_mem[0x0600] = 0x58;  // CLI
    cpu.i = 1;
    cpu.irq = 1;
    cpu.irq_cycle = 0;
    cpu_step_testbus();
    EXPECT_EQ(cpu.i, 0);
    EXPECT_EQ(cpu.pending, 0);
    cpu_step_testbus();  // one more instruction
    EXPECT_EQ(cpu.pending, 1);
    EXPECT_EQ(cpu.pc, 0x0602);
}

TEST(InterruptPoll, SeiStillLetsOneIrqIn) {
    interrupt_setup();
    cpu_test_mem[0x0600] = 0x78;  // SEI
    cpu.i = 0;
    cpu.irq = 1;
    cpu.irq_cycle = 0;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);
    cpu_take_interrupt_testbus();
    EXPECT_EQ(cpu.pc, 0xA000);
    EXPECT_EQ(cpu_test_mem[0x1FB] & 0x04, 0x04);  // the pushed P already has I
    EXPECT_EQ(cpu.pending, 0);                   // I now holds it off
}

TEST(InterruptPoll, PlpDelaysRtiDoesNot) {
    interrupt_setup();
    cpu_test_mem[0x0600] = 0x28;  // PLP of P with I clear
    cpu_test_mem[0x1FE] = 0x20;
    cpu.i = 1;
    cpu.irq = 1;
    cpu_step_testbus();
    EXPECT_EQ(cpu.i, 0);
    EXPECT_EQ(cpu.pending, 0);
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);

    interrupt_setup();
    cpu_test_mem[0x0600] = 0x40;  // RTI to $0600 with I clear
    cpu_test_mem[0x1FE] = 0x20;
    cpu_test_mem[0x1FF] = 0x00;
    cpu_test_mem[0x100] = 0x06;
    cpu.i = 1;
    cpu.irq = 1;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pending, 1);
}

TEST(InterruptEntry, PushesPcAndPWithoutB) {
    interrupt_setup();
    cpu.pc = 0x1234;
    set_flags("NC");
    cpu.irq = 1;
    cpu.pending = 1;
    uint64_t c0 = cpu.cycles;
    cpu_test_log_clear();
    cpu_take_interrupt_testbus();
    EXPECT_EQ(access_text(), "W01FD:12 W01FC:34 W01FB:A1 RFFFE:00 RFFFF:A0");
    EXPECT_EQ(cpu.cycles, c0 + 7);
    EXPECT_EQ(cpu.pc, 0xA000);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(cpu.s, 0xFA);
    // The IRQ line is still up but I is set now.
    EXPECT_EQ(cpu.pending, 0);
}

TEST(InterruptEntry, NmiWinsAndIsCleared) {
    interrupt_setup();
    cpu.nmi = 1;
    cpu.nmi_cycle = 0;
    cpu.irq = 1;
    cpu.pending = 1;
    cpu_take_interrupt_testbus();
    EXPECT_EQ(cpu.pc, 0x9000);
    EXPECT_EQ(cpu.nmi, 0);
}

TEST(InterruptEntry, NmiArrivingDuringIrqEntryIsDueAtOnce) {
    interrupt_setup();
    cpu.i = 0;
    cpu.irq = 1;
    cpu.pending = 1;
    cpu.nmi = 1;
    cpu.nmi_cycle = cpu.cycles + 3;  // raised within the seven entry cycles
    cpu_take_interrupt_testbus();
    EXPECT_EQ(cpu.pc, 0xA000);
    EXPECT_EQ(cpu.pending, 1);
}

TEST(InterruptEntry, NothingWithoutPending) {
    interrupt_setup();
    cpu.nmi = 1;
    uint64_t c0 = cpu.cycles;
    cpu_take_interrupt_testbus();
    EXPECT_EQ(cpu.pc, 0x0600);
    EXPECT_EQ(cpu.cycles, c0);
    EXPECT_EQ(cpu.s, 0xFD);
}

TEST(InterruptEntry, BrkWithLatchedNmiUsesNmiVector) {
    interrupt_setup();
    cpu_test_mem[0x0600] = 0x00;
    cpu.nmi = 1;
    cpu.nmi_cycle = cpu.cycles + 5;  // latched during the BRK
    cpu_step_testbus();
    EXPECT_EQ(cpu.pc, 0x9000);
    EXPECT_EQ(cpu.nmi, 0);
    EXPECT_EQ(cpu_test_mem[0x1FB] & 0x10, 0x10);  // still pushed as a BRK
    EXPECT_EQ(cpu.pending, 0);

    interrupt_setup();
    cpu_test_mem[0x0600] = 0x00;
    cpu_step_testbus();
    EXPECT_EQ(cpu.pc, 0xA000);
}

TEST(InterruptEntry, JammedCpuStillEntersInterrupts) {
    interrupt_setup();
    cpu_test_mem[0x0600] = 0x02;
    cpu_step_testbus();
    ASSERT_EQ(cpu.jammed, 1);
    cpu.nmi = 1;
    cpu.nmi_cycle = 0;
    cpu_step_testbus();  // a halted step still polls
    EXPECT_EQ(cpu.pending, 1);
    cpu_take_interrupt_testbus();
    EXPECT_EQ(cpu.pc, 0x9000);
    EXPECT_EQ(cpu_test_mem[0x1FD], 0x06);
    EXPECT_EQ(cpu_test_mem[0x1FC], 0x00);
    EXPECT_EQ(cpu.jammed, 1);
}

uint16_t hook_calls[8];
int hook_count;
void record_hook(uint16_t pc) {
    if (hook_count < 8) hook_calls[hook_count] = pc;
    hook_count++;
}
void patch_set_a(uint16_t pc) {
    record_hook((uint16_t)(pc | 0x8000));
    cpu.a = 0x77;
}

TEST(Hooks, ExecHookAtWatchPcsThenPatchHook) {
    interrupt_setup();
    poke(0x0600, {0xEA, 0xEA, 0x8D, 0x00, 0x03});  // NOP NOP STA $0300
    hook_count = 0;
    sys.pc_hook = record_hook;
    sys.watch_pc[0] = 0x0601;
    sys.watch_pc[1] = 0x0602;
    sys.watch_pc[2] = 0x0602;
    sys.patch_hook = patch_set_a;
    sys_patch_map[0x0602 >> 3] |= 1 << (0x0602 & 7);
    cpu_step_testbus();
    cpu_step_testbus();
    cpu_step_testbus();
    sys_patch_map[0x0602 >> 3] = 0;
    ASSERT_EQ(hook_count, 3);
    EXPECT_EQ(hook_calls[0], 0x0601);
    EXPECT_EQ(hook_calls[1], 0x0602);
    EXPECT_EQ(hook_calls[2], 0x8602);         // patch hook after the exec hook
    EXPECT_EQ(cpu_test_mem[0x0300], 0x77);    // the instruction runs on what the hook left
    sys = sys_state{};
}

}  // namespace
