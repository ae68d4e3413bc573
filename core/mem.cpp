// Placeholder until the bus lands.
#include "core/mem.h"
#include "core/mapper.h"
#include "core/sys.h"
uint8_t mem_read_slow(uint16_t addr) { return addr >= 0x8000 ? mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF] : mapper_read_wram(addr); }
void mem_write_slow(uint16_t addr, uint8_t v) { if (addr < 0x2000) ram[addr & 0x7FF] = v; else if (addr >= 0x8000) mapper_write_rom(addr, v); else mapper_write_wram(addr, v); }
