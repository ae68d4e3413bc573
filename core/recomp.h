// The native routine runtime: the unit descriptor, the dispatcher, the fit test and the
// helpers every generated routine shares. The helpers are inline: a routine calls them
// once or twice per 6502 instruction.
#pragma once
#include <cstdint>
#include "core/apu.h"
#include "core/cpu.h"
#include "core/cpu_idle.h"
#include "core/cpu_ops.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

typedef void (*recomp_routine_fn)();

// A generated unit (tools/recomp/ writes them).
struct recomp_unit {
    const uint16_t* entry;           // 32,768 entries by PC - $8000: 0, or 1 + routine index
    const recomp_routine_fn* funcs;  // routines in ascending order of entry address
    uint32_t count;                  // routines in funcs
    const char* sha1;                // SHA-1 text of PRG+CHR of the dump it was built from, or null
    const char* sha1_masked;         // the same with the operand bytes zeroed, or null
    const uint16_t* operands;        // zero-ended addresses of operands read from the dump at run time
    // A unit built from a MAME set, whose two CHR chips could be either way round: the masked
    // SHA-1 with them swapped (sha1_masked holds the other order); null for a unit built
    // from an image.
    const char* sha1_masked_swapped = nullptr;
};

#ifdef QUILL_NATIVE_GAME
// The game's unit, present only in a build given a dump, and only where quill_native_game
// is linked (native/): the core itself never refers to it.
extern const recomp_unit unit_prg_8000;
extern const uint16_t entry_prg_8000[32768];
extern const recomp_routine_fn funcs_prg_8000[];
extern const char recomp_rom_sha1[];
extern const char recomp_rom_sha1_masked[];
extern const char recomp_rom_sha1_masked_swapped[];
extern const uint16_t recomp_rom_operands[];
#endif

// The unit the dispatcher and the fit test use: none until one is installed (the game's
// unit installs itself where it is linked, tests and the test cartridge their own). Null
// removes it.
void recomp_install_unit(const recomp_unit* unit);
const recomp_unit* recomp_installed_unit();

// 1 when a routine ran, 0 when none owns cpu.pc (the frame run then interprets). The
// routines that follow it run too, as long as the frame run would only call again.
int recomp_run();
// Tests: one routine per call of recomp_run, so that they can look at the machine between.
extern uint8_t recomp_single_dispatch;
// 1 when the installed unit may run on the loaded cartridge, else 0.
int recomp_fits_cart();

// ---- helpers of the generated code ----

// Deferred catch-up, as the interpreter's frame run does it. The PPU and APU say when they
// can next do something the CPU notices without a register access; until the CPU's clock
// passes that point (`recomp_deadline`, 0 when nothing is deferred) an instruction's sync
// only polls the interrupt lines. The devices are brought up before every access beyond
// RAM and ROM (to the cycle before the instruction, where the interpreter has them),
// before the hooks, at the sync after such an access, and when the routine returns.
extern uint64_t recomp_deadline;
int recomp_sync_full();
void recomp_plan();

// Devices to the CPU's clock (the instruction about to run has not counted its cycles yet);
// the instruction's sync catches them up again and plans anew.
inline void recomp_settle() {
    if (recomp_deadline) {
        recomp_deadline = 0;
        ppu_run_to(3 * cpu.cycles);
        apu_run_to(cpu.cycles);
    }
}
inline void recomp_settle_if(bool beyond_ram_and_rom) {
    if (beyond_ram_and_rom) recomp_settle();
}
// An access that reaches one device only, at an address known when the code was written:
// that device to the CPU's clock, the other left deferred until the instruction's sync
// brings both up (a device's state depends only on its own registers and the clock).
inline void recomp_settle_ppu() {
    if (recomp_deadline) {
        recomp_deadline = 0;
        ppu_run_to(3 * cpu.cycles);
    }
}
inline void recomp_settle_apu() {
    if (recomp_deadline) {
        recomp_deadline = 0;
        apu_run_to(cpu.cycles);
    }
}
// After a PPU register write made with the devices deferred (none brought up before it): a
// write the PPU keeps for its dot leaves the deadline standing, as the interpreter's frame
// run leaves it; one it did at once it caught up to itself, and the sync brings the rest.
inline void recomp_ppu_written() {
    if (recomp_deadline && !ppu_writes_kept()) recomp_deadline = 0;
}
// The accesses that reach a device: the PPU, APU and I/O registers, and for writes the
// mapper's at $8000 and above; a dummy read in a page that holds registers. Work RAM and
// the rest of $4020-$7FFF reach none, so they leave the devices deferred.
inline bool recomp_device_read(uint16_t addr) { return cpu_device_range(addr); }
inline bool recomp_device_write(uint16_t addr) { return cpu_device_range(addr) || addr >= 0x8000; }
inline bool recomp_device_page(uint16_t base) { return (uint16_t)((base & 0xFF00) - 0x2000) <= 0x2000; }

