// The 6502 register file and the interpreter's interface.
#pragma once
#include <cstdint>

struct cpu_state {
    uint8_t a, x, y, s;
    uint16_t pc;                 // address of the next opcode
    uint8_t c, z, i, d, v, n;    // flags as separate 0/1 bytes
    uint64_t cycles;             // CPU cycles since power; PPU dots = 3 x cycles
    uint8_t nmi;                 // NMI edge latched, not yet served
    uint8_t nmi_line;            // PPU NMI output last seen
    uint8_t irq;                 // IRQ sources asserting (cpu_irq_source bits)
    uint8_t jammed;
    uint8_t open_bus;            // last byte written at $2000 and above
    uint8_t i_before;            // I before the last CLI/SEI/PLP
    uint8_t i_delay;             // next poll uses i_before
    uint8_t pending;             // last poll: take an interrupt before the next instruction
    uint64_t nmi_cycle;
    uint64_t irq_cycle;
};
static_assert(sizeof(cpu_state) == 48, "cpu_state is copied whole as a 48-byte image");

extern cpu_state cpu;

// The sources on the IRQ line, one bit each in cpu.irq.
enum cpu_irq_source : uint8_t {
    IRQ_MAPPER = 1,              // the MMC3's scanline counter
    IRQ_FRAME = 2,               // the APU's frame counter
    IRQ_DMC = 4,                 // the DMC's sample end
};

// The devices' only writers of the IRQ line. A source asserts during a CPU
// cycle; the stamp records when the line went from idle to asserted, the
// moment the interrupt poll compares.
inline void cpu_irq_raise(cpu_irq_source source, uint64_t cycle) {
    if (cpu.irq == 0) cpu.irq_cycle = cycle;
    cpu.irq |= source;
}
inline void cpu_irq_release(cpu_irq_source source) { cpu.irq &= (uint8_t)~source; }
// The PPU's NMI output as the CPU's edge detector sees it: a rise latches an
// NMI stamped with its cycle.
inline void cpu_nmi_output(bool high, uint64_t cycle) {
    if (high && !cpu.nmi_line) {
        cpu.nmi = 1;
        cpu.nmi_cycle = cycle;
    }
    cpu.nmi_line = high;
}

// The status byte exists only while pushed or pulled: bit 5 always set, B as given;
// pulling drops bits 4-5.
template <class R = cpu_state> inline uint8_t cpu_pack_p(uint8_t b, const R& r = cpu) {
    return (uint8_t)(r.n << 7 | r.v << 6 | 0x20 | b << 4 | r.d << 3 | r.i << 2 | r.z << 1 | r.c);
}
template <class R = cpu_state> inline void cpu_unpack_p(uint8_t p, R& r = cpu) {
    r.c = p & 1;
    r.z = (p >> 1) & 1;
    r.i = (p >> 2) & 1;
    r.d = (p >> 3) & 1;
    r.v = (p >> 6) & 1;
    r.n = p >> 7;
}

void cpu_step();
void cpu_take_interrupt();
void cpu_power();
void cpu_reset();
// The interrupt poll: sets cpu.pending from the NMI/IRQ lines and the (delayed) I flag.
void cpu_poll();
// The frame run on the interpreter: instructions and interrupt entries until
// ppu.frame_done. The PPU and APU are brought up to the CPU only where the CPU
// could tell the difference (before a bus access outside RAM and ROM, before a
// hook, once the clock passes the next dot or cycle at which a device can raise
// an interrupt or end the picture), so the machine goes exactly as with
// cpu_step's catch-up after every instruction, and stands caught up on return.
void cpu_run_frame();
