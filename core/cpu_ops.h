// What each 6502 instruction does to the registers and flags once its operand is known,
// one function per operation, named after the mnemonic. The interpreter (core/cpu.cpp)
// calls them from its handlers and the native routines (emitted by tools/recomp/) call
// them by name, so the two share every result and every flag. Each works on the register
// file `cpu` unless given another: the interpreter's frame run keeps the registers in a
// copy of its own while it runs (core/cpu.cpp).
#pragma once
#include <cstdint>
#include "core/cpu.h"

// Forced inline: these are the interpreter's inner loop.
#define CPU_INLINE inline __attribute__((always_inline))

template <class R = cpu_state> CPU_INLINE void op_zn(uint8_t v, R& reg = cpu) {
    reg.z = v == 0;
    reg.n = v >> 7;
}

// The interrupt poll (sets cpu.pending from the NMI and IRQ lines and the I flag, or the I
// before the last CLI/SEI/PLP).
template <class R = cpu_state> CPU_INLINE void cpu_poll_inline(R& reg = cpu) {
    uint8_t i = reg.i;
    if (reg.i_delay) {
        reg.i_delay = 0;
        i = reg.i_before;
    }
    // An interrupt raised during the instruction's last cycle waits one more instruction.
    uint64_t limit = reg.cycles - 1;
    reg.pending = (reg.nmi && reg.nmi_cycle < limit) || (reg.irq && !i && reg.irq_cycle < limit);
}

// ---- addressing ----

// Registers and work RAM: the only range where a dummy read can be seen.
CPU_INLINE bool cpu_io_range(uint16_t a) { return (uint16_t)(a - 0x2000) < 0x6000; }
// The PPU, APU and I/O registers ($2000-$401F): of that range, the part where an access
// reaches a device.
CPU_INLINE bool cpu_device_range(uint16_t a) { return (uint16_t)(a - 0x2000) < 0x2020; }
// The byte the uncarried index sum addresses: base high byte, sum low byte.
CPU_INLINE uint16_t cpu_uncarried(uint16_t base, uint16_t ea) { return (uint16_t)((base & 0xFF00) | (ea & 0xFF)); }

// ---- reads: the operand byte ----

template <class R = cpu_state> CPU_INLINE void op_adc(uint8_t m, R& reg = cpu) {
    unsigned sum = reg.a + m + reg.c;
    reg.v = ((~(reg.a ^ m) & (reg.a ^ sum)) >> 7) & 1;
    reg.c = sum >> 8;
    reg.a = (uint8_t)sum;
    op_zn(reg.a, reg);
}
template <class R = cpu_state> CPU_INLINE void op_sbc(uint8_t m, R& reg = cpu) { op_adc(m ^ 0xFF, reg); }

template <class R = cpu_state> CPU_INLINE void op_compare(uint8_t r, uint8_t m, R& reg = cpu) {
    reg.c = r >= m;
    op_zn((uint8_t)(r - m), reg);
}
template <class R = cpu_state> CPU_INLINE void op_cmp(uint8_t m, R& reg = cpu) { op_compare(reg.a, m, reg); }
template <class R = cpu_state> CPU_INLINE void op_cpx(uint8_t m, R& reg = cpu) { op_compare(reg.x, m, reg); }
template <class R = cpu_state> CPU_INLINE void op_cpy(uint8_t m, R& reg = cpu) { op_compare(reg.y, m, reg); }

