// The 65816 interpreter: register record, bus callbacks, step and subroutine call.
#pragma once
#include <cstdint>

// One byte at a 24-bit address (bank in bits 16-23).
typedef uint8_t (*bus_read_fn)(void *user, uint32_t addr);
typedef void (*bus_write_fn)(void *user, uint32_t addr, uint8_t value);

// Pages of the 24-bit space, 4 KiB each, that the core may read or write directly instead
// of through the callbacks: an entry points at the page's 4,096 bytes where an access there
// does nothing but read or write that byte (plain RAM or ROM), null where the callback must
// see it (ports, open bus, anything with a side effect). The caller fills it from its own
// memory map, keeps it alive while the core runs, and rebuilds it when memory moves.
struct cpu816_pages {
    const uint8_t *read[4096];
    uint8_t *write[4096];
};

struct cpu816_state {
    uint16_t A;           // 8-bit accumulator mode: low byte is A, high byte (B) kept
    uint16_t X, Y;        // high bytes 0 in 8-bit index mode
    uint16_t S;           // high byte 1 in emulation mode
    uint16_t D;           // direct page
    uint16_t PC;          // within bank PBR
    uint8_t DBR, PBR;
    uint8_t P;            // C Z I D X M V N from bit 0
    uint8_t E;            // emulation flag
    uint8_t halted;       // WAI, STP, or a call out of steps
    uint8_t broke;        // BRK or COP
    uint64_t cycles;
    void *user;           // handed to both callbacks
    bus_read_fn read;
    bus_write_fn write;
    const cpu816_pages *pages;  // null: every access through the callbacks
    uint64_t bus_writes;        // writes handed to `write` so far
};

enum {
    CPU816_C = 0x01, CPU816_Z = 0x02, CPU816_I = 0x04, CPU816_D = 0x08,
    CPU816_X = 0x10, CPU816_M = 0x20, CPU816_V = 0x40, CPU816_N = 0x80,
};

// Executes exactly one instruction at PBR:PC.
void cpu816_step(cpu816_state *c);
// Executes instructions as that many cpu816_step calls would, at most max_steps, and returns
// how many ran. It stops after an instruction that leaves halted or broke set, after one that
// leaves S at `home` with PC $0000 (near) or $FF:0000 (far), the return to the sentinel a
// call pushes, and, with stop_on_write nonzero, after one that wrote through the callback.
int cpu816_run(cpu816_state *c, int max_steps, uint16_t home, int near, int stop_on_write);
// Runs the routine at addr (bank:offset) until it returns by RTS (near) or RTL.
// Returns the number of steps, or -1 (BRK/COP, WAI/STP, or max_steps reached).
int cpu816_call(cpu816_state *c, uint32_t addr, int near, int max_steps);
// Emulation-mode reset through the vector at $00:FFFC.
void cpu816_reset(cpu816_state *c);
// Takes an NMI (nmi != 0) or IRQ at once, whatever P.I says.
void cpu816_interrupt(cpu816_state *c, int nmi);
