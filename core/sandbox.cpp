// The subroutine sandbox and its bus: the PPU, APU, mapper and controllers are
// never reached; a private copy of the PPU's address latch answers the few
// PPU reads such code makes, and every other I/O read is a fault.
#include "core/sandbox.h"
#include "core/cart.h"
#include "core/hooks.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"
#include <cstdio>
#include <cstring>

sandbox_ppu sbp;
sandbox_result sandbox_last;
int64_t sandbox_steps_run;
// The port record of the run under way (the caller's); sbp between runs.
static sandbox_ppu* ports = &sbp;

static cpu_state cpu_save;
static sys_state sys_save;
static uint8_t ram_save[2048];
// All 8 KiB: the caller's image covers the first 2 KiB, but on boards with
// 8 KiB of work RAM the code may write above it, and those writes must not
// outlive the run either.
static uint8_t wram_save[8192];

void mem_sandbox_begin(sandbox_ppu* p) {
    p->vram_addr = ppu.v & 0x3FFF;
    p->toggle = 0;
    p->read_buffer = ppu.read_buffer;
    p->ctrl = ppu.ctrl;
    p->vs_latch = mapper.vs_latch;
}

static uint8_t vram_read(uint16_t a) {
    if (a >= 0x3F00) return ppu.palette[a & 0x1F];
    if (a >= 0x2000) return ppu.nt_ram[(ppu.nt_map[(a >> 10) & 3] + (a & 0x3FF)) & 0xFFF];
    int window = a >> 10;
    int bank = cart.mapper == MAPPER_VS ? window + ((ports->vs_latch & VS_LATCH_CHR) ? 8 : 0) : mapper.chr_bank[window];
    return mapper_chr_bank_ptr(bank)[a & 0x3FF];
}

uint8_t mem_sandbox_read(uint16_t addr) {
    if (addr >= 0x8000) return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF];
    if (addr >= 0x6000) return mapper_read_wram(addr);
    if (addr >= 0x2000 && addr < 0x4000) {
        switch (addr & 7) {
        case 2:
            ports->toggle = 0;
            return 0;
        case 7: {
            uint8_t old = ports->read_buffer;
            ports->read_buffer = vram_read(ports->vram_addr);
            ports->vram_addr = (uint16_t)((ports->vram_addr + ((ports->ctrl & 4) ? 32 : 1)) & 0x3FFF);
            return old;
        }
        default:
            break;
        }
    }
    sys.sandbox_fault = 1;
    return 0;
}

void mem_sandbox_write(uint16_t addr, uint8_t value) {
    if (addr >= 0x8000) return;                 // the board is not touched
    if (addr >= 0x6000) {
        cpu.open_bus = value;
        mapper_write_wram(addr, value);
        return;
    }
    if (addr >= 0x2000 && addr < 0x4000) {
        switch (addr & 7) {
        case 0:
            ports->ctrl = value;
            break;
        case 5:
            ports->toggle ^= 1;
            break;
        case 6:
            if (!ports->toggle) ports->vram_addr = (uint16_t)(((value << 8) & 0x3F00) | (ports->vram_addr & 0xFF));
            else ports->vram_addr = (uint16_t)((ports->vram_addr & 0xFF00) | value);
            ports->toggle ^= 1;
            break;
        default:
            break;
        }
        return;
    }
    if (addr == 0x4016) ports->vs_latch = value;
}

int cpu_sandbox_run(cpu_state* regs, uint16_t stop_pc, uint8_t* ram_image, uint8_t* wram_image, int max_steps,
                    sandbox_ppu* port_record) {
    if (!regs || !ram_image || !wram_image || !port_record) return -1;
    // The save buffers hold the live machine: a nested run would overwrite them.
    if (sys.sandbox) {
        fprintf(stderr, "sandbox: nested run refused\n");
        return -1;
    }
    cpu_save = cpu;
    sys_save = sys;
    memcpy(ram_save, ram, sizeof ram);
    memcpy(wram_save, cart.wram, sizeof wram_save);

    memcpy(ram, ram_image, sizeof ram);
    memcpy(cart.wram, wram_image, 2048);
    cpu = *regs;
    sys.sandbox = 1;
    sys.sandbox_fault = 0;
    // Replays take no copies of the machine; the whole of sys comes back afterwards.
    machine_hook_set({HOOK_EXEC, sys.pc_hook, nullptr, {}}, 0);
    ports = port_record;

    int count = 0;
    if (max_steps > 0 && cpu.pc != stop_pc) {
        while (!cpu.jammed) {
            cpu_step();
            count++;
            if (cpu.pc == stop_pc || count >= max_steps || sys.sandbox_fault) break;
        }
    }
    int result = (cpu.pc == stop_pc && !sys.sandbox_fault) ? count : -1;
    sandbox_last.steps = count;
    sandbox_last.fault = sys.sandbox_fault;
    sandbox_steps_run += count;

    memcpy(ram_image, ram, sizeof ram);
    memcpy(wram_image, cart.wram, 2048);
    *regs = cpu;

    memcpy(ram, ram_save, sizeof ram);
    memcpy(cart.wram, wram_save, sizeof wram_save);
    cpu = cpu_save;
    sys = sys_save;
    ports = &sbp;
    return result;
}