template <class R = cpu_state> CPU_INLINE void op_lda(uint8_t m, R& reg = cpu) { reg.a = m; op_zn(m, reg); }
template <class R = cpu_state> CPU_INLINE void op_ldx(uint8_t m, R& reg = cpu) { reg.x = m; op_zn(m, reg); }
template <class R = cpu_state> CPU_INLINE void op_ldy(uint8_t m, R& reg = cpu) { reg.y = m; op_zn(m, reg); }
template <class R = cpu_state> CPU_INLINE void op_lax(uint8_t m, R& reg = cpu) { reg.a = reg.x = m; op_zn(m, reg); }
template <class R = cpu_state> CPU_INLINE void op_lxa(uint8_t m, R& reg = cpu) { op_lax(m, reg); }
template <class R = cpu_state> CPU_INLINE void op_las(uint8_t m, R& reg = cpu) { reg.a = reg.x = reg.s = m & reg.s; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_and(uint8_t m, R& reg = cpu) { reg.a &= m; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_ora(uint8_t m, R& reg = cpu) { reg.a |= m; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_eor(uint8_t m, R& reg = cpu) { reg.a ^= m; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_bit(uint8_t m, R& reg = cpu) { reg.z = (reg.a & m) == 0; reg.n = m >> 7; reg.v = (m >> 6) & 1; }
template <class R = cpu_state> CPU_INLINE void op_anc(uint8_t m, R& reg = cpu) { reg.a &= m; op_zn(reg.a, reg); reg.c = reg.n; }
template <class R = cpu_state> CPU_INLINE void op_alr(uint8_t m, R& reg = cpu) {
    uint8_t t = reg.a & m;
    reg.c = t & 1;
    reg.a = t >> 1;
    op_zn(reg.a, reg);
}
template <class R = cpu_state> CPU_INLINE void op_arr(uint8_t m, R& reg = cpu) {
    uint8_t t = reg.a & m;
    reg.a = (uint8_t)(t >> 1 | reg.c << 7);
    op_zn(reg.a, reg);
    reg.c = t >> 7;
    reg.v = ((reg.a >> 6) ^ (reg.a >> 5)) & 1;
}
template <class R = cpu_state> CPU_INLINE void op_ane(uint8_t m, R& reg = cpu) { reg.a = (reg.a | 0xEE) & reg.x & m; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_sbx(uint8_t m, R& reg = cpu) {
    uint8_t t = reg.a & reg.x;
    reg.c = t >= m;
    reg.x = (uint8_t)(t - m);
    op_zn(reg.x, reg);
}

// ---- read-modify-write: the byte read in, the byte to store out ----

template <class R = cpu_state> CPU_INLINE uint8_t op_asl(uint8_t v, R& reg = cpu) { reg.c = v >> 7; uint8_t r = (uint8_t)(v << 1); op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_lsr(uint8_t v, R& reg = cpu) { reg.c = v & 1; uint8_t r = v >> 1; op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_rol(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v << 1 | reg.c); reg.c = v >> 7; op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_ror(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v >> 1 | reg.c << 7); reg.c = v & 1; op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_inc(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v + 1); op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_dec(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v - 1); op_zn(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_slo(uint8_t v, R& reg = cpu) { reg.c = v >> 7; uint8_t r = (uint8_t)(v << 1); op_ora(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_rla(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v << 1 | reg.c); reg.c = v >> 7; op_and(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_sre(uint8_t v, R& reg = cpu) { reg.c = v & 1; uint8_t r = v >> 1; op_eor(r, reg); return r; }
// The carry out of the ROR is the carry into the ADC.
template <class R = cpu_state> CPU_INLINE uint8_t op_rra(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v >> 1 | reg.c << 7); reg.c = v & 1; op_adc(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_dcp(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v - 1); op_cmp(r, reg); return r; }
template <class R = cpu_state> CPU_INLINE uint8_t op_isc(uint8_t v, R& reg = cpu) { uint8_t r = (uint8_t)(v + 1); op_sbc(r, reg); return r; }

// ---- stores: the byte written ----

template <class R = cpu_state> CPU_INLINE uint8_t op_sta(R& reg = cpu) { return reg.a; }
template <class R = cpu_state> CPU_INLINE uint8_t op_stx(R& reg = cpu) { return reg.x; }
template <class R = cpu_state> CPU_INLINE uint8_t op_sty(R& reg = cpu) { return reg.y; }
template <class R = cpu_state> CPU_INLINE uint8_t op_sax(R& reg = cpu) { return reg.a & reg.x; }

// SHA, SHX, SHY, TAS: the byte is ANDed with h1 = (base high byte + 1), and a carried
// index sum puts that byte on the high address lines.
template <class R = cpu_state> CPU_INLINE uint8_t op_sha(uint8_t h1, R& reg = cpu) { return reg.a & reg.x & h1; }
template <class R = cpu_state> CPU_INLINE uint8_t op_shx(uint8_t h1, R& reg = cpu) { return reg.x & h1; }
template <class R = cpu_state> CPU_INLINE uint8_t op_shy(uint8_t h1, R& reg = cpu) { return reg.y & h1; }
template <class R = cpu_state> CPU_INLINE uint8_t op_tas(uint8_t h1, R& reg = cpu) { reg.s = reg.a & reg.x; return reg.s & h1; }
CPU_INLINE uint16_t op_sh_address(uint16_t base, uint16_t ea, uint8_t v) {
    return (base ^ ea) & 0x100 ? (uint16_t)(v << 8 | (ea & 0xFF)) : ea;
}

// ---- branches: taken or not ----

template <class R = cpu_state> CPU_INLINE bool op_bpl(R& reg = cpu) { return !reg.n; }
template <class R = cpu_state> CPU_INLINE bool op_bmi(R& reg = cpu) { return reg.n; }
template <class R = cpu_state> CPU_INLINE bool op_bvc(R& reg = cpu) { return !reg.v; }
template <class R = cpu_state> CPU_INLINE bool op_bvs(R& reg = cpu) { return reg.v; }
template <class R = cpu_state> CPU_INLINE bool op_bcc(R& reg = cpu) { return !reg.c; }
template <class R = cpu_state> CPU_INLINE bool op_bcs(R& reg = cpu) { return reg.c; }
template <class R = cpu_state> CPU_INLINE bool op_bne(R& reg = cpu) { return !reg.z; }
template <class R = cpu_state> CPU_INLINE bool op_beq(R& reg = cpu) { return reg.z; }

// ---- implied ----

template <class R = cpu_state> CPU_INLINE void op_tax(R& reg = cpu) { reg.x = reg.a; op_zn(reg.x, reg); }
template <class R = cpu_state> CPU_INLINE void op_tay(R& reg = cpu) { reg.y = reg.a; op_zn(reg.y, reg); }
template <class R = cpu_state> CPU_INLINE void op_txa(R& reg = cpu) { reg.a = reg.x; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_tya(R& reg = cpu) { reg.a = reg.y; op_zn(reg.a, reg); }
template <class R = cpu_state> CPU_INLINE void op_tsx(R& reg = cpu) { reg.x = reg.s; op_zn(reg.x, reg); }
template <class R = cpu_state> CPU_INLINE void op_txs(R& reg = cpu) { reg.s = reg.x; }
template <class R = cpu_state> CPU_INLINE void op_inx(R& reg = cpu) { reg.x++; op_zn(reg.x, reg); }
template <class R = cpu_state> CPU_INLINE void op_iny(R& reg = cpu) { reg.y++; op_zn(reg.y, reg); }
template <class R = cpu_state> CPU_INLINE void op_dex(R& reg = cpu) { reg.x--; op_zn(reg.x, reg); }
template <class R = cpu_state> CPU_INLINE void op_dey(R& reg = cpu) { reg.y--; op_zn(reg.y, reg); }
template <class R = cpu_state> CPU_INLINE void op_clc(R& reg = cpu) { reg.c = 0; }
template <class R = cpu_state> CPU_INLINE void op_sec(R& reg = cpu) { reg.c = 1; }
template <class R = cpu_state> CPU_INLINE void op_clv(R& reg = cpu) { reg.v = 0; }
template <class R = cpu_state> CPU_INLINE void op_cld(R& reg = cpu) { reg.d = 0; }
template <class R = cpu_state> CPU_INLINE void op_sed(R& reg = cpu) { reg.d = 1; }
// The poll after CLI, SEI and PLP still sees the old I.
template <class R = cpu_state> CPU_INLINE void op_cli(R& reg = cpu) { reg.i_before = reg.i; reg.i_delay = 1; reg.i = 0; }
template <class R = cpu_state> CPU_INLINE void op_sei(R& reg = cpu) { reg.i_before = reg.i; reg.i_delay = 1; reg.i = 1; }

// Stack operations: the byte pushed, or the byte pulled.
template <class R = cpu_state> CPU_INLINE uint8_t op_pha(R& reg = cpu) { return reg.a; }
template <class R = cpu_state> CPU_INLINE uint8_t op_php(R& reg = cpu) { return cpu_pack_p(1, reg); }
template <class R = cpu_state> CPU_INLINE void op_pla(uint8_t v, R& reg = cpu) { reg.a = v; op_zn(v, reg); }
template <class R = cpu_state> CPU_INLINE void op_plp(uint8_t p, R& reg = cpu) { reg.i_before = reg.i; reg.i_delay = 1; cpu_unpack_p(p, reg); }

// BRK, after pushing the return address and P with B: the vector to load. An NMI latched
// by now hijacks the BRK's vector fetch.
template <class R = cpu_state> CPU_INLINE uint16_t op_brk(R& reg = cpu) {
    reg.i = 1;
    if (reg.nmi) {
        reg.nmi = 0;
        return 0xFFFA;
    }
    return 0xFFFE;
}
template <class R = cpu_state> CPU_INLINE void op_jam(R& reg = cpu) { reg.jammed = 1; }
