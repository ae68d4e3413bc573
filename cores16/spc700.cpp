// The SPC700: run loop, bus with the I/O page, timers and the instruction set.
// Every bus access and every internal cycle is one clock, in the order of the
// published timing, so the DSP and the timers see the program's accesses on the
// clock they happen.
#include "cores16/spc700.h"

#include <cstring>

// Emulates the sound CPU one bus cycle at a time: the bus helpers call tick first, which runs the
// DSP and the timers and advances the clock, and only then touch memory. spc_run drives it,
// spending a clock budget on the reset sequence, on whole instructions through cpu::step, or on
// bare ticks once the program has stopped. Addresses $F0-$FF go through io_read and io_write,
// which join the program to the ports, timers and DSP registers. Call spc_reset first, because it
// clears audio RAM; then load a program, and either call spc_start or let the next spc_run take
// the vector at $FFFE.
void dsp_sample(spc_state *s);  // spcdsp.cpp

namespace {

// The hook is held per process and not in spc_state, so one hook sees the accesses of all
// instances.
spc_bus_fn bus_hook;

// These are the kind numbers the header promises to hooks, so their order must stay.
enum { HOOK_READ, HOOK_WRITE, HOOK_IDLE };

// The dividers run whether or not a timer is enabled, so switching one on does not restart its
// phase: the first tick comes 1 to 128 clocks later, or 1 to 16 for timer 2.
inline void timers_clock(spc_state *s) {
    for (int n = 0; n < 3; n++) {
        spc_timer &t = s->timers[n];
        // The clock that finds 0 also does the reload, so 127 gives a period of 128 clocks:
        // 1,024,000 / 128 = 8000 ticks a second.
        if (t.divider) {
            t.divider--;
            continue;
        }
        t.divider = n == 2 ? 15 : 127;  // 8 kHz, 8 kHz, 64 kHz
        if (t.enabled) {
            t.ticks++;
            // The test is for equality, so a target written below the current count is passed over
            // until ticks wraps: with ticks at 10 and a new target of 5, the match comes 251 ticks
            // later.
            if (t.ticks == t.target) {  // a target of 0 matches after 256 ticks
                t.ticks = 0;
                // Only 4 bits are kept: after 16 matches without a read the count is 0 again and
                // the program cannot tell.
                t.counter = (t.counter + 1) & 15;
            }
        }
    }
}

inline void tick(spc_state *s) {
    // The sample comes before the access that shares its clock, so a DSP register written on clock
    // 32 is first used by the sample on clock 64. The 32-bit clock may wrap freely, since 32
    // divides 2^32.
    if ((s->clock & 31) == 0) dsp_sample(s);
    timers_clock(s);
    s->clock++;
}

uint8_t io_read(spc_state *s, uint16_t addr) {
    switch (addr) {
    case 0xF2: return s->dsp_addr;
    // Reads through addresses $80-$FF mirror the 128 registers, while io_write drops writes there.
    case 0xF3: return s->dsp.regs[s->dsp_addr & 0x7F];
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: return s->in_ports[addr - 0xF4];
    case 0xF8: case 0xF9: return s->aux[addr - 0xF8];
    case 0xFD: case 0xFE: case 0xFF: {
        spc_timer &t = s->timers[addr - 0xFD];
        uint8_t v = t.counter;
        // A read takes the count and clears it. This holds for each read that comes through rd,
        // including the dummy read of an implied instruction and the first read of a store.
        t.counter = 0;
        return v;
    }
    default: return 0;  // $F0, $F1, $FA-$FC
    }
}

void io_write(spc_state *s, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0xF1:
        for (int n = 0; n < 3; n++) {
            spc_timer &t = s->timers[n];
            uint8_t on = (v >> n) & 1;
            // Only a change from off to on restarts the count; writing 1 to a running timer leaves
            // its ticks and counter alone. The divider is not touched either way.
            if (!t.enabled && on) {
                t.ticks = 0;
                t.counter = 0;
            }
            t.enabled = on;
        }
        if (v & 0x10) s->in_ports[0] = s->in_ports[1] = 0;
        if (v & 0x20) s->in_ports[2] = s->in_ports[3] = 0;
        break;  // bit 7 maps a boot ROM, which does not exist here
    case 0xF2: s->dsp_addr = v; break;
    case 0xF3:
        if (s->dsp_addr < 0x80) dsp_write(&s->dsp, s->dsp_addr, v);
        break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: s->out_ports[addr - 0xF4] = v; break;
    case 0xF8: case 0xF9: s->aux[addr - 0xF8] = v; break;
    case 0xFA: case 0xFB: case 0xFC: s->timers[addr - 0xFA].target = v; break;
    default: break;  // $F0 and the counters change nothing but RAM
    }
}

