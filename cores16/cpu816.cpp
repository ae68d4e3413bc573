// The 65816 interpreter. Every bus access is one callback call (or, in a page the caller maps,
// the same byte read or written in place), in the order the instruction performs it; there
// are no dummy accesses.
#include "cores16/cpu816.h"

// Forced inlining lets the compiler keep a run's registers in machine registers. The
// sanitizer builds (the fuzzers') leave inlining to the compiler, which instruments one
// function of all 256 instructions slowly.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CPU816_PLAIN_INLINE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CPU816_PLAIN_INLINE)
#define HOT inline
#else
#define HOT [[gnu::always_inline]] inline
#endif

namespace {

// The registers an instruction works on: a copy of the caller's record that the compiler can
// keep in registers. It is written back before each callback, which may look at the
// machine, and taken up again after it, so callbacks see and change what they would on the
// record itself. It also keeps the mapped page the program counter is in (code_page: its
// number, or ~0 for none).
#define CPU816_REGS(F) \
    F(A) F(X) F(Y) F(S) F(D) F(PC) F(DBR) F(PBR) F(P) F(E) F(halted) F(broke) F(cycles) F(bus_writes)
// CPU816_REGS drives the copying both ways, so a register added here but not to that list would
// never reach the record. The code cache and the stop fields are left out of it and last only as
// long as this object.
struct cpu {
    uint16_t A, X, Y, S, D, PC;
    uint8_t DBR, PBR, P, E, halted, broke;
    uint64_t cycles, bus_writes;
    const cpu816_pages *pages;
    cpu816_state *rec;
    const uint8_t *code = nullptr;
    // Compared with a 24-bit address shifted right by 12, which is at most 0xFFF, so ~0 can never
    // match.
    uint32_t code_page;
    uint8_t stop_on_write = 0;
    uint8_t stop = 0;  // a run ends after this instruction: halted, broke, or a write it stops on
    // Loading also takes over the record's halted and broke marks, so a run begun with either set
    // ends after one instruction.
    HOT explicit cpu(cpu816_state *r) : rec(r) { in(); }
#define CPU816_OUT(f) rec->f = f;
#define CPU816_IN(f) f = rec->f;
    HOT void out() { CPU816_REGS(CPU816_OUT) }
    HOT void in() {
        CPU816_REGS(CPU816_IN)
        pages = rec->pages;
        code_page = ~0u;  // a callback may have changed the pages
        // A callback may halt the processor through the record. The OR keeps an earlier reason to
        // stop even if the callback clears those marks.
        stop |= halted | broke;
    }
};

// Base cycles of the data sheet for 8-bit registers, without its conditional additions.
const uint8_t cyc[256] = {
    //0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // A
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // B
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // C
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // D
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // E
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // F
};

// An effective address; b0 says the second byte of a 16-bit access lies at
// (offset + 1) & $FFFF in bank 0 instead of at address + 1.
struct ea {
    // A 24-bit bus address, bank in bits 16 to 23.
    uint32_t a;
    bool b0;
};

// This list and the next both count from zero, so a code belongs to its own function: 3 is ADC in
// alu_m but ROR in rmw_op.
enum { ORA, AND, EOR, ADC, LDA, CMP, SBC, BIT };
enum { ASL, ROL, LSR, ROR, INC, DEC, TSB, TRB };


// A page the caller maps is read or written in place: the same byte its callback would give
// or change, without the call.
HOT uint8_t rd(cpu *c, uint32_t a) {
    // Pages are 4 KiB: address $7E1234 looks in entry $7E1 at offset $234. A null entry sends the
    // access to the callback, with the registers written out before it and read back after it.
    a &= 0xFFFFFF;
    if (const cpu816_pages *pg = c->pages)
        if (const uint8_t *p = pg->read[a >> 12]) return p[a & 0xFFF];
    c->out();
    uint8_t v = c->rec->read(c->rec->user, a);
    c->in();
    return v;
}
// Only writes that go through the callback count in bus_writes and can end a stop_on_write run; a
// write into a mapped page does neither. The counter goes up before the registers are written out,
// so the callback sees its own write included.
HOT void wr(cpu *c, uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    if (const cpu816_pages *pg = c->pages) {
        if (uint8_t *p = pg->write[a >> 12]) {
            p[a & 0xFFF] = v;
            return;
        }
    }
    c->bus_writes++;
    c->stop |= c->stop_on_write;
    c->out();
    c->rec->write(c->rec->user, a, v);
    c->in();
}
// Emulation mode forces 8-bit widths whatever P holds, here and in x8.
HOT bool m8(const cpu *c) { return c->E || (c->P & CPU816_M); }
HOT bool x8(const cpu *c) { return c->E || (c->P & CPU816_X); }
HOT void setf(cpu *c, uint8_t f, bool on) { c->P = on ? (c->P | f) : (c->P & ~f); }
// N is bit 7 of P, so bit 7 of the value can be copied straight in. The 16-bit form moves bit 15
// down to the same place.
HOT void nz8(cpu *c, uint32_t v) {
    c->P = uint8_t((c->P & ~(CPU816_Z | CPU816_N)) | ((v & 0xFF) == 0 ? CPU816_Z : 0) | (v & 0x80));
}
HOT void nz16(cpu *c, uint32_t v) {
    c->P = uint8_t((c->P & ~(CPU816_Z | CPU816_N)) | ((v & 0xFFFF) == 0 ? CPU816_Z : 0) | ((v >> 8) & 0x80));
}
// With b0 set, $FFFF is followed by $0000 in bank 0; otherwise $12FFFF is followed by $130000, and
// $FFFFFF wraps to zero.
HOT uint32_t next(ea e) { return e.b0 ? ((e.a + 1) & 0xFFFF) : ((e.a + 1) & 0xFFFFFF); }

// Code in the cached page is read without consulting the page table. Only PC advances, so
// execution wraps inside its bank: after $12:FFFF comes $12:0000. PC moves after the read, so a
// read callback still sees it at the byte being fetched.
HOT uint8_t fetch8(cpu *c) {
    uint32_t a = (uint32_t(c->PBR) << 16) | c->PC;
    uint8_t v;
    if ((a >> 12) == c->code_page) {
        v = c->code[a & 0xFFF];
    } else {
        // Remembers a mapped page for the following fetches. An unmapped page is never cached, so
        // its bytes go through the callback one by one.
        const uint8_t *p = c->pages ? c->pages->read[a >> 12] : nullptr;
        if (p) {
            c->code = p;
            c->code_page = a >> 12;
            v = p[a & 0xFFF];
        } else {
            v = rd(c, a);
        }
    }
    c->PC = uint16_t(c->PC + 1);
    return v;
}
// The low byte is fetched in a statement of its own, which fixes the order of the two bus reads.
HOT uint16_t fetch16(cpu *c) {
    uint16_t lo = fetch8(c);
    return uint16_t(lo | (fetch8(c) << 8));
}

// Stack moves wrap within page 1 in emulation mode, at 16 bits otherwise.
HOT void s_down(cpu *c) {
    // From $0100 emulation mode goes to $01FF, while native mode goes on to $00FF.
    c->S = c->E ? uint16_t(0x100 | ((c->S - 1) & 0xFF)) : uint16_t(c->S - 1);
}
HOT void s_up(cpu *c) {
    c->S = c->E ? uint16_t(0x100 | ((c->S + 1) & 0xFF)) : uint16_t(c->S + 1);
}
// S points at the next free byte, so a push writes first and then moves down, and a pull moves up
// first and then reads. S is a 16-bit address, so the stack always lies in bank 0.
HOT void push8(cpu *c, uint8_t v) {
    wr(c, c->S, v);
    s_down(c);
}
HOT uint8_t pull8(cpu *c) {
    s_up(c);
    return rd(c, c->S);
}
// High byte first, which leaves the value little-endian in memory and lets pull16 take the low
// byte first.
HOT void push16(cpu *c, uint16_t v) {
    push8(c, uint8_t(v >> 8));
    push8(c, uint8_t(v));
}
HOT uint16_t pull16(cpu *c) {
    uint16_t lo = pull8(c);
    return uint16_t(lo | (pull8(c) << 8));
}

// Must follow any change to E or to the width bits of P. With 8-bit indexes the high bytes of X
// and Y are lost for good, and the addressing helpers count on that, since they add X and Y
// without masking. The high byte of A is kept.
HOT void fix_widths(cpu *c) {
    if (c->E) {
        c->P |= CPU816_M | CPU816_X;
        c->S = uint16_t(0x100 | (c->S & 0xFF));
    }
    if (c->E || (c->P & CPU816_X)) {
        c->X &= 0xFF;
        c->Y &= 0xFF;
    }
}

// Direct page sum: in emulation mode with a page-aligned D the sum wraps within the page.
HOT uint16_t dp_sum(const cpu *c, uint32_t ofs) {
    // With D = $0200, operand $F0 and X = $20, emulation mode gives $0210 and native mode $0310.
    if (c->E && (c->D & 0xFF) == 0) return uint16_t(c->D | (ofs & 0xFF));
    return uint16_t(c->D + ofs);
}
// Pointer bytes in bank 0 always follow each other at 16-bit-wrapped offsets.
HOT uint16_t ptr16(cpu *c, uint16_t q) {
    uint16_t lo = rd(c, q);
    return uint16_t(lo | (rd(c, uint16_t(q + 1)) << 8));
}
// Here too each of the three offsets wraps at 16 bits, so the pointer never leaves bank 0.
HOT uint32_t ptr24(cpu *c, uint16_t q) {
    uint32_t lo = rd(c, q);
    uint32_t hi = rd(c, uint16_t(q + 1));
    return lo | (hi << 8) | (uint32_t(rd(c, uint16_t(q + 2))) << 16);
}
HOT uint32_t dbr(const cpu *c) { return uint32_t(c->DBR) << 16; }

// The ea_ helpers take their operand bytes from the instruction stream and move PC, so an
// instruction calls one exactly once, before it touches the data.
HOT ea ea_dp(cpu *c) { return {dp_sum(c, fetch8(c)), true}; }
HOT ea ea_dpx(cpu *c, uint16_t idx) { return {dp_sum(c, uint32_t(fetch8(c)) + idx), true}; }
HOT ea ea_ind(cpu *c) { return {dbr(c) | ptr16(c, dp_sum(c, fetch8(c))), false}; }
// X is added before the pointer is read, so it selects the pointer and does not move the target.
HOT ea ea_indx(cpu *c) {
    return {dbr(c) | ptr16(c, dp_sum(c, uint32_t(fetch8(c)) + c->X)), false};
}
// Y is added to the full address after the pointer is read and may carry into the next bank: bank
// $12, pointer $FFF0 and Y = $20 give $130010.
HOT ea ea_indy(cpu *c) {
    uint32_t p = dbr(c) | ptr16(c, dp_sum(c, fetch8(c)));
    return {(p + c->Y) & 0xFFFFFF, false};
}
// The long forms take their bank from the third pointer byte, not from DBR, and skip the
// emulation-mode page wrap of dp_sum.
HOT ea ea_indl(cpu *c) { return {ptr24(c, uint16_t(c->D + fetch8(c))), false}; }
HOT ea ea_indly(cpu *c) {
    return {(ptr24(c, uint16_t(c->D + fetch8(c))) + c->Y) & 0xFFFFFF, false};
}
// Stack-relative offsets wrap at 16 bits, not within page 1, even in emulation mode.
HOT ea ea_sr(cpu *c) { return {uint16_t(c->S + fetch8(c)), true}; }
HOT ea ea_sry(cpu *c) {
    uint32_t p = dbr(c) | ptr16(c, uint16_t(c->S + fetch8(c)));
    return {(p + c->Y) & 0xFFFFFF, false};
}
HOT ea ea_abs(cpu *c) { return {dbr(c) | fetch16(c), false}; }
// The index is added to bank and offset together, so an indexed access can run over into the next
// bank.
HOT ea ea_absi(cpu *c, uint16_t idx) { return {((dbr(c) | fetch16(c)) + idx) & 0xFFFFFF, false}; }
HOT uint32_t fetch24(cpu *c) {
    uint32_t lo = fetch16(c);
    return lo | (uint32_t(fetch8(c)) << 16);
}
HOT ea ea_long(cpu *c) { return {fetch24(c), false}; }
HOT ea ea_longx(cpu *c) { return {(fetch24(c) + c->X) & 0xFFFFFF, false}; }

// The cycle table assumes 8-bit data, so the second byte adds its cycle here; wr16 does the same.
HOT uint16_t rd16(cpu *c, ea e) {
    uint16_t lo = rd(c, e.a);
    c->cycles += 1;
    return uint16_t(lo | (rd(c, next(e)) << 8));
}
// Accumulator and memory operations take their width from M, index operations from X, so the two
// families must not swap these helpers.
HOT uint16_t rd_m(cpu *c, ea e) { return m8(c) ? rd(c, e.a) : rd16(c, e); }
HOT uint16_t rd_x(cpu *c, ea e) { return x8(c) ? rd(c, e.a) : rd16(c, e); }
HOT void wr16(cpu *c, ea e, uint16_t v) {
    wr(c, e.a, uint8_t(v));
    wr(c, next(e), uint8_t(v >> 8));
    c->cycles += 1;
}
HOT void wr_m(cpu *c, ea e, uint16_t v) {
    if (m8(c)) wr(c, e.a, uint8_t(v));
    else wr16(c, e, v);
}
HOT void wr_x(cpu *c, ea e, uint16_t v) {
    if (x8(c)) wr(c, e.a, uint8_t(v));
    else wr16(c, e, v);
}
// The width also decides the instruction's length: an immediate operand moves PC by one byte or by
// two.
HOT uint16_t imm_m(cpu *c) { return m8(c) ? fetch8(c) : fetch16(c); }
HOT uint16_t imm_x(cpu *c) { return x8(c) ? fetch8(c) : fetch16(c); }

// The decimal forms work on a copy of P, out of line, as they are rare.
void setp(uint8_t *P, uint8_t f, bool on) { *P = on ? (*P | f) : (*P & ~f); }

// Decimal ADC, digit by digit; V is taken before the final correction.
int adc_bcd(uint8_t *P, int a, int v, bool w16) {
    int carry = *P & CPU816_C;
    int d;
    if (!w16) {
        // Example: $58 + $46 without carry. The low digits give 14, corrected to $14, so 4 stays
        // and one carries up; d becomes $A4, then $104 with carry set. The caller's mask leaves
        // $04, for a decimal sum of 104.
        int lo = (a & 0x0F) + (v & 0x0F) + carry;
        if (lo > 9) lo += 6;
        d = (a & 0xF0) + (v & 0xF0) + (lo > 0x0F ? 0x10 : 0) + (lo & 0x0F);
        setp(P, CPU816_V, (a ^ d) & ~(a ^ v) & 0x80);
        if (d > 0x9F) { d += 0x60; carry = 1; } else carry = 0;
    } else {
        // The same steps over four digits. A corrected lower part above $F, $FF or $FFF means a
        // carry into the next digit, and just the digits below are kept.
        d = (a & 0x000F) + (v & 0x000F) + carry;
        if (d > 0x0009) d += 0x0006;
        d = (a & 0x00F0) + (v & 0x00F0) + (d > 0x000F ? 0x0010 : 0) + (d & 0x000F);
        if (d > 0x009F) d += 0x0060;
        d = (a & 0x0F00) + (v & 0x0F00) + (d > 0x00FF ? 0x0100 : 0) + (d & 0x00FF);
        if (d > 0x09FF) d += 0x0600;
        d = (a & 0xF000) + (v & 0xF000) + (d > 0x0FFF ? 0x1000 : 0) + (d & 0x0FFF);
        setp(P, CPU816_V, (a ^ d) & ~(a ^ v) & 0x8000);
        if (d > 0x9FFF) { d += 0x6000; carry = 1; } else carry = 0;
    }
    setp(P, CPU816_C, carry);
    return d;
}

// Decimal SBC on the complemented operand; intermediates are signed.
int sbc_bcd(uint8_t *P, int a, int v, bool w16) {
    // v arrives already complemented, and carry set means no borrow. For $42 - $15 with carry, v
    // is $EA: the low digits give 13, corrected to 7, and d becomes $127. That is at least $100,
    // so carry stays set and the masked result is $27.
    int carry = *P & CPU816_C;
    int d;
    if (!w16) {
        int lo = (a & 0x0F) + (v & 0x0F) + carry;
        if (lo < 0x10) lo -= 6;
        d = (a & 0xF0) + (v & 0xF0) + (lo > 0x0F ? 0x10 : 0) + (lo & 0x0F);
        setp(P, CPU816_V, (a ^ d) & ~(a ^ v) & 0x80);
        if (d < 0x100) { d -= 0x60; carry = 0; } else carry = 1;
    } else {
        d = (a & 0x000F) + (v & 0x000F) + carry;
        if (d < 0x0010) d -= 0x0006;
        d = (a & 0x00F0) + (v & 0x00F0) + (d > 0x000F ? 0x0010 : 0) + (d & 0x000F);
        if (d < 0x0100) d -= 0x0060;
        d = (a & 0x0F00) + (v & 0x0F00) + (d > 0x00FF ? 0x0100 : 0) + (d & 0x00FF);
        if (d < 0x1000) d -= 0x0600;
        d = (a & 0xF000) + (v & 0xF000) + (d > 0x0FFF ? 0x1000 : 0) + (d & 0x0FFF);
        setp(P, CPU816_V, (a ^ d) & ~(a ^ v) & 0x8000);
        if (d < 0x10000) { d -= 0x6000; carry = 0; } else carry = 1;
    }
    setp(P, CPU816_C, carry);
    return d;
}

// Works on A at the current width and sets the flags. CMP and BIT return early, as they must not
// store a result; the others share the store at the end.
HOT void alu_m(cpu *c, int op, uint16_t value) {
    bool w16 = !m8(c);
    int mask = w16 ? 0xFFFF : 0xFF;
    int top = w16 ? 0x8000 : 0x80;
    int a = c->A & mask;
    int v = value & mask;
    int r = a;
    switch (op) {
    case ORA: r = a | v; break;
    case AND: r = a & v; break;
    case EOR: r = a ^ v; break;
    case LDA: r = v; break;
    case CMP:
        // Carry means no borrow, so equal values set both C and Z. V and the decimal flag play no
        // part in a compare.
        setf(c, CPU816_C, a >= v);
        setf(c, CPU816_Z, a == v);
        setf(c, CPU816_N, (a - v) & top);
        return;
    case BIT:
        setf(c, CPU816_Z, (a & v) == 0);
        setf(c, CPU816_N, v & top);
        // V is the bit below the top one, bit 6 or bit 14 of the operand. The immediate form
        // changes only Z and is therefore handled in exec.
        setf(c, CPU816_V, v & (top >> 1));
        return;
    case ADC:
    case SBC:
        // Subtraction is addition of the complement plus carry: $05 - $03 with carry set is $05 +
        // $FC + 1 = $102, giving $02 with carry still set.
        if (op == SBC) v = ~v & mask;
        if (c->P & CPU816_D) {
            uint8_t p = c->P;
            r = op == ADC ? adc_bcd(&p, a, v, w16) : sbc_bcd(&p, a, v, w16);
            c->P = p;
        } else {
            r = a + v + (c->P & CPU816_C);
            setf(c, CPU816_C, r > mask);
            // Overflow means both operands had the same sign and the result has the other: $50 +
            // $50 = $A0 sets V.
            setf(c, CPU816_V, (a ^ r) & ~(a ^ v) & top);
        }
        break;
    }
    // A decimal result may be negative or wider than the register at this point, so it is cut to
    // width before N and Z are taken from it.
    r &= mask;
    if (w16) {
        c->A = uint16_t(r);
        nz16(c, r);
    } else {
        // With an 8-bit accumulator the high byte survives untouched.
        c->A = uint16_t((c->A & 0xFF00) | r);
        nz8(c, r);
    }
}

HOT uint16_t rmw_op(cpu *c, int op, uint16_t value, bool w16) {
    uint32_t mask = w16 ? 0xFFFF : 0xFF;
    uint32_t top = w16 ? 0x8000 : 0x80;
    uint32_t v = value & mask, r = v;
    uint32_t a = c->A & mask;
    // The old carry must be read before the cases below overwrite it, since ROL and ROR shift it
    // into the result.
    bool carry = c->P & CPU816_C;
    switch (op) {
    case ASL: setf(c, CPU816_C, v & top); r = (v << 1) & mask; break;
    case ROL: setf(c, CPU816_C, v & top); r = ((v << 1) | carry) & mask; break;
    case LSR: setf(c, CPU816_C, v & 1); r = v >> 1; break;
    case ROR: setf(c, CPU816_C, v & 1); r = (v >> 1) | (carry ? top : 0); break;
    case INC: r = (v + 1) & mask; break;
    case DEC: r = (v - 1) & mask; break;
    // TSB and TRB set Z from A AND the old value, then return early so that N and C stay as they
    // were. With A = $0F and memory $F0, TSB stores $FF and still sets Z.
    case TSB: setf(c, CPU816_Z, (a & v) == 0); return uint16_t(v | a);
    case TRB: setf(c, CPU816_Z, (a & v) == 0); return uint16_t(v & ~a);
    }
    setf(c, CPU816_Z, r == 0);
    setf(c, CPU816_N, r & top);
    return uint16_t(r);
}

// The 8-bit form puts the high byte of A back around the result.
HOT void rmw_acc(cpu *c, int op) {
    if (m8(c)) c->A = uint16_t((c->A & 0xFF00) | rmw_op(c, op, c->A & 0xFF, false));
    else c->A = rmw_op(c, op, c->A, true);
}

// Shared by the shifts, INC, DEC, TSB and TRB. The address is worked out once by the caller and
// used for both reading and writing.
HOT void rmw_mem(cpu *c, int op, ea e) {
    if (m8(c)) {
        wr(c, e.a, uint8_t(rmw_op(c, op, rd(c, e.a), false)));
        return;
    }
    uint16_t lo = rd(c, e.a);
    uint16_t r = rmw_op(c, op, uint16_t(lo | (rd(c, next(e)) << 8)), true);
    wr(c, e.a, uint8_t(r));
    wr(c, next(e), uint8_t(r >> 8));
    // One cycle for the extra read and one for the extra write of a 16-bit operand; rd16 and wr16
    // are not used, so nothing else adds them.
    c->cycles += 2;
}

// An index register loaded at the index width; sets N and Z.
HOT uint16_t ld_x(cpu *c, uint16_t v) {
    // Callers may pass a value wider than the register. INX on X = $FF passes $0100, which becomes
    // $00 and sets Z in 8-bit mode.
    if (x8(c)) {
        nz8(c, v);
        return v & 0xFF;
    }
    nz16(c, v);
    return v;
}

HOT void cp_x(cpu *c, uint16_t reg, uint16_t value) {
    uint32_t mask = x8(c) ? 0xFF : 0xFFFF;
    uint32_t r = reg & mask, v = value & mask;
    setf(c, CPU816_C, r >= v);
    setf(c, CPU816_Z, r == v);
    // Half of mask + 1 is the sign bit at the current width, $80 or $8000.
    setf(c, CPU816_N, (r - v) & ((mask + 1) >> 1));
}

// Loads at the accumulator width (TXA, TYA, PLA): the high byte B stays in 8-bit mode.
HOT void ld_a(cpu *c, uint16_t v) {
    if (m8(c)) {
        c->A = uint16_t((c->A & 0xFF00) | (v & 0xFF));
        nz8(c, v);
    } else {
        c->A = v;
        nz16(c, v);
    }
}

// The displacement is fetched whether or not the branch is taken, and counts from the following
// instruction. An opcode at $8000 with displacement $FE goes to $8002 - 2 = $8000. The target
// wraps within the program bank.
HOT void branch(cpu *c, bool cond) {
    int8_t d = int8_t(fetch8(c));
    if (cond) {
        c->PC = uint16_t(c->PC + d);
        c->cycles += 1;
    }
}

HOT void interrupt(cpu *c, uint16_t vector, bool brk) {
    if (!c->E) {
        push8(c, c->PBR);
        push16(c, c->PC);
        push8(c, c->P);
    } else {
        push16(c, c->PC);
        push8(c, brk ? (c->P | 0x10) : (c->P & ~0x10));
    }
    c->P = uint8_t((c->P | CPU816_I) & ~CPU816_D);
    c->PBR = 0;
    c->PC = ptr16(c, vector);
    c->cycles += 7;
}

// The operand bytes name the destination bank first, then the source. A holds the count less one
// at all 16 bits whatever M says, so A = 0 moves one byte, and the loop ends when A wraps to
// $FFFF. DBR is left at the destination bank.
HOT void block_move(cpu *c, int step) {
    uint32_t dst = fetch8(c);
    uint32_t src = fetch8(c);
    c->DBR = uint8_t(dst);
    // The whole move completes in this one step.
    do {
        uint8_t b = rd(c, (src << 16) | c->X);
        wr(c, (dst << 16) | c->Y, b);
        // Only the offsets move, so both sides wrap inside their banks. With 8-bit indexes they
        // wrap within the first 256 bytes instead.
        c->X = uint16_t(c->X + step);
        c->Y = uint16_t(c->Y + step);
        if (x8(c)) {
            c->X &= 0xFF;
            c->Y &= 0xFF;
        }
        c->cycles += 7;
        c->A = uint16_t(c->A - 1);
    } while (c->A != 0xFFFF);
}

// The accumulator grid: rows ORA AND EOR ADC STA LDA CMP SBC, modes by the low five bits.
HOT ea grid_ea(cpu *c, uint8_t op) {
    // Only opcodes listed in GRID_CASES get here, which is why the default can stand for $1F.
    switch (op & 0x1F) {
    case 0x01: return ea_indx(c);
    case 0x03: return ea_sr(c);
    case 0x05: return ea_dp(c);
    case 0x07: return ea_indl(c);
    case 0x0D: return ea_abs(c);
    case 0x0F: return ea_long(c);
    case 0x11: return ea_indy(c);
    case 0x12: return ea_ind(c);
    case 0x13: return ea_sry(c);
    case 0x15: return ea_dpx(c, c->X);
    case 0x17: return ea_indly(c);
    case 0x19: return ea_absi(c, c->Y);
    case 0x1D: return ea_absi(c, c->X);
    default: return ea_longx(c);  // 0x1F
    }
}

HOT void grid(cpu *c, uint8_t op) {
    // The top three bits of the opcode pick the operation and the low five the mode: $B1 is row 5,
    // LDA, with mode $11, indirect indexed by Y. The -1 marks STA, which writes A and leaves the
    // flags alone.
    static const int8_t row_op[8] = {ORA, AND, EOR, ADC, -1, LDA, CMP, SBC};
    int aop = row_op[op >> 5];
    if ((op & 0x1F) == 0x09) {  // immediate; $89 (BIT #) is handled by the caller
        alu_m(c, aop, imm_m(c));
        return;
    }
    ea e = grid_ea(c, op);
    if (aop < 0) wr_m(c, e, c->A);
    else alu_m(c, aop, rd_m(c, e));
}

HOT bool flag(const cpu *c, uint8_t f) { return (c->P & f) != 0; }

}  // namespace

