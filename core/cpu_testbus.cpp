// The interpreter on the test bus (core/cpu_testbus.h): one flat 64 KiB memory, every
// access recorded in order, no devices, only the interrupt poll after each instruction.
#include "core/cpu_testbus.h"
#include "core/cpu_exec.h"

// Supplies the bus that the shared step and take_interrupt templates run on, so the interpreter's
// own code works over a flat array. Ordinary, dummy, zero page, stack and vector accesses all end
// in read or write, which touch cpu_test_mem and then log the access. The state refers to the
// global cpu, the same registers that unusual and sync look at.
uint8_t cpu_test_mem[65536];
cpu_test_access cpu_test_log[CPU_TEST_LOG_MAX];
int cpu_test_log_len;

void cpu_test_log_clear() { cpu_test_log_len = 0; }

namespace {

using namespace cpu_exec;

void test_log(uint16_t a, uint8_t v, uint8_t write) {
    // A full log drops the entry but still counts it: a 65th access leaves the length at 65, so
    // readers must stop at CPU_TEST_LOG_MAX.
    if (cpu_test_log_len < CPU_TEST_LOG_MAX) cpu_test_log[cpu_test_log_len] = {a, v, write};
    cpu_test_log_len++;
}

struct test_bus {
    struct state {
        cpu_state& r;
    };
    static const uint8_t* window(state&) { return nullptr; }
    static uint8_t read(state&, uint16_t a) {
        uint8_t v = cpu_test_mem[a];
        test_log(a, v, 0);
        return v;
    }
    static void dummy_read(state& s, uint16_t a) { read(s, a); }
    static void write(state&, uint16_t a, uint8_t v) {
        cpu_test_mem[a] = v;
        test_log(a, v, 1);
    }
    static uint8_t zp_read(state& s, uint8_t a) { return read(s, a); }
    static void zp_write(state& s, uint8_t a, uint8_t v) { write(s, a, v); }
    static uint8_t stack_read(state& s, uint8_t sp) { return read(s, 0x100 | sp); }
    static void stack_write(state& s, uint8_t sp, uint8_t v) { write(s, 0x100 | sp, v); }
    static uint8_t vector(state& s, uint16_t a) { return read(s, a); }
    static void begin(state&) {}
    static bool unusual(state&) { return sys.pc_hook || sys.patch_hook || cpu.jammed; }
    static void run_hooks(state&) { call_hooks(); }
    static void jammed(state&) {}
    static void count(state&) { sys.instructions++; }
    static void sync(state&) { cpu_poll_inline(); }
};

}  // namespace

void cpu_step_testbus() {
    test_bus::state s{cpu};
    step<test_bus>(s);
}

void cpu_take_interrupt_testbus() {
    test_bus::state s{cpu};
    take_interrupt<test_bus>(s);
}