// The I/O page hides the RAM below it from these reads, although wr stores to both. The DSP and
// rd_ram read that RAM directly.
inline uint8_t rd(spc_state *s, uint16_t addr) {
    tick(s);
    uint8_t v = (addr & 0xFFF0) == 0x00F0 ? io_read(s, addr) : s->aram[addr];
    if (bus_hook) bus_hook(s, addr, v, HOOK_READ);
    return v;
}

inline void wr(spc_state *s, uint16_t addr, uint8_t v) {
    tick(s);
    s->aram[addr] = v;
    if ((addr & 0xFFF0) == 0x00F0) io_write(s, addr, v);
    // The hook runs after the write has taken effect, so it sees the new state, with the clock
    // already advanced by tick.
    if (bus_hook) bus_hook(s, addr, v, HOOK_WRITE);
}

inline void idle(spc_state *s) {
    tick(s);
    if (bus_hook) bus_hook(s, 0, 0, HOOK_IDLE);
}

// Accesses that bypass the I/O map: stack (page 1) and the BRK vector.
inline uint8_t rd_ram(spc_state *s, uint16_t addr) {
    tick(s);
    uint8_t v = s->aram[addr];
    if (bus_hook) bus_hook(s, addr, v, HOOK_READ);
    return v;
}

inline void wr_ram(spc_state *s, uint16_t addr, uint8_t v) {
    tick(s);
    s->aram[addr] = v;
    if (bus_hook) bus_hook(s, addr, v, HOOK_WRITE);
}

// A view of one spc_state: r refers to the registers inside it, so there is nothing to copy back
// after an instruction. Helpers that touch the bus spend clocks, so the order of calls within an
// instruction is also its timing and must not be rearranged.
struct cpu {
    spc_state *s;
    spc_cpu &r;

    uint8_t fetch() { return rd(s, r.PC++); }
    // The low byte is fetched in a statement of its own, because C++ does not fix the order of two
    // calls within one | expression.
    uint16_t fetch16() {
        uint16_t lo = fetch();
        return uint16_t(lo | (fetch() << 8));
    }
    void dummy() { rd(s, r.PC); }  // implied instructions read the next byte without using it
    // The mask keeps an indexed or incremented address inside the page: with P = 1, offset $FF
    // plus 1 gives $0100 and not $0200.
    uint16_t dp(unsigned a) const { return uint16_t((r.P << 8) | (a & 0xFF)); }
    // SP names the next free byte and wraps within page 1: with SP = $EF the value goes to $01EF
    // and SP becomes $EE. pull therefore increments before it reads.
    void push(uint8_t v) {
        wr_ram(s, uint16_t(0x100 | r.SP), v);
        r.SP--;
    }
    uint8_t pull() {
        r.SP++;
        return rd_ram(s, uint16_t(0x100 | r.SP));
    }
    uint8_t psw() const {
        return uint8_t(r.N << 7 | r.V << 6 | r.P << 5 | r.B << 4 | r.H << 3 | r.I << 2 | r.Z << 1 | r.C);
    }
    // Flags must be stored as exactly 0 or 1, since psw shifts them into place without masking and
    // adc adds C as a number.
    void set_psw(uint8_t v) {
        r.N = v >> 7; r.V = (v >> 6) & 1; r.P = (v >> 5) & 1; r.B = (v >> 4) & 1;
        r.H = (v >> 3) & 1; r.I = (v >> 2) & 1; r.Z = (v >> 1) & 1; r.C = v & 1;
    }
    uint8_t nz(uint8_t v) {
        r.N = v >> 7;
        r.Z = v == 0;
        return v;
    }
    void nz16(uint16_t v) {
        r.N = v >> 15;
        r.Z = v == 0;
    }

