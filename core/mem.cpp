// The CPU bus: PPU and APU registers, controller ports with the VS. System inputs,
// the coin meter, OAM DMA (the PPU's), work RAM and the mapper.
#include "core/mem.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"

static inline uint8_t prg_read(uint16_t addr) { return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF]; }

// Port p's serial bit: while the strobe is high the register keeps reloading, so bit 0 of
// the buttons; otherwise the shift register moves, filling with 1s.
static uint8_t port_read(int p) {
    if (sys.strobe) return sys.pad[p] & 1;
    uint8_t bit = sys.shift[p] & 1;
    sys.shift[p] = (uint8_t)(sys.shift[p] >> 1 | 0x80);
    return bit;
}

static void port_write(uint8_t value) {
    if (!sys.strobe) {
        sys.strobe = value & 1;
        if (sys.strobe) {
            sys.shift[0] = sys.pad[0];
            sys.shift[1] = sys.pad[1];
        }
    } else {
        sys.shift[0] = sys.pad[0];
        sys.shift[1] = sys.pad[1];
        if (!(value & 1)) sys.strobe = 0;
    }
    if (cart.mapper == MAPPER_VS) {
        uint8_t old = mapper.vs_latch;
        mapper.vs_latch = value;
        if ((old ^ value) & VS_LATCH_CHR) mapper_update_pointers();
    }
}

// The cabinet's coin meter counts rising edges of bit 0; bit 31 keeps the level.
static void coin_meter_write(uint8_t value) {
    const uint32_t level = 0x80000000u;
    if (!(value & 1)) sys.coin_counter &= ~level;
    else if (!(sys.coin_counter & level)) sys.coin_counter = ((sys.coin_counter + 1) & ~level) | level;
}

uint8_t mem_read_slow(uint16_t addr) {
    if (addr & 0x8000) return prg_read(addr);
    if (addr < 0x2000) return ram[addr & 0x7FF];
    if (sys.sandbox) return mem_sandbox_read(addr);
    if (addr < 0x4000) return ppu_reg_read(addr & 7);
    if (addr >= 0x4020) return mapper_read_wram(addr);
    switch (addr) {
    case 0x4015:
        return apu_read_status();
    case 0x4016:
        if (cart.vs)
            return (uint8_t)(port_read(0) | (sys.vs_coin & 4) | (sys.dip & 3) << 3 | (sys.vs_coin & 3) << 5);
        return (uint8_t)(0x40 | port_read(0));
    case 0x4017:
        if (cart.vs) return (uint8_t)(port_read(1) | (sys.dip & 0xFC));
        return (uint8_t)(0x40 | port_read(1));
    default:
        return cpu.open_bus;
    }
}

void mem_write_slow(uint16_t addr, uint8_t value) {
    if (addr < 0x2000) {
        ram[addr & 0x7FF] = value;
        return;
    }
    if (sys.sandbox) {
        mem_sandbox_write(addr, value);
        return;
    }
    cpu.open_bus = value;
    if (addr < 0x4000) ppu_reg_write(addr & 7, value);
    else if (addr & 0x8000) mapper_write_rom(addr, value);
    else if (addr >= 0x4020) {
        if (addr == 0x4020 && cart.vs) coin_meter_write(value);
        else mapper_write_wram(addr, value);
    } else if (addr == 0x4014) ppu_oam_dma(value);  // copies through the read path, stalls the CPU
    else if (addr == 0x4016) port_write(value);
    else apu_write(addr, value);
}
