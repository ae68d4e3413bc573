// Placeholder until the interpreter lands.
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/apu.h"
cpu_state cpu;
const uint8_t base_cycles[256] = {};
void cpu_poll() {}
void cpu_step() { cpu.cycles += 2; ppu_run_to(3 * cpu.cycles); apu_run_to(cpu.cycles); }
void cpu_take_interrupt() {}
void cpu_power() { cpu = cpu_state{}; cpu.s = 0xFD; cpu.i = 1; cpu.cycles = 7; cpu.pc = mapper.prg_ptr[3][0x1FFC] | mapper.prg_ptr[3][0x1FFD] << 8; }
void cpu_reset() { cpu.s -= 3; cpu.cycles += 7; cpu.i = 1; cpu.pc = mapper.prg_ptr[3][0x1FFC] | mapper.prg_ptr[3][0x1FFD] << 8; }