    // H has to be worked out before C is replaced, as both use the incoming carry. V is set when
    // the operands agree in sign and the result does not: $7F + $01 gives $80 with V = 1, H = 1
    // and C = 0.
    uint8_t adc(uint8_t a, uint8_t b) {
        int sum = a + b + r.C;
        r.V = (~(a ^ b) & (a ^ sum) & 0x80) != 0;
        r.H = ((a & 15) + (b & 15) + r.C) > 15;
        r.C = sum > 0xFF;
        return nz(uint8_t(sum));
    }
    // C means that no borrow was needed, with both sides unsigned. V and H keep their values,
    // unlike in a subtraction through adc.
    void cmp(uint8_t a, uint8_t b) {
        r.C = a >= b;
        nz(uint8_t(a - b));
    }
    // ALU groups: 0 OR, 1 AND, 2 EOR, 3 CMP, 4 ADC, 5 SBC; CMP returns its left operand.
    uint8_t alu(int op, uint8_t a, uint8_t b) {
        switch (op) {
        case 0: return nz(a | b);
        case 1: return nz(a & b);
        case 2: return nz(a ^ b);
        case 3: cmp(a, b); return a;
        case 4: return adc(a, b);
        // Subtraction adds the complement, so C = 1 on entry means no borrow: 5 - 3 becomes $05 +
        // $FC + 1 = $102, which leaves 2 with C = 1.
        default: return adc(a, uint8_t(~b));
        }
    }
    // Shift and step group of columns B and C: 0 ASL, 1 ROL, 2 LSR, 3 ROR, 4 DEC, 5 INC.
    uint8_t shift(int op, uint8_t v) {
        // The old carry is saved because the rotates overwrite C before they shift it in: ROR of
        // $01 with C = 1 gives $80 and C = 1. DEC and INC leave C alone.
        uint8_t c = r.C;
        switch (op) {
        case 0: r.C = v >> 7; v = uint8_t(v << 1); break;
        case 1: r.C = v >> 7; v = uint8_t(v << 1 | c); break;
        case 2: r.C = v & 1; v = v >> 1; break;
        case 3: r.C = v & 1; v = uint8_t(v >> 1 | c << 7); break;
        case 4: v--; break;
        default: v++; break;
        }
        return nz(v);
    }
    // The offset is fetched even when the branch is not taken, so that PC moves past it; taking it
    // costs two more clocks. The offset counts from the next instruction: a two-byte branch at
    // $0200 with offset $FE lands on $0200 again.
    void branch(bool cond) {
        int8_t d = int8_t(fetch());
        if (!cond) return;
        idle(s);
        idle(s);
        r.PC = uint16_t(r.PC + d);
    }
    uint16_t ya() const { return uint16_t(r.Y << 8 | r.A); }
    void set_ya(uint16_t v) {
        r.A = uint8_t(v);
        r.Y = uint8_t(v >> 8);
    }
    // The high byte wraps within the direct page, so a word at offset $FF takes its high byte from
    // offset $00. The idle clock is optional because CMPW does without it.
    uint16_t read_word_dp(uint8_t a, bool idle_between) {
        uint16_t lo = rd(s, dp(a));
        if (idle_between) idle(s);
        return uint16_t(lo | (rd(s, dp(a + 1u)) << 8));
    }
    // PC must already be past the operands. The high byte goes first so that the return
    // instructions pull the low byte first.
    void call(uint16_t target) {
        push(uint8_t(r.PC >> 8));
        push(uint8_t(r.PC));
        r.PC = target;
    }

    // Effective addresses of the ALU and MOV columns 4-7.
    uint16_t ea_dpx() { uint8_t a = fetch(); idle(s); return dp(a + r.X); }
    uint16_t ea_absi(uint8_t i) { uint16_t a = fetch16(); idle(s); return uint16_t(a + i); }
    // X is added before the pointer is read, and both pointer bytes wrap within the direct page.
    uint16_t ea_idx_ind() {  // [dp+X]
        uint8_t a = fetch();
        idle(s);
        uint16_t lo = rd(s, dp(a + r.X));
        return uint16_t(lo | (rd(s, dp(a + r.X + 1u)) << 8));
    }
    // Y is added after the pointer is read, so the result may cross pages and wraps only at 64
    // KiB.
    uint16_t ea_ind_idy() {  // [dp]+Y
        uint8_t a = fetch();
        uint16_t lo = rd(s, dp(a));
        uint16_t p = uint16_t(lo | (rd(s, dp(a + 1u)) << 8));
        idle(s);
        return uint16_t(p + r.Y);
    }
    // The first read goes through the I/O map and has its effects: storing to $FD-$FF clears that
    // timer's counter.
    void store(uint16_t addr, uint8_t v) {  // stores read their destination once first
        rd(s, addr);
        wr(s, addr, v);
    }

