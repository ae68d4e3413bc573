// The CPU bus outside RAM and the PRG windows.
#pragma once
#include <cstdint>

uint8_t mem_read_slow(uint16_t addr);
void mem_write_slow(uint16_t addr, uint8_t value);
