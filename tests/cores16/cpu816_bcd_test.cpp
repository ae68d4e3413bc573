// Decimal ADC and SBC over every valid BCD pair and both carries, against decimal arithmetic.
#include <gtest/gtest.h>
#include "cores16/cpu816.h"
#include "cores16/flatbus816.h"

namespace {

// Packs one decimal digit into each nibble, so 1234 becomes $1234. Digits above the thousands are
// dropped, so n has to stay within 0 to 9999.
int int_to_bcd(int n) {
    return (n % 10) | ((n / 10 % 10) << 4) | ((n / 100 % 10) << 8) | ((n / 1000 % 10) << 12);
}

// Runs one ADC/SBC # with the given width and counts mismatches.
long sweep(bool sbc, bool w16) {
    flat_bus bus;
    cpu816_state c = flat_cpu(&bus);
    c.E = 0;
    int digits = w16 ? 10000 : 100;
    int top = w16 ? 0x8000 : 0x80;
    uint8_t opcode = sbc ? 0xE9 : 0x69;
    // Filled before the loops so that the inner steps look values up instead of dividing. Being
    // static keeps 10,000 ints off the stack.
    static int bcd[10000];
    for (int i = 0; i < 10000; i++) bcd[i] = int_to_bcd(i);
    long bad = 0;
    for (int a = 0; a < digits; a++) {
        for (int v = 0; v < digits; v++) {
            int ba = bcd[a], bv = bcd[v];
            bus.mem[0] = opcode;
            bus.mem[1] = uint8_t(bv);
            // The 8-bit form never reaches this byte as an operand: bv is at most $99 there, and
            // the opcode takes one immediate byte.
            bus.mem[2] = uint8_t(bv >> 8);
            for (int carry = 0; carry < 2; carry++) {
                c.PC = 0;
                // P is rebuilt for each case because the step before changed it. $30 selects an
                // 8-bit accumulator, $10 leaves M clear for 16 bits, and the carry goes in as bit
                // 0.
                c.P = uint8_t(CPU816_D | (w16 ? 0x10 : 0x30) | carry);
                // In 8-bit mode the high byte holds the marker $AB, which must come through the
                // step unchanged.
                c.A = uint16_t(w16 ? ba : (0xAB00 | ba));
                cpu816_step(&c);
                int n, cout;
                if (!sbc) {
                    n = a + v + carry;
                    cout = n >= digits;
                    if (cout) n -= digits;
                } else {
                    // Carry set means no borrow, so 0 - 1 with carry 1 gives -1, which wraps to 99
                    // with carry out 0.
                    n = a - v - (1 - carry);
                    cout = n >= 0;
                    if (!cout) n += digits;
                }
                int want = bcd[n];
                int got = w16 ? c.A : (c.A & 0xFF);
                // Carry compares directly with cout because it is bit 0, while N and Z need bool.
                // V is left out here and checked in OverflowCases.
                bool ok = got == want && (c.P & CPU816_C) == cout &&
                          bool(c.P & CPU816_Z) == (want == 0) && bool(c.P & CPU816_N) == bool(want & top) &&
                          (w16 || (c.A >> 8) == 0xAB) && c.PC == (w16 ? 3 : 2);
                // The short circuit bumps bad on each mismatch but prints just the first five, so
                // a broken core doesn't flood the output.
                if (!ok && bad++ < 5)
                    ADD_FAILURE() << (sbc ? "SBC " : "ADC ") << std::hex << ba << " " << bv << " c" << carry
                                  << " -> " << got << " P " << int(c.P) << ", want " << want;
            }
        }
    }
    return bad;
}

TEST(cpu816_bcd, Adc8) { EXPECT_EQ(sweep(false, false), 0); }
TEST(cpu816_bcd, Sbc8) { EXPECT_EQ(sweep(true, false), 0); }
// 10,000 by 10,000 operands with two carries make 200 million steps, against 20,000 for the 8-bit
// sweeps.
TEST(cpu816_bcd, Adc16) { EXPECT_EQ(sweep(false, true), 0); }
TEST(cpu816_bcd, Sbc16) { EXPECT_EQ(sweep(true, true), 0); }

// Overflow in decimal mode is taken from the sum before the final correction.
TEST(cpu816_bcd, OverflowCases) {
    flat_bus bus;
    cpu816_state c = flat_cpu(&bus);
    c.E = 0;
    struct row { uint8_t op; int w16; uint16_t a, v; int cin; uint16_t r; int cout, vflag; };
    const row rows[] = {
        {0x69, 0, 0x58, 0x46, 1, 0x05, 1, 1},    // $A5 before the +$60 correction: overflow
        {0x69, 0, 0x99, 0x01, 0, 0x00, 1, 0},
        {0x69, 0, 0x40, 0x40, 0, 0x80, 0, 1},
        {0x69, 0, 0x10, 0x20, 0, 0x30, 0, 0},
        {0xE9, 0, 0x40, 0x13, 1, 0x27, 1, 0},
        {0xE9, 0, 0x00, 0x01, 1, 0x99, 0, 0},
        {0xE9, 0, 0x80, 0x01, 1, 0x79, 1, 1},
        {0x69, 1, 0x1999, 0x0001, 0, 0x2000, 0, 0},
        {0x69, 1, 0x9999, 0x0001, 0, 0x0000, 1, 0},
        {0x69, 1, 0x4000, 0x4000, 0, 0x8000, 0, 1},
        {0xE9, 1, 0x8000, 0x0001, 1, 0x7999, 1, 1},
    };
    for (const row &r : rows) {
        flat_poke(&bus, 0, {r.op, uint8_t(r.v), uint8_t(r.v >> 8)});
        c.PC = 0;
        c.P = uint8_t(CPU816_D | (r.w16 ? 0x10 : 0x30) | r.cin);
        c.A = r.a;
        cpu816_step(&c);
        // An 8-bit row compares the low byte alone: $58 + $46 + 1 is 105 in decimal, leaving $05
        // and a carry.
        EXPECT_EQ(c.A & (r.w16 ? 0xFFFF : 0xFF), r.r) << std::hex << r.a << " " << r.v;
        EXPECT_EQ(c.P & CPU816_C, r.cout) << std::hex << r.a << " " << r.v;
        EXPECT_EQ(bool(c.P & CPU816_V), bool(r.vflag)) << std::hex << r.a << " " << r.v;
    }
}

}  // namespace