    // Columns 4-9 of rows 0-B.
    void alu_group(uint8_t op) {
        // The top three bits pick the operation, and the low four with the odd-row flag pick the
        // addressing mode. Opcode $94 gives g = 4 and mode $14, which is ADC with A and dp+X.
        int g = op >> 5;
        bool odd = (op >> 4) & 1;
        uint8_t v;
        switch ((op & 15) | (odd ? 0x10 : 0)) {
        case 0x04: v = rd(s, dp(fetch())); break;
        case 0x05: v = rd(s, fetch16()); break;
        case 0x06: dummy(); v = rd(s, dp(r.X)); break;
        case 0x07: v = rd(s, ea_idx_ind()); break;
        case 0x08: v = fetch(); break;
        case 0x14: v = rd(s, ea_dpx()); break;
        case 0x15: v = rd(s, ea_absi(r.X)); break;
        case 0x16: v = rd(s, ea_absi(r.Y)); break;
        case 0x17: v = rd(s, ea_ind_idy()); break;
        case 0x09: {  // dp,dp: source first
            uint8_t src = rd(s, dp(fetch()));
            uint16_t d = dp(fetch());
            uint8_t res = alu(g, rd(s, d), src);
            // A compare spends the clock of the write on an idle cycle, so memory stays untouched
            // and the length is the same for the whole group.
            if (g == 3) idle(s);
            else wr(s, d, res);
            return;
        }
        case 0x18: {  // dp,#imm
            uint8_t imm = fetch();
            uint16_t d = dp(fetch());
            uint8_t res = alu(g, rd(s, d), imm);
            if (g == 3) idle(s);
            else wr(s, d, res);
            return;
        }
        default: {  // 0x19: (X),(Y)
            dummy();
            uint8_t yv = rd(s, dp(r.Y));
            uint16_t d = dp(r.X);
            uint8_t res = alu(g, rd(s, d), yv);
            if (g == 3) idle(s);
            else wr(s, d, res);
            return;
        }
        }
        // Modes that leave the switch with break end here with A as the left operand. CMP returns
        // A, so this assignment does not change it.
        r.A = alu(g, r.A, v);
    }

    // Operand $6123 means bit 3 of address $0123; bits can only be reached in the first 8 KiB.
    uint16_t membit(uint8_t *bit) {  // m.b: 13-bit address, bit number in the top 3 bits
        uint16_t w = fetch16();
        *bit = uint8_t(w >> 13);
        return w & 0x1FFF;
    }

    // Long division on a 17-bit rotating register: nine steps leave the quotient in bits 0-8 and
    // the remainder in bits 9-16. For YA = 7 and X = 2, d is 1024 and v ends at 515, so A = 3, Y =
    // 1 and V = 0. V is bit 8 of the quotient, for results that do not fit in A. X = 0 cannot
    // trap, as nothing here divides.
    void div() {
        dummy();
        for (int i = 0; i < 10; i++) idle(s);
        r.H = (r.Y & 15) >= (r.X & 15);
        uint32_t v = ya(), d = uint32_t(r.X) << 9;
        for (int i = 0; i < 9; i++) {
            v = ((v << 1) | ((v >> 16) & 1)) & 0x1FFFF;
            if (v >= d) v ^= 1;
            if (v & 1) v = (v - d) & 0x1FFFF;
        }
        r.A = uint8_t(v);
        r.Y = uint8_t(v >> 9);
        r.V = (v >> 8) & 1;
        nz(r.A);
    }

    void step();
};

