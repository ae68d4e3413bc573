// What each 6502 instruction does to the registers and flags once its operand is known,
// one function per operation, named after the mnemonic. The interpreter (core/cpu.cpp)
// calls them from its handlers and the native routines (emitted by tools/recomp/) call
// them by name, so the two share every result and every flag.
#pragma once
#include <cstdint>
#include "core/cpu.h"

// Forced inline: these are the interpreter's inner loop.
#define CPU_INLINE inline __attribute__((always_inline))

CPU_INLINE void op_zn(uint8_t v) {
    cpu.z = v == 0;
    cpu.n = v >> 7;
}

// The interrupt poll (sets cpu.pending from the NMI and IRQ lines and the I flag, or the I
// before the last CLI/SEI/PLP).
CPU_INLINE void cpu_poll_inline() {
    uint8_t i = cpu.i;
    if (cpu.i_delay) {
        cpu.i_delay = 0;
        i = cpu.i_before;
    }
    // An interrupt raised during the instruction's last cycle waits one more instruction.
    uint64_t limit = cpu.cycles - 1;
    cpu.pending = (cpu.nmi && cpu.nmi_cycle < limit) || (cpu.irq && !i && cpu.irq_cycle < limit);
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

CPU_INLINE void op_adc(uint8_t m) {
    unsigned sum = cpu.a + m + cpu.c;
    cpu.v = ((~(cpu.a ^ m) & (cpu.a ^ sum)) >> 7) & 1;
    cpu.c = sum >> 8;
    cpu.a = (uint8_t)sum;
    op_zn(cpu.a);
}
CPU_INLINE void op_sbc(uint8_t m) { op_adc(m ^ 0xFF); }

CPU_INLINE void op_compare(uint8_t r, uint8_t m) {
    cpu.c = r >= m;
    op_zn((uint8_t)(r - m));
}
CPU_INLINE void op_cmp(uint8_t m) { op_compare(cpu.a, m); }
CPU_INLINE void op_cpx(uint8_t m) { op_compare(cpu.x, m); }
CPU_INLINE void op_cpy(uint8_t m) { op_compare(cpu.y, m); }

CPU_INLINE void op_lda(uint8_t m) { cpu.a = m; op_zn(m); }
CPU_INLINE void op_ldx(uint8_t m) { cpu.x = m; op_zn(m); }
CPU_INLINE void op_ldy(uint8_t m) { cpu.y = m; op_zn(m); }
CPU_INLINE void op_lax(uint8_t m) { cpu.a = cpu.x = m; op_zn(m); }
CPU_INLINE void op_lxa(uint8_t m) { op_lax(m); }
CPU_INLINE void op_las(uint8_t m) { cpu.a = cpu.x = cpu.s = m & cpu.s; op_zn(cpu.a); }
CPU_INLINE void op_and(uint8_t m) { cpu.a &= m; op_zn(cpu.a); }
CPU_INLINE void op_ora(uint8_t m) { cpu.a |= m; op_zn(cpu.a); }
CPU_INLINE void op_eor(uint8_t m) { cpu.a ^= m; op_zn(cpu.a); }
CPU_INLINE void op_bit(uint8_t m) { cpu.z = (cpu.a & m) == 0; cpu.n = m >> 7; cpu.v = (m >> 6) & 1; }
CPU_INLINE void op_anc(uint8_t m) { cpu.a &= m; op_zn(cpu.a); cpu.c = cpu.n; }
CPU_INLINE void op_alr(uint8_t m) {
    uint8_t t = cpu.a & m;
    cpu.c = t & 1;
    cpu.a = t >> 1;
    op_zn(cpu.a);
}
CPU_INLINE void op_arr(uint8_t m) {
    uint8_t t = cpu.a & m;
    cpu.a = (uint8_t)(t >> 1 | cpu.c << 7);
    op_zn(cpu.a);
    cpu.c = t >> 7;
    cpu.v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
}
CPU_INLINE void op_ane(uint8_t m) { cpu.a = (cpu.a | 0xEE) & cpu.x & m; op_zn(cpu.a); }
CPU_INLINE void op_sbx(uint8_t m) {
    uint8_t t = cpu.a & cpu.x;
    cpu.c = t >= m;
    cpu.x = (uint8_t)(t - m);
    op_zn(cpu.x);
}

// ---- read-modify-write: the byte read in, the byte to store out ----

CPU_INLINE uint8_t op_asl(uint8_t v) { cpu.c = v >> 7; uint8_t r = (uint8_t)(v << 1); op_zn(r); return r; }
CPU_INLINE uint8_t op_lsr(uint8_t v) { cpu.c = v & 1; uint8_t r = v >> 1; op_zn(r); return r; }
CPU_INLINE uint8_t op_rol(uint8_t v) { uint8_t r = (uint8_t)(v << 1 | cpu.c); cpu.c = v >> 7; op_zn(r); return r; }
CPU_INLINE uint8_t op_ror(uint8_t v) { uint8_t r = (uint8_t)(v >> 1 | cpu.c << 7); cpu.c = v & 1; op_zn(r); return r; }
CPU_INLINE uint8_t op_inc(uint8_t v) { uint8_t r = (uint8_t)(v + 1); op_zn(r); return r; }
CPU_INLINE uint8_t op_dec(uint8_t v) { uint8_t r = (uint8_t)(v - 1); op_zn(r); return r; }
CPU_INLINE uint8_t op_slo(uint8_t v) { cpu.c = v >> 7; uint8_t r = (uint8_t)(v << 1); op_ora(r); return r; }
CPU_INLINE uint8_t op_rla(uint8_t v) { uint8_t r = (uint8_t)(v << 1 | cpu.c); cpu.c = v >> 7; op_and(r); return r; }
CPU_INLINE uint8_t op_sre(uint8_t v) { cpu.c = v & 1; uint8_t r = v >> 1; op_eor(r); return r; }
// The carry out of the ROR is the carry into the ADC.
CPU_INLINE uint8_t op_rra(uint8_t v) { uint8_t r = (uint8_t)(v >> 1 | cpu.c << 7); cpu.c = v & 1; op_adc(r); return r; }
CPU_INLINE uint8_t op_dcp(uint8_t v) { uint8_t r = (uint8_t)(v - 1); op_cmp(r); return r; }
CPU_INLINE uint8_t op_isc(uint8_t v) { uint8_t r = (uint8_t)(v + 1); op_sbc(r); return r; }

// ---- stores: the byte written ----

CPU_INLINE uint8_t op_sta() { return cpu.a; }
CPU_INLINE uint8_t op_stx() { return cpu.x; }
CPU_INLINE uint8_t op_sty() { return cpu.y; }
CPU_INLINE uint8_t op_sax() { return cpu.a & cpu.x; }

// SHA, SHX, SHY, TAS: the byte is ANDed with h1 = (base high byte + 1), and a carried
// index sum puts that byte on the high address lines.
CPU_INLINE uint8_t op_sha(uint8_t h1) { return cpu.a & cpu.x & h1; }
CPU_INLINE uint8_t op_shx(uint8_t h1) { return cpu.x & h1; }
CPU_INLINE uint8_t op_shy(uint8_t h1) { return cpu.y & h1; }
CPU_INLINE uint8_t op_tas(uint8_t h1) { cpu.s = cpu.a & cpu.x; return cpu.s & h1; }
CPU_INLINE uint16_t op_sh_address(uint16_t base, uint16_t ea, uint8_t v) {
    return (base ^ ea) & 0x100 ? (uint16_t)(v << 8 | (ea & 0xFF)) : ea;
}

// ---- branches: taken or not ----

CPU_INLINE bool op_bpl() { return !cpu.n; }
CPU_INLINE bool op_bmi() { return cpu.n; }
CPU_INLINE bool op_bvc() { return !cpu.v; }
CPU_INLINE bool op_bvs() { return cpu.v; }
CPU_INLINE bool op_bcc() { return !cpu.c; }
CPU_INLINE bool op_bcs() { return cpu.c; }
CPU_INLINE bool op_bne() { return !cpu.z; }
CPU_INLINE bool op_beq() { return cpu.z; }

// ---- implied ----

CPU_INLINE void op_tax() { cpu.x = cpu.a; op_zn(cpu.x); }
CPU_INLINE void op_tay() { cpu.y = cpu.a; op_zn(cpu.y); }
CPU_INLINE void op_txa() { cpu.a = cpu.x; op_zn(cpu.a); }
CPU_INLINE void op_tya() { cpu.a = cpu.y; op_zn(cpu.a); }
CPU_INLINE void op_tsx() { cpu.x = cpu.s; op_zn(cpu.x); }
CPU_INLINE void op_txs() { cpu.s = cpu.x; }
CPU_INLINE void op_inx() { cpu.x++; op_zn(cpu.x); }
CPU_INLINE void op_iny() { cpu.y++; op_zn(cpu.y); }
CPU_INLINE void op_dex() { cpu.x--; op_zn(cpu.x); }
CPU_INLINE void op_dey() { cpu.y--; op_zn(cpu.y); }
CPU_INLINE void op_clc() { cpu.c = 0; }
CPU_INLINE void op_sec() { cpu.c = 1; }
CPU_INLINE void op_clv() { cpu.v = 0; }
CPU_INLINE void op_cld() { cpu.d = 0; }
CPU_INLINE void op_sed() { cpu.d = 1; }
// The poll after CLI, SEI and PLP still sees the old I.
CPU_INLINE void op_cli() { cpu.i_before = cpu.i; cpu.i_delay = 1; cpu.i = 0; }
CPU_INLINE void op_sei() { cpu.i_before = cpu.i; cpu.i_delay = 1; cpu.i = 1; }

// Stack operations: the byte pushed, or the byte pulled.
CPU_INLINE uint8_t op_pha() { return cpu.a; }
CPU_INLINE uint8_t op_php() { return cpu_pack_p(1); }
CPU_INLINE void op_pla(uint8_t v) { cpu.a = v; op_zn(v); }
CPU_INLINE void op_plp(uint8_t p) { cpu.i_before = cpu.i; cpu.i_delay = 1; cpu_unpack_p(p); }

// BRK, after pushing the return address and P with B: the vector to load. An NMI latched
// by now hijacks the BRK's vector fetch.
CPU_INLINE uint16_t op_brk() {
    cpu.i = 1;
    if (cpu.nmi) {
        cpu.nmi = 0;
        return 0xFFFA;
    }
    return 0xFFFE;
}
CPU_INLINE void op_jam() { cpu.jammed = 1; }