// An idle loop (core/cpu_idle.h) from head to its last instruction at branch, after a pass
// whose sync did not stop the routine: the further passes that end by the deadline are
// counted at once, as the interpreter's frame run counts them.
inline void recomp_idle_loop(uint16_t head, uint16_t branch) {
    if (cpu.cycles >= recomp_deadline) return;
    cpu.pc = head;
    if (const idle_loop* l = idle_loop_at(head, branch)) idle_skip(*l, recomp_deadline);
}
// After an interrupt entry from ret and the handler's first instruction: an IRQ storm's
// further rounds counted (the native frame run's side of idle_storm_skip).
void recomp_idle_storm(uint16_t ret);

// The end of every native instruction: devices to the CPU's clock, the interrupt poll.
// Nonzero when the routine must stop (interrupt pending or picture complete).
inline int sys_sync() {
    if (cpu.cycles <= recomp_deadline) {
        cpu_poll_inline();
        return cpu.pending;
    }
    return recomp_sync_full();
}

inline uint8_t recomp_prg(uint16_t addr) { return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF]; }

inline uint8_t mem_read(uint16_t addr) {
    if (addr < 0x2000) return ram[addr & 0x7FF];
    if (addr & 0x8000) return recomp_prg(addr);
    return mem_read_slow(addr);
}

inline void mem_write(uint16_t addr, uint8_t value) {
    if (addr < 0x2000) ram[addr & 0x7FF] = value;
    else mem_write_slow(addr, value);
}

// Indexed read with the read timing: a carry into the high byte costs a cycle and reads
// the uncarried address first when that lies among the registers and work RAM.
inline uint8_t rd_idx(uint16_t base, uint8_t index) {
    uint16_t ea = (uint16_t)(base + index);
    if ((base ^ ea) & 0x100) {
        cpu.cycles++;
        uint16_t u = cpu_uncarried(base, ea);
        if (cpu_io_range(u)) mem_read_slow(u);
    }
    return mem_read(ea);
}

// Store and read-modify-write timing: the uncarried address is always read first (when it
// lies among the registers and work RAM); no penalty cycle.
inline uint16_t recomp_wr_idx(uint16_t base, uint8_t index) {
    uint16_t ea = (uint16_t)(base + index);
    uint16_t u = cpu_uncarried(base, ea);
    if (cpu_io_range(u)) mem_read_slow(u);
    return ea;
}

inline uint16_t recomp_zp_ptr(uint8_t zp) { return (uint16_t)(ram[zp] | ram[(uint8_t)(zp + 1)] << 8); }

inline void push16(uint16_t value) {
    ram[0x100 | cpu.s] = (uint8_t)(value >> 8);
    ram[0x100 | (uint8_t)(cpu.s - 1)] = (uint8_t)value;
    cpu.s -= 2;
}

inline uint16_t pop16() {
    uint16_t v = (uint16_t)(ram[0x100 | (uint8_t)(cpu.s + 1)] | ram[0x100 | (uint8_t)(cpu.s + 2)] << 8);
    cpu.s += 2;
    return v;
}

inline void recomp_push8(uint8_t v) { ram[0x100 | cpu.s--] = v; }
inline uint8_t recomp_pop8() { return ram[0x100 | ++cpu.s]; }