// Regular columns are decoded by their bit pattern first, and the switch takes the rest. The
// groups above it must return, or their opcode would go on into the switch.
void cpu::step() {
    uint8_t op = fetch();
    uint8_t lo = op & 15, hi = op >> 4;

    if (lo >= 4 && lo <= 9 && hi <= 0xB) {
        alu_group(op);
        return;
    }
    if (lo == 1) {  // TCALL n
        dummy();
        idle(s);
        push(uint8_t(r.PC >> 8));
        push(uint8_t(r.PC));
        idle(s);
        // The table runs downwards: TCALL 0 uses $FFDE, which is also the BRK vector, and TCALL 15
        // uses $FFC0.
        uint16_t vec = uint16_t(0xFFDE - 2 * hi);
        uint16_t l = rd(s, vec);
        r.PC = uint16_t(l | (rd(s, uint16_t(vec + 1)) << 8));
        return;
    }
    if (lo == 2) {  // SET1 / CLR1 dp.b
        uint16_t a = dp(fetch());
        uint8_t v = rd(s, a);
        // The row gives bit number and direction: opcode $72 has hi = 7, so it clears bit 3.
        uint8_t m = uint8_t(1 << (hi >> 1));
        wr(s, a, (hi & 1) ? (v & ~m) : (v | m));
        return;
    }
    if (lo == 3) {  // BBS / BBC dp.b,rel
        uint8_t v = rd(s, dp(fetch()));
        idle(s);
        bool set = (v >> (hi >> 1)) & 1;
        branch((hi & 1) ? !set : set);
        return;
    }

    switch (op) {
    // Column 0
    case 0x00: dummy(); break;
    case 0x10: branch(!r.N); break;
    case 0x20: dummy(); r.P = 0; break;
    case 0x30: branch(r.N); break;
    case 0x40: dummy(); r.P = 1; break;
    case 0x50: branch(!r.V); break;
    case 0x60: dummy(); r.C = 0; break;
    case 0x70: branch(r.V); break;
    case 0x80: dummy(); r.C = 1; break;
    case 0x90: branch(!r.C); break;
    case 0xA0: dummy(); idle(s); r.I = 1; break;
    case 0xB0: branch(r.C); break;
    case 0xC0: dummy(); idle(s); r.I = 0; break;
    case 0xD0: branch(!r.Z); break;
    case 0xE0: dummy(); r.V = 0; r.H = 0; break;
    case 0xF0: branch(r.Z); break;

    // Columns 4-9, rows C-F: moves and index compares
    case 0xC4: store(dp(fetch()), r.A); break;
    case 0xC5: store(fetch16(), r.A); break;
    case 0xC6: dummy(); store(dp(r.X), r.A); break;
    case 0xC7: store(ea_idx_ind(), r.A); break;
    case 0xC8: cmp(r.X, fetch()); break;
    case 0xC9: store(fetch16(), r.X); break;
    case 0xD4: store(ea_dpx(), r.A); break;
    case 0xD5: store(ea_absi(r.X), r.A); break;
    case 0xD6: store(ea_absi(r.Y), r.A); break;
    case 0xD7: store(ea_ind_idy(), r.A); break;
    case 0xD8: store(dp(fetch()), r.X); break;
    case 0xD9: { uint8_t a = fetch(); idle(s); store(dp(a + r.Y), r.X); break; }
    case 0xE4: r.A = nz(rd(s, dp(fetch()))); break;
    case 0xE5: r.A = nz(rd(s, fetch16())); break;
    case 0xE6: dummy(); r.A = nz(rd(s, dp(r.X))); break;
    case 0xE7: r.A = nz(rd(s, ea_idx_ind())); break;
    case 0xE8: r.A = nz(fetch()); break;
    case 0xE9: r.X = nz(rd(s, fetch16())); break;
    case 0xF4: r.A = nz(rd(s, ea_dpx())); break;
    case 0xF5: r.A = nz(rd(s, ea_absi(r.X))); break;
    case 0xF6: r.A = nz(rd(s, ea_absi(r.Y))); break;
    case 0xF7: r.A = nz(rd(s, ea_ind_idy())); break;
    case 0xF8: r.X = nz(rd(s, dp(fetch()))); break;
    case 0xF9: { uint8_t a = fetch(); idle(s); r.X = nz(rd(s, dp(a + r.Y))); break; }

    // Column A: bit operations and word operations
    case 0x0A: case 0x2A: case 0x4A: case 0x6A: case 0x8A: case 0xAA: {
        uint8_t bit;
        uint16_t a = membit(&bit);
        // The OR and EOR forms spend one idle clock more than AND and the plain load, which is why
        // idle appears only in some cases below.
        uint8_t b = (rd(s, a) >> bit) & 1;
        switch (op) {
        case 0x0A: idle(s); r.C |= b; break;
        case 0x2A: idle(s); r.C |= b ^ 1; break;
        case 0x4A: r.C &= b; break;
        case 0x6A: r.C &= b ^ 1; break;
        case 0x8A: idle(s); r.C ^= b; break;
        default: r.C = b; break;
        }
        break;
    }
    case 0xCA: {
        uint8_t bit;
        uint16_t a = membit(&bit);
        uint8_t v = rd(s, a);
        idle(s);
        wr(s, a, uint8_t((v & ~(1 << bit)) | (r.C << bit)));
        break;
    }
    case 0xEA: {
        uint8_t bit;
        uint16_t a = membit(&bit);
        uint8_t v = rd(s, a);
        wr(s, a, uint8_t(v ^ (1 << bit)));
        break;
    }
    case 0x1A: case 0x3A: {  // DECW / INCW: low byte written before the high byte is read
        uint8_t a = fetch();
        // l keeps 16 bits so that its high half shows a carry or borrow: INCW on $12FF gives l =
        // $0100, writes $00, then steps the high byte to $13. For DECW on a low byte of 0, l is
        // $FFFF and the step is -1.
        int step = op == 0x3A ? 1 : -1;
        uint16_t l = uint16_t(rd(s, dp(a)) + step);
        wr(s, dp(a), uint8_t(l));
        uint16_t h = uint16_t(rd(s, dp(a + 1u)) + (l >> 8 ? step : 0));
        wr(s, dp(a + 1u), uint8_t(h));
        nz16(uint16_t((h & 0xFF) << 8 | (l & 0xFF)));
        break;
    }
    case 0x5A: {  // CMPW
        uint16_t w = read_word_dp(fetch(), false);
        uint16_t y = ya();
        r.C = y >= w;
        // N and Z describe the whole 16-bit difference; V and H are left alone.
        nz16(uint16_t(y - w));
        break;
    }
    case 0x7A: case 0x9A: {  // ADDW / SUBW
        uint16_t w = read_word_dp(fetch(), true);
        uint32_t y = ya();
        // SUBW adds the complement plus 1 and, unlike SBC, ignores the incoming carry. H is the
        // carry out of bit 11: $0FFF + $0001 sets it.
        uint32_t b = op == 0x7A ? w : uint16_t(~w);
        uint32_t cin = op == 0x7A ? 0 : 1;
        uint32_t sum = y + b + cin;
        r.H = ((y & 0xFFF) + (b & 0xFFF) + cin) > 0xFFF;
        r.V = (~(y ^ b) & (y ^ sum) & 0x8000) != 0;
        r.C = sum > 0xFFFF;
        set_ya(uint16_t(sum));
        nz16(uint16_t(sum));
        break;
    }
    case 0xBA: {
        uint16_t w = read_word_dp(fetch(), true);
        set_ya(w);
        r.N = r.Y >> 7;
        r.Z = w == 0;
        break;
    }
    case 0xDA: {
        uint8_t a = fetch();
        // Only the low byte gets the read before the write, so the high byte is written without
        // the side effects of a read.
        rd(s, dp(a));
        wr(s, dp(a), r.A);
        wr(s, dp(a + 1u), r.Y);
        break;
    }
    case 0xFA: {
        // The source operand comes first in the instruction, and the destination is not read,
        // unlike in store.
        uint8_t v = rd(s, dp(fetch()));
        wr(s, dp(fetch()), v);
        break;
    }

    // Column B: shifts on dp and dp+X, Y moves
    case 0x0B: case 0x2B: case 0x4B: case 0x6B: case 0x8B: case 0xAB: {
        uint16_t a = dp(fetch());
        // Halving the row number gives the shift operation: rows 0 and 1 are ASL, rows 8 and 9
        // DEC, rows A and B INC.
        wr(s, a, shift(hi >> 1, rd(s, a)));
        break;
    }
    case 0x1B: case 0x3B: case 0x5B: case 0x7B: case 0x9B: case 0xBB: {
        uint16_t a = ea_dpx();
        wr(s, a, shift(hi >> 1, rd(s, a)));
        break;
    }
    case 0xCB: store(dp(fetch()), r.Y); break;
    case 0xDB: store(ea_dpx(), r.Y); break;
    case 0xEB: r.Y = nz(rd(s, dp(fetch()))); break;
    case 0xFB: r.Y = nz(rd(s, ea_dpx())); break;

    // Column C: shifts on abs and A, Y steps
    case 0x0C: case 0x2C: case 0x4C: case 0x6C: case 0x8C: case 0xAC: {
        uint16_t a = fetch16();
        wr(s, a, shift(hi >> 1, rd(s, a)));
        break;
    }
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0x9C: case 0xBC:
        dummy();
        r.A = shift(hi >> 1, r.A);
        break;
    case 0xCC: store(fetch16(), r.Y); break;
    case 0xDC: dummy(); r.Y = nz(uint8_t(r.Y - 1)); break;
    case 0xEC: r.Y = nz(rd(s, fetch16())); break;
    case 0xFC: dummy(); r.Y = nz(uint8_t(r.Y + 1)); break;

    // Column D: pushes, register moves
    case 0x0D: dummy(); push(psw()); idle(s); break;
    case 0x2D: dummy(); push(r.A); idle(s); break;
    case 0x4D: dummy(); push(r.X); idle(s); break;
    case 0x6D: dummy(); push(r.Y); idle(s); break;
    case 0x1D: dummy(); r.X = nz(uint8_t(r.X - 1)); break;
    case 0x3D: dummy(); r.X = nz(uint8_t(r.X + 1)); break;
    case 0x5D: dummy(); r.X = nz(r.A); break;
    case 0x7D: dummy(); r.A = nz(r.X); break;
    case 0x8D: r.Y = nz(fetch()); break;
    case 0x9D: dummy(); r.X = nz(r.SP); break;
    case 0xAD: cmp(r.Y, fetch()); break;
    // Loading SP sets no flags, while the move from SP to X above does.
    case 0xBD: dummy(); r.SP = r.X; break;
    case 0xCD: r.X = nz(fetch()); break;
    case 0xDD: dummy(); r.A = nz(r.Y); break;
    case 0xED: dummy(); idle(s); r.C ^= 1; break;
    case 0xFD: dummy(); r.Y = nz(r.A); break;

    // Column E
    case 0x0E: case 0x4E: {  // TSET1 / TCLR1
        uint16_t a = fetch16();
        uint8_t v = rd(s, a);
        v = rd(s, a);
        // N and Z come from a compare of A with the old value, not from an AND, so Z = 1 means the
        // two were equal. C is not changed.
        nz(uint8_t(r.A - v));
        wr(s, a, op == 0x0E ? uint8_t(v | r.A) : uint8_t(v & ~r.A));
        break;
    }
    case 0x1E: cmp(r.X, rd(s, fetch16())); break;
    case 0x3E: cmp(r.X, rd(s, dp(fetch()))); break;
    case 0x5E: cmp(r.Y, rd(s, fetch16())); break;
    case 0x7E: cmp(r.Y, rd(s, dp(fetch()))); break;
    case 0x2E: {  // CBNE dp,rel
        uint8_t v = rd(s, dp(fetch()));
        idle(s);
        branch(r.A != v);
        break;
    }
    case 0xDE: {  // CBNE dp+X,rel
        uint8_t a = fetch();
        idle(s);
        uint8_t v = rd(s, dp(a + r.X));
        idle(s);
        branch(r.A != v);
        break;
    }
    case 0x6E: {  // DBNZ dp,rel
        uint16_t a = dp(fetch());
        // The loop opcodes leave all flags alone, so the decrement does not go through nz.
        uint8_t v = uint8_t(rd(s, a) - 1);
        wr(s, a, v);
        branch(v != 0);
        break;
    }
    case 0xFE: dummy(); idle(s); r.Y--; branch(r.Y != 0); break;
    // This can change P, and with it the direct page of the instructions that follow.
    case 0x8E: dummy(); idle(s); set_psw(pull()); break;
    case 0xAE: dummy(); idle(s); r.A = pull(); break;
    case 0xCE: dummy(); idle(s); r.X = pull(); break;
    case 0xEE: dummy(); idle(s); r.Y = pull(); break;
    case 0x9E: div(); break;
    case 0xBE:  // DAS
        dummy();
        idle(s);
        // The first step moves A by $60 and so leaves the low digit for the second test. For 42 -
        // 15 the subtraction leaves $2D with C = 1 and H = 0, and taking 6 away gives $27.
        if (r.A > 0x99 || !r.C) { r.A -= 0x60; r.C = 0; }
        if ((r.A & 15) > 9 || !r.H) r.A -= 6;
        nz(r.A);
        break;

    // Column F
    case 0x0F: {  // BRK
        dummy();
        push(uint8_t(r.PC >> 8));
        push(uint8_t(r.PC));
        push(psw());
        idle(s);
        uint16_t l = rd_ram(s, 0xFFDE);
        r.PC = uint16_t(l | (rd_ram(s, 0xFFDF) << 8));
        r.I = 0;
        r.B = 1;
        break;
    }
    case 0x1F: {  // JMP [abs+X]
        uint16_t a = uint16_t(fetch16() + r.X);
        idle(s);
        uint16_t l = rd(s, a);
        r.PC = uint16_t(l | (rd(s, uint16_t(a + 1)) << 8));
        break;
    }
    case 0x2F: branch(true); break;
    case 0x3F: {
        uint16_t t = fetch16();
        idle(s);
        call(t);
        idle(s);
        idle(s);
        break;
    }
    case 0x4F: {
        uint8_t u = fetch();
        idle(s);
        // The one-byte operand selects an address in the top page: $20 calls $FF20.
        call(uint16_t(0xFF00 | u));
        idle(s);
        break;
    }
    case 0x5F: r.PC = fetch16(); break;
    case 0x6F: {
        dummy();
        idle(s);
        uint16_t l = pull();
        r.PC = uint16_t(l | (pull() << 8));
        break;
    }
    case 0x7F: {
        dummy();
        idle(s);
        // The pull order mirrors BRK: flags first, then the low and high bytes of PC.
        set_psw(pull());
        uint16_t l = pull();
        r.PC = uint16_t(l | (pull() << 8));
        break;
    }
    case 0x8F: {
        // The immediate comes before the address in the instruction, so it must be fetched first.
        uint8_t imm = fetch();
        store(dp(fetch()), imm);
        break;
    }
    case 0x9F:
        dummy();
        idle(s); idle(s); idle(s);
        r.A = nz(uint8_t(r.A >> 4 | r.A << 4));
        break;
    // X wraps from $FF to $00 and stays in the page. There is no read of the destination and no
    // flag changes.
    case 0xAF: dummy(); idle(s); wr(s, dp(r.X), r.A); r.X++; break;
    case 0xBF: dummy(); r.A = nz(rd(s, dp(r.X))); r.X++; idle(s); break;
    case 0xCF: {
        dummy();
        for (int i = 0; i < 7; i++) idle(s);
        set_ya(uint16_t(r.Y * r.A));
        // N and Z look at the high byte only, so a product of $0080 sets Z although it is not
        // zero.
        nz(r.Y);
        break;
    }
    case 0xDF:  // DAA
        dummy();
        idle(s);
        // For 19 + 28 the sum is $41 with H = 1, and adding 6 gives $47. C is only ever set here,
        // so a carry from the addition survives.
        if (r.A > 0x99 || r.C) { r.A += 0x60; r.C = 1; }
        if ((r.A & 15) > 9 || r.H) r.A += 6;
        nz(r.A);
        break;
    case 0xEF: case 0xFF:  // SLEEP, STOP
        dummy();
        idle(s);
        // PC stays behind the opcode, and spc_run then only ticks, so timers and DSP go on.
        // spc_start and spc_reset clear the flag.
        r.stopped = 1;
        break;
    }
}

