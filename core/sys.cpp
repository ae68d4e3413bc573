// Placeholder until the machine lands.
#include "core/sys.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/apu.h"
#include "core/recomp.h"
#include <cstring>
sys_state sys;
uint8_t ram[2048];
uint8_t sys_patch_map[8192];
int nes_load(const char* path) { if (cart_load(path) != 0) return -1; nes_power(); return 0; }
void nes_power() { memset(ram, 0, sizeof ram); mapper_init(); ppu_power(); apu_reset(); cpu_power(); ppu_run_to(3 * cpu.cycles); apu_run_to(cpu.cycles); cpu_poll(); }
void nes_reset() { mapper_reset(); ppu_reset(); cpu_reset(); }
void nes_set_pad(int port, uint8_t b) { sys.pad[port & 1] = b; }
void nes_set_vs_coin(uint8_t bits) { sys.vs_coin = bits & 7; }
void nes_run_frame() { ppu.frame_done = 0; while (!ppu.frame_done) { if (cpu.pending) cpu_take_interrupt(); if (!sys.native || !recomp_run()) cpu_step(); } }
