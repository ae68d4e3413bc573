// The interpreter against a plain 64 KiB test memory instead of the machine's bus.
// Every access (opcode and operand fetches, zero page, stack, vectors, dummy reads) is
// recorded in order; the machine's devices are not touched and no catch-up runs,
// only the interrupt poll. Tests set `cpu` and `cpu_test_mem`, step, and check.
#pragma once
#include <cstdint>

struct cpu_test_access {
    uint16_t addr;
    uint8_t value;
    uint8_t write;               // 0 read, 1 write
};

enum { CPU_TEST_LOG_MAX = 64 };

extern uint8_t cpu_test_mem[65536];
extern cpu_test_access cpu_test_log[CPU_TEST_LOG_MAX];
extern int cpu_test_log_len;     // accesses since the last clear (may exceed the log's room)

void cpu_test_log_clear();
void cpu_step_testbus();
void cpu_take_interrupt_testbus();
