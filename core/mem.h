// The CPU bus outside RAM and the PRG windows.
#pragma once
#include <cstdint>

// A read at $2000 and above ($8000-$FFFF answered from the PRG windows).
uint8_t mem_read_slow(uint16_t addr);
// A write of any address.
void mem_write_slow(uint16_t addr, uint8_t value);

// The bus of a sandboxed subroutine run (`sys.sandbox` set): $2000-$FFFF writes and
// $2000-$7FFF reads go here instead of the devices.
uint8_t mem_sandbox_read(uint16_t addr);
void mem_sandbox_write(uint16_t addr, uint8_t value);