// No boot ROM: the reset sequence reads the vector straight from audio RAM.
void reset_sequence(spc_state *s) {
    spc_cpu &r = s->smp;
    r.reset_pending = 0;
    rd(s, r.PC);
    rd(s, r.PC);
    // The stack is read and not written, yet SP still moves: from 0 after spc_reset it ends at
    // $FD.
    for (int i = 0; i < 3; i++) {
        rd_ram(s, uint16_t(0x100 | r.SP));
        r.SP--;
    }
    idle(s);
    r.I = 0;
    idle(s);
    // The vector bytes are taken without a bus access of their own; the idle cycles around them
    // carry the clocks, and a hook sees just those.
    r.PC = s->aram[0xFFFE];
    idle(s);
    r.PC = uint16_t(r.PC | (s->aram[0xFFFF] << 8));
}

}  // namespace

void smp_cycle(spc_state *s) { tick(s); }

void spc_set_bus_hook(spc_bus_fn fn) { bus_hook = fn; }

// Everything but the output buffer and its capacity is zeroed, including audio RAM, ports and
// out_index. The vector is not read until the next spc_run, so a program can be loaded in between.
void spc_reset(spc_state *s) {
    int16_t *out = s->out;
    int32_t cap = s->out_capacity;
    memset(s, 0, sizeof *s);
    s->out = out;
    s->out_capacity = cap;
    s->smp.owner = s;
    s->smp.reset_pending = 1;
    dsp_reset(&s->dsp);
    s->dsp.ram = s->aram;
}