// Expands to the fourteen memory modes of one row without the final colon, so that a use reads
// like a case label. Immediate mode is listed separately because $89 is not a store.
#define GRID_CASES(r)                                                                       \
    case r + 0x01: case r + 0x03: case r + 0x05: case r + 0x07: case r + 0x0D: case r + 0x0F: \
    case r + 0x11: case r + 0x12: case r + 0x13: case r + 0x15: case r + 0x17: case r + 0x19: \
    case r + 0x1D: case r + 0x1F

namespace {

// Runs one instruction. The table supplies the base cycles, and the helpers add those for 16-bit
// data and taken branches. Operand bytes are consumed in stream order before any data access.
HOT void exec(cpu *c) {
    uint8_t op = fetch8(c);
    c->cycles += cyc[op];
    switch (op) {
    GRID_CASES(0x00): GRID_CASES(0x20): GRID_CASES(0x40): GRID_CASES(0x60):
    GRID_CASES(0x80): GRID_CASES(0xA0): GRID_CASES(0xC0): GRID_CASES(0xE0):
    case 0x09: case 0x29: case 0x49: case 0x69: case 0xA9: case 0xC9: case 0xE9:
        grid(c, op);
        break;

    // BIT
    case 0x89: setf(c, CPU816_Z, (c->A & imm_m(c) & (m8(c) ? 0xFF : 0xFFFF)) == 0); break;
    case 0x24: alu_m(c, BIT, rd_m(c, ea_dp(c))); break;
    case 0x2C: alu_m(c, BIT, rd_m(c, ea_abs(c))); break;
    case 0x34: alu_m(c, BIT, rd_m(c, ea_dpx(c, c->X))); break;
    case 0x3C: alu_m(c, BIT, rd_m(c, ea_absi(c, c->X))); break;

    // Shifts, increments, TSB/TRB
    case 0x06: rmw_mem(c, ASL, ea_dp(c)); break;
    case 0x0E: rmw_mem(c, ASL, ea_abs(c)); break;
    case 0x16: rmw_mem(c, ASL, ea_dpx(c, c->X)); break;
    case 0x1E: rmw_mem(c, ASL, ea_absi(c, c->X)); break;
    case 0x0A: rmw_acc(c, ASL); break;
    case 0x26: rmw_mem(c, ROL, ea_dp(c)); break;
    case 0x2E: rmw_mem(c, ROL, ea_abs(c)); break;
    case 0x36: rmw_mem(c, ROL, ea_dpx(c, c->X)); break;
    case 0x3E: rmw_mem(c, ROL, ea_absi(c, c->X)); break;
    case 0x2A: rmw_acc(c, ROL); break;
    case 0x46: rmw_mem(c, LSR, ea_dp(c)); break;
    case 0x4E: rmw_mem(c, LSR, ea_abs(c)); break;
    case 0x56: rmw_mem(c, LSR, ea_dpx(c, c->X)); break;
    case 0x5E: rmw_mem(c, LSR, ea_absi(c, c->X)); break;
    case 0x4A: rmw_acc(c, LSR); break;
    case 0x66: rmw_mem(c, ROR, ea_dp(c)); break;
    case 0x6E: rmw_mem(c, ROR, ea_abs(c)); break;
    case 0x76: rmw_mem(c, ROR, ea_dpx(c, c->X)); break;
    case 0x7E: rmw_mem(c, ROR, ea_absi(c, c->X)); break;
    case 0x6A: rmw_acc(c, ROR); break;
    case 0xC6: rmw_mem(c, DEC, ea_dp(c)); break;
    case 0xCE: rmw_mem(c, DEC, ea_abs(c)); break;
    case 0xD6: rmw_mem(c, DEC, ea_dpx(c, c->X)); break;
    case 0xDE: rmw_mem(c, DEC, ea_absi(c, c->X)); break;
    case 0x3A: rmw_acc(c, DEC); break;
    case 0xE6: rmw_mem(c, INC, ea_dp(c)); break;
    case 0xEE: rmw_mem(c, INC, ea_abs(c)); break;
    case 0xF6: rmw_mem(c, INC, ea_dpx(c, c->X)); break;
    case 0xFE: rmw_mem(c, INC, ea_absi(c, c->X)); break;
    case 0x1A: rmw_acc(c, INC); break;
    case 0x04: rmw_mem(c, TSB, ea_dp(c)); break;
    case 0x0C: rmw_mem(c, TSB, ea_abs(c)); break;
    case 0x14: rmw_mem(c, TRB, ea_dp(c)); break;
    case 0x1C: rmw_mem(c, TRB, ea_abs(c)); break;

    // Stores
    case 0x64: wr_m(c, ea_dp(c), 0); break;
    case 0x74: wr_m(c, ea_dpx(c, c->X), 0); break;
    case 0x9C: wr_m(c, ea_abs(c), 0); break;
    case 0x9E: wr_m(c, ea_absi(c, c->X), 0); break;
    case 0x86: wr_x(c, ea_dp(c), c->X); break;
    case 0x8E: wr_x(c, ea_abs(c), c->X); break;
    // X cannot index its own store, so STX uses Y here, and STY below uses X.
    case 0x96: wr_x(c, ea_dpx(c, c->Y), c->X); break;
    case 0x84: wr_x(c, ea_dp(c), c->Y); break;
    case 0x8C: wr_x(c, ea_abs(c), c->Y); break;
    case 0x94: wr_x(c, ea_dpx(c, c->X), c->Y); break;

    // Index loads and compares
    case 0xA2: c->X = ld_x(c, imm_x(c)); break;
    case 0xA6: c->X = ld_x(c, rd_x(c, ea_dp(c))); break;
    case 0xAE: c->X = ld_x(c, rd_x(c, ea_abs(c))); break;
    case 0xB6: c->X = ld_x(c, rd_x(c, ea_dpx(c, c->Y))); break;
    case 0xBE: c->X = ld_x(c, rd_x(c, ea_absi(c, c->Y))); break;
    case 0xA0: c->Y = ld_x(c, imm_x(c)); break;
    case 0xA4: c->Y = ld_x(c, rd_x(c, ea_dp(c))); break;
    case 0xAC: c->Y = ld_x(c, rd_x(c, ea_abs(c))); break;
    case 0xB4: c->Y = ld_x(c, rd_x(c, ea_dpx(c, c->X))); break;
    case 0xBC: c->Y = ld_x(c, rd_x(c, ea_absi(c, c->X))); break;
    case 0xE0: cp_x(c, c->X, imm_x(c)); break;
    case 0xE4: cp_x(c, c->X, rd_x(c, ea_dp(c))); break;
    case 0xEC: cp_x(c, c->X, rd_x(c, ea_abs(c))); break;
    case 0xC0: cp_x(c, c->Y, imm_x(c)); break;
    case 0xC4: cp_x(c, c->Y, rd_x(c, ea_dp(c))); break;
    case 0xCC: cp_x(c, c->Y, rd_x(c, ea_abs(c))); break;
    case 0xE8: c->X = ld_x(c, uint16_t(c->X + 1)); break;
    case 0xC8: c->Y = ld_x(c, uint16_t(c->Y + 1)); break;
    case 0xCA: c->X = ld_x(c, uint16_t(c->X - 1)); break;
    case 0x88: c->Y = ld_x(c, uint16_t(c->Y - 1)); break;

    // Transfers
    case 0xAA: c->X = ld_x(c, c->A); break;
    case 0xA8: c->Y = ld_x(c, c->A); break;
    case 0xBA: c->X = ld_x(c, c->S); break;
    case 0x9B: c->Y = ld_x(c, c->X); break;
    case 0xBB: c->X = ld_x(c, c->Y); break;
    case 0x8A: ld_a(c, c->X); break;
    case 0x98: ld_a(c, c->Y); break;
    // Transfers between A and D, and from S to A, move 16 bits and set N and Z from them, even
    // when M selects an 8-bit accumulator.
    case 0x5B: c->D = c->A; nz16(c, c->D); break;
    case 0x7B: c->A = c->D; nz16(c, c->A); break;
    case 0x3B: c->A = c->S; nz16(c, c->A); break;
    // Transfers into S set no flags, and in emulation mode the high byte is held at 1.
    case 0x1B: c->S = c->E ? uint16_t(0x100 | (c->A & 0xFF)) : c->A; break;
    case 0x9A: c->S = c->E ? uint16_t(0x100 | (c->X & 0xFF)) : c->X; break;
    // Swaps the two halves of A at either width; N and Z describe the new low byte.
    case 0xEB: c->A = uint16_t((c->A >> 8) | (c->A << 8)); nz8(c, c->A); break;
    case 0xFB: {
        // Exchanges carry and E, so carry is saved before it is overwritten. Entering emulation
        // forces 8-bit widths and a page 1 stack. Leaving it changes no width by itself, as M and
        // X remain set until REP clears them.
        uint8_t carry = c->P & CPU816_C;
        setf(c, CPU816_C, c->E);
        c->E = carry;
        fix_widths(c);
        break;
    }

    // Pushes and pulls
    case 0x48: if (m8(c)) push8(c, uint8_t(c->A)); else push16(c, c->A); break;
    case 0xDA: if (x8(c)) push8(c, uint8_t(c->X)); else push16(c, c->X); break;
    case 0x5A: if (x8(c)) push8(c, uint8_t(c->Y)); else push16(c, c->Y); break;
    // In emulation mode bits 4 and 5 are always pushed as ones.
    case 0x08: push8(c, c->E ? uint8_t(c->P | 0x30) : c->P); break;
    case 0x8B: push8(c, c->DBR); break;
    case 0x0B: push16(c, c->D); break;
    case 0x4B: push8(c, c->PBR); break;
    case 0xF4: push16(c, fetch16(c)); break;
    case 0xD4: push16(c, ptr16(c, uint16_t(c->D + fetch8(c)))); break;
    // The displacement is fetched in its own statement because it counts from PC after the
    // operand.
    case 0x62: { uint16_t d = fetch16(c); push16(c, uint16_t(c->PC + d)); break; }
    case 0x68: if (m8(c)) ld_a(c, pull8(c)); else ld_a(c, pull16(c)); break;
    case 0xFA: c->X = ld_x(c, x8(c) ? pull8(c) : pull16(c)); break;
    case 0x7A: c->Y = ld_x(c, x8(c) ? pull8(c) : pull16(c)); break;
    // The pulled value may change the register widths, so they are settled before anything else
    // runs.
    case 0x28: c->P = pull8(c); fix_widths(c); break;
    case 0xAB: c->DBR = pull8(c); nz8(c, c->DBR); break;
    case 0x2B: c->D = pull16(c); nz16(c, c->D); break;

    // Flags
    case 0x18: c->P &= ~CPU816_C; break;
    case 0x38: c->P |= CPU816_C; break;
    case 0x58: c->P &= ~CPU816_I; break;
    case 0x78: c->P |= CPU816_I; break;
    case 0xD8: c->P &= ~CPU816_D; break;
    case 0xF8: c->P |= CPU816_D; break;
    case 0xB8: c->P &= ~CPU816_V; break;
    // In emulation mode fix_widths sets M and X again at once, so REP cannot widen the registers
    // there.
    case 0xC2: c->P &= ~fetch8(c); fix_widths(c); break;
    case 0xE2: c->P |= fetch8(c); fix_widths(c); break;

    // Branches
    case 0x10: branch(c, !flag(c, CPU816_N)); break;
    case 0x30: branch(c, flag(c, CPU816_N)); break;
    case 0x50: branch(c, !flag(c, CPU816_V)); break;
    case 0x70: branch(c, flag(c, CPU816_V)); break;
    case 0x90: branch(c, !flag(c, CPU816_C)); break;
    case 0xB0: branch(c, flag(c, CPU816_C)); break;
    case 0xD0: branch(c, !flag(c, CPU816_Z)); break;
    case 0xF0: branch(c, flag(c, CPU816_Z)); break;
    case 0x80: branch(c, true); break;
    case 0x82: { uint16_t d = fetch16(c); c->PC = uint16_t(c->PC + d); break; }

    // Jumps and returns
    case 0x4C: c->PC = fetch16(c); break;
    case 0x5C: { uint32_t t = fetch24(c); c->PC = uint16_t(t); c->PBR = uint8_t(t >> 16); break; }
    // The pointer is read from bank 0, and the jump stays in the current program bank.
    case 0x6C: c->PC = ptr16(c, fetch16(c)); break;
    case 0x7C:
    case 0xFC: {
        uint16_t t = fetch16(c);
        // Only the call pushes a return address, that of its own last byte; RTS adds the missing
        // one.
        if (op == 0xFC) push16(c, uint16_t(c->PC - 1));
        // The pointer lies in the program bank; its second byte may carry into the next one.
        uint32_t p = (uint32_t(c->PBR) << 16) | uint16_t(t + c->X);
        uint16_t lo = rd(c, p);
        c->PC = uint16_t(lo | (rd(c, p + 1) << 8));
        break;
    }
    case 0xDC: {
        uint16_t t = fetch16(c);
        uint32_t p = ptr24(c, t);
        c->PC = uint16_t(p);
        c->PBR = uint8_t(p >> 16);
        break;
    }
    // The operand is read before the push. A JSR at $8000 leaves PC at $8003 and pushes $8002, and
    // RTS returns to $8003.
    case 0x20: { uint16_t t = fetch16(c); push16(c, uint16_t(c->PC - 1)); c->PC = t; break; }
    case 0x22: {
        uint32_t t = fetch24(c);
        // The bank goes first, so that RTL pulls the address and then the bank.
        push8(c, c->PBR);
        push16(c, uint16_t(c->PC - 1));
        c->PC = uint16_t(t);
        c->PBR = uint8_t(t >> 16);
        break;
    }
    case 0x60: c->PC = uint16_t(pull16(c) + 1); break;
    case 0x6B: c->PC = uint16_t(pull16(c) + 1); c->PBR = pull8(c); break;
    case 0x40:
        // P comes off first and the widths are settled with it. The bank is pulled only if E is
        // clear, matching what interrupt pushed. Unlike RTS, PC is used as pulled.
        c->P = pull8(c);
        fix_widths(c);
        c->PC = pull16(c);
        if (!c->E) c->PBR = pull8(c);
        break;

    // Block moves
    case 0x54: block_move(c, 1); break;
    case 0x44: block_move(c, -1); break;

    // Others
    case 0x00:
    case 0x02:
        c->PC = uint16_t(c->PC + 1);  // signature byte
        if (op == 0x00) interrupt(c, c->E ? 0xFFFE : 0xFFE6, true);
        else interrupt(c, c->E ? 0xFFF4 : 0xFFE4, false);
        // The run ends with PC already at the handler, and cpu816_call treats the mark as failure.
        c->broke = 1;
        c->stop = 1;
        break;
    // Skips its operand byte and does nothing else.
    case 0x42: c->PC = uint16_t(c->PC + 1); break;
    case 0xEA: break;
    // WAI halts with PC on the next instruction, which is where an interrupt handler will return.
    // STP below moves PC back onto itself, so another step halts again.
    case 0xCB: c->halted = c->stop = 1; break;
    case 0xDB: c->halted = c->stop = 1; c->PC = uint16_t(c->PC - 1); break;
    }
}

// The return to the sentinel of a call whose stack started at home.
template <class R>
HOT bool returned(const R *c, uint16_t home, int near) {
    // The stack test keeps a jump to $0000 at another stack depth from passing for a return. A far
    // call must also come back in bank $FF. The template accepts both the working copy and the
    // caller's record.
    return c->S == home && c->PC == 0 && (near || c->PBR == 0xFF);
}

}  // namespace

