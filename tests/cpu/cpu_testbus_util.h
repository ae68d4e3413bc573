// Helpers for driving the interpreter on the recording test bus.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "core/cpu.h"
#include "core/cpu_testbus.h"
#include "core/sys.h"

using mem_list = std::vector<std::pair<uint16_t, uint8_t>>;

// Flags as letters: "NVDIZC" subset; anything not named is 0.
inline void set_flags(const char* f) {
    cpu.n = strchr(f, 'N') != nullptr;
    cpu.v = strchr(f, 'V') != nullptr;
    cpu.d = strchr(f, 'D') != nullptr;
    cpu.i = strchr(f, 'I') != nullptr;
    cpu.z = strchr(f, 'Z') != nullptr;
    cpu.c = strchr(f, 'C') != nullptr;
}

inline std::string flags_text() {
    std::string s;
    if (cpu.n) s += 'N';
    if (cpu.v) s += 'V';
    if (cpu.d) s += 'D';
    if (cpu.i) s += 'I';
    if (cpu.z) s += 'Z';
    if (cpu.c) s += 'C';
    return s;
}

// A clean CPU at `pc` with zeroed test memory, no hooks, no pending lines.
inline void testbus_reset(uint16_t pc = 0x0600) {
    memset(cpu_test_mem, 0, sizeof cpu_test_mem);
    cpu = cpu_state{};
    cpu.s = 0xFD;
    cpu.pc = pc;
    cpu.cycles = 100;
    sys = sys_state{};
    cpu_test_log_clear();
}

inline void poke(uint16_t addr, const std::vector<uint8_t>& bytes) {
    for (size_t k = 0; k < bytes.size(); k++) cpu_test_mem[(uint16_t)(addr + k)] = bytes[k];
}

// "R0600:BD W2000:05 ..." for the recorded accesses.
inline std::string access_text() {
    std::string s;
    int n = cpu_test_log_len < CPU_TEST_LOG_MAX ? cpu_test_log_len : CPU_TEST_LOG_MAX;
    for (int k = 0; k < n; k++) {
        char buf[16];
        snprintf(buf, sizeof buf, "%s%c%04X:%02X", k ? " " : "", cpu_test_log[k].write ? 'W' : 'R',
                 cpu_test_log[k].addr, cpu_test_log[k].value);
        s += buf;
    }
    return s;
}

// Steps one instruction and returns the cycles it took.
inline uint64_t step_cycles() {
    uint64_t c0 = cpu.cycles;
    cpu_step_testbus();
    return cpu.cycles - c0;
}