// Sets registers only and cancels a pending reset; RAM, ports, timers and DSP keep their state.
void spc_start(spc_state *s, uint16_t pc) {
    spc_cpu &r = s->smp;
    r.PC = pc;
    r.A = r.X = r.Y = 0;
    r.SP = 0xEF;
    r.Z = 1;
    r.C = r.V = r.N = r.I = r.H = r.P = r.B = 0;
    r.stopped = 0;
    r.reset_pending = 0;
}

// Addresses wrap at 64 KiB. Bytes go straight to RAM, so loading over $F0-$FF does not trigger the
// I/O registers.
void spc_load(uint8_t *aram, uint16_t addr, const uint8_t *data, int len) {
    for (int i = 0; i < len; i++) aram[uint16_t(addr + i)] = data[i];
}

void spc_run(spc_state *s, int clocks) {
    // Both pointers lead into the state itself, so they are set on each run in case the structure
    // was copied or moved.
    s->smp.owner = s;
    s->dsp.ram = s->aram;
    // With 3 clocks of overshoot, a call for 32 gets 29. If the overshoot is larger than the
    // request, nothing runs and the rest is carried on.
    int64_t budget = int64_t(clocks) - s->overshoot;
    cpu c{s, s->smp};
    while (budget > 0) {
        uint32_t start = s->clock;
        if (s->smp.reset_pending) reset_sequence(s);
        else if (s->smp.stopped) tick(s);
        else c.step();
        // The unsigned difference stays right when the clock wraps during an instruction.
        budget -= uint32_t(s->clock - start);
    }
    s->overshoot = int32_t(-budget);
}