// With a limit of one instruction, the return test cannot change the outcome.
void cpu816_step(cpu816_state *c) { cpu816_run(c, 1, 0, 1, 0); }

// Returns the number of instructions run, including the one that ended the run; a limit of zero or
// less runs none. The work happens on a local copy, so the record gets its final values only from
// the last out.
int cpu816_run(cpu816_state *c, int max_steps, uint16_t home, int near, int stop_on_write) {
    cpu r(c);
    r.stop_on_write = stop_on_write != 0;
    int n = 0;
    while (n < max_steps) {
        exec(&r);
        n++;
        // The PC comparison comes first as a cheap filter, since the full return test can succeed
        // only at $0000.
        if (r.stop || (r.PC == 0 && returned(&r, home, near))) break;
    }
    r.out();
    return n;
}

int cpu816_call(cpu816_state *c, uint32_t addr, int near, int max_steps) {
    // The stack level before the sentinel goes on, both the mark of a finished return and the
    // value restored on failure.
    uint16_t home = c->S;
    // Sentinel return address: RTS lands at $0000, RTL at $FF:0000.
    cpu r(c);
    // The pushed $FFFF plus the one RTS or RTL adds wraps to $0000.
    push8(&r, 0xFF);
    push8(&r, 0xFF);
    if (!near) push8(&r, 0xFF);
    r.PC = uint16_t(addr);
    r.PBR = uint8_t(addr >> 16);
    r.halted = 0;
    r.broke = 0;
    // cpu816_run builds its own copy from the record, so the new stack, PC and cleared marks must
    // be written out first.
    r.out();
    int n = cpu816_run(c, max_steps, home, near, 0);
    if (c->halted || c->broke) {
        c->S = home;
        return -1;
    }
    if (n > 0 && returned(c, home, near)) return n;
    // The limit ran out before the return. Halting the record makes that visible to the caller,
    // and the stack goes back to its old level; the other registers stay where the code left them.
    c->halted = 1;
    c->S = home;
    return -1;
}

void cpu816_reset(cpu816_state *c) {
    cpu r(c);
    r.X &= 0xFF;
    r.Y &= 0xFF;
    r.DBR = 0;
    r.PBR = 0;
    // Bits 5, 4 and 2: 8-bit accumulator, 8-bit indexes and interrupts disabled. A and the cycle
    // and write counters keep their values.
    r.P = 0x34;
    r.E = 1;
    r.S = 0x01FF;
    r.D = 0;
    r.halted = 0;
    // Read last, because the read may call back and the callback should find the reset registers
    // in the record.
    r.PC = ptr16(&r, 0xFFFC);
    r.out();
}

void cpu816_interrupt(cpu816_state *c, int nmi) {
    cpu r(c);
    r.halted = 0;
    if (nmi) interrupt(&r, r.E ? 0xFFFA : 0xFFEA, false);
    else interrupt(&r, r.E ? 0xFFFE : 0xFFEE, false);
    r.out();
}
