// SPC700: hand-assembled programs in tables, clock counts, bus order, I/O page, timers.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "cores16/spc700.h"

namespace {

// Owns one emulated machine per test case, reset and set to start at $0200. Tests place opcodes
// with poke or straight into aram, preset registers through r() and set_psw, then call step once
// per instruction and look at the state. The state lives on the heap and the box owns it, so
// nothing carries over from one box to the next.
struct spc_box {
    std::unique_ptr<spc_state> s{new spc_state()};
    // The order matters. After spc_reset alone, the first run spends 8 clocks entering through the
    // vector at $FFFE; spc_start replaces that with a direct start, so the first step already
    // executes the opcode at $0200.
    spc_box() {
        spc_reset(s.get());
        spc_start(s.get(), 0x0200);
    }
    spc_cpu &r() { return s->smp; }
    // Runs exactly one instruction and returns the clocks it took.
    int step() {
        // Leftover overshoot is taken off the next budget. A 2-clock NOP run with budget 1 leaves
        // overshoot 1, and another budget of 1 would then run nothing, so it is cleared first.
        // Budget 1 is enough for one whole instruction, because an instruction is not cut short.
        s->overshoot = 0;
        uint32_t c0 = s->clock;
        spc_run(s.get(), 1);
        // The unsigned difference stays right even if the clock wraps between the two readings.
        return int(s->clock - c0);
    }
    void poke(uint16_t a, std::initializer_list<uint8_t> bytes) {
        // The address is 16 bits wide, so a sequence running past $FFFF goes on at $0000 instead
        // of leaving the array.
        for (uint8_t v : bytes) s->aram[a++] = v;
    }
    // Packs the separately stored flags into the status byte, N at bit 7 down to C at bit 0. The
    // fields are shifted without masking, so each must hold 0 or 1. The expected bytes in the
    // tables use this layout: $C8 means N, V and H.
    uint8_t psw() {
        spc_cpu &c = r();
        return uint8_t(c.N << 7 | c.V << 6 | c.P << 5 | c.B << 4 | c.H << 3 | c.I << 2 | c.Z << 1 | c.C);
    }
    // The inverse of psw(). Each flag is reduced to 0 or 1, which psw() relies on; N needs no
    // mask, since shifting an 8-bit value right by 7 leaves one bit.
    void set_psw(uint8_t v) {
        spc_cpu &c = r();
        c.N = v >> 7; c.V = (v >> 6) & 1; c.P = (v >> 5) & 1; c.B = (v >> 4) & 1;
        c.H = (v >> 3) & 1; c.I = (v >> 2) & 1; c.Z = (v >> 1) & 1; c.C = v & 1;
    }
};

// Published clock counts, branches not taken.
const uint8_t base_clocks[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,  2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,  2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,  2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,
};

// Runs each of the 256 opcodes once in a fresh box, with operands and registers left at their
// starting values. CBNE compares A = 0 with a zero byte and falls through, and BBS finds its bit
// clear, so these cost just the table value.
TEST(spc700, EveryOpcodeTakesItsPublishedClocks) {
    for (int op = 0; op < 256; op++) {
        spc_box b;
        b.set_psw(0);  // N V C Z clear: BPL BVC BCC BNE are taken
        b.poke(0x0200, {uint8_t(op)});
        int want = base_clocks[op];
        // A taken branch costs two clocks more than the table gives: opcode $D0 is listed with 2
        // and must take 4 here. The opcodes below are the conditional branches that this starting
        // state makes jump.
        switch (op) {
        case 0x10: case 0x50: case 0x90: case 0xD0: want += 2; break;
        case 0x13: case 0x33: case 0x53: case 0x73: case 0x93: case 0xB3: case 0xD3: case 0xF3:
            want += 2; break;  // BBC on a clear bit
        case 0x6E: case 0xFE: want += 2; break;  // DBNZ from 0 gives $FF
        }
        EXPECT_EQ(b.step(), want) << "opcode " << std::hex << op;
    }
    // The other way round: taken BBS and CBNE, untaken DBNZ.
    spc_box b;
    // This one byte serves all four instructions: bit 0 is set for BBS, 1 differs from A = 0 for
    // both CBNE forms, and DBNZ takes it down to 0.
    b.poke(0x0010, {0x01});
    // The branch offsets are 0, so a taken branch lands on the next instruction and the four run
    // in sequence either way. Only the clock counts tell taken from untaken: 5 + 2, 5 + 2, 6 + 2
    // and plain 5.
    b.poke(0x0200, {0x03, 0x10, 0x00, 0x2E, 0x10, 0x00, 0xDE, 0x10, 0x00, 0x6E, 0x10, 0x00});
    EXPECT_EQ(b.step(), 7);  // BBS $10.0
    EXPECT_EQ(b.step(), 7);  // CBNE $10 (A = 0, byte 1)
    EXPECT_EQ(b.step(), 8);  // CBNE $10+X
    EXPECT_EQ(b.step(), 5);  // DBNZ $10 reaching 0
}

struct bus_event {
    int kind;  // 0 read, 1 write, 2 idle
    uint16_t addr;
    // Idle cycles compare equal whatever address the hook reports for them, so the rows can write
    // {I, 0}.
    bool operator==(const bus_event &o) const { return kind == o.kind && (kind == 2 || addr == o.addr); }
};
// Global because the bus hook is a plain function that carries no test context. It keeps growing
// while the hook is set, so clear it just before the step to be examined.
std::vector<bus_event> g_events;
// Keeps the kind and address but drops the data value; values are checked through RAM and
// registers in the table tests.
void record(const spc_state *, uint16_t addr, uint8_t, int kind) { g_events.push_back({kind, addr}); }

// Must agree with the kind numbers the hook receives. Being unscoped, they convert to the int in
// bus_event without a cast.
enum { R = 0, W = 1, I = 2 };

// Compares the whole sequence of cycles of one instruction. Each row has as many events as the
// instruction takes clocks, so an extra, absent or swapped access fails even when the final state
// is right.
TEST(spc700, BusAccessOrder) {
    struct row {
        std::vector<uint8_t> code;
        std::vector<bus_event> want;
    };
    // One-byte opcodes still read the byte after them, hence {R, 0x201} in the first row. MOV dp,A
    // reads its target before writing, while MOV dp,dp does not; such reads matter on I/O
    // addresses, where reading can clear a timer counter. For MOV1 the operand $3000 splits into a
    // 13-bit address and a bit number above it: $1000, bit 1.
    const row rows[] = {
        {{0x00}, {{R, 0x200}, {R, 0x201}}},                                        // NOP
        {{0xC4, 0x40}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {W, 0x40}}},          // MOV dp,A
        {{0xFA, 0x40, 0x41}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {R, 0x202}, {W, 0x41}}},  // MOV dp,dp
        {{0xAF}, {{R, 0x200}, {R, 0x201}, {I, 0}, {W, 0x05}}},                    // MOV (X)+,A, X = 5
        {{0xC6}, {{R, 0x200}, {R, 0x201}, {R, 0x05}, {W, 0x05}}},                 // MOV (X),A
        {{0xDA, 0x40}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {W, 0x40}, {W, 0x41}}},  // MOVW dp,YA
        {{0xD5, 0x00, 0x30}, {{R, 0x200}, {R, 0x201}, {R, 0x202}, {I, 0}, {R, 0x3005}, {W, 0x3005}}},
        {{0xC7, 0x40}, {{R, 0x200}, {R, 0x201}, {I, 0}, {R, 0x45}, {R, 0x46}, {R, 0x1234}, {W, 0x1234}}},
        {{0xD7, 0x50}, {{R, 0x200}, {R, 0x201}, {R, 0x50}, {R, 0x51}, {I, 0}, {R, 0x1237}, {W, 0x1237}}},
        {{0x09, 0x40, 0x41}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {R, 0x202}, {R, 0x41}, {W, 0x41}}},  // OR dp,dp
        {{0x69, 0x40, 0x41}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {R, 0x202}, {R, 0x41}, {I, 0}}},     // CMP dp,dp
        {{0x19}, {{R, 0x200}, {R, 0x201}, {R, 0x02}, {R, 0x05}, {W, 0x05}}},      // OR (X),(Y), Y = 2
        {{0x3A, 0x40}, {{R, 0x200}, {R, 0x201}, {R, 0x40}, {W, 0x40}, {R, 0x41}, {W, 0x41}}},  // INCW
        {{0x3F, 0x00, 0x30}, {{R, 0x200}, {R, 0x201}, {R, 0x202}, {I, 0}, {W, 0x1EF}, {W, 0x1EE}, {I, 0}, {I, 0}}},
        {{0x6F}, {{R, 0x200}, {R, 0x201}, {I, 0}, {R, 0x1F0}, {R, 0x1F1}}},       // RET
        {{0x0F}, {{R, 0x200}, {R, 0x201}, {W, 0x1EF}, {W, 0x1EE}, {W, 0x1ED}, {I, 0}, {R, 0xFFDE}, {R, 0xFFDF}}},
        {{0x21}, {{R, 0x200}, {R, 0x201}, {I, 0}, {W, 0x1EF}, {W, 0x1EE}, {I, 0}, {R, 0xFFDA}, {R, 0xFFDB}}},
        {{0x0E, 0x00, 0x30}, {{R, 0x200}, {R, 0x201}, {R, 0x202}, {R, 0x3000}, {R, 0x3000}, {W, 0x3000}}},
        {{0xCA, 0x00, 0x30}, {{R, 0x200}, {R, 0x201}, {R, 0x202}, {R, 0x1000}, {I, 0}, {W, 0x1000}}},  // MOV1 $1000.1,C
        {{0x8F, 0x77, 0x40}, {{R, 0x200}, {R, 0x201}, {R, 0x202}, {R, 0x40}, {W, 0x40}}},
        {{0xBF}, {{R, 0x200}, {R, 0x201}, {R, 0x05}, {I, 0}}},                    // MOV A,(X)+
    };
    spc_set_bus_hook(record);
    for (const row &rw : rows) {
        spc_box b;
        // Chosen so that each addressing mode gives a distinct address. With X = 5, [$40+X] takes
        // its pointer from $45 and reaches $1234. With Y = 2, [$50]+Y takes $1235 from $50 and
        // reaches $1237. (X),(Y) uses $05 and $02.
        b.r().X = 5;
        b.r().Y = 2;
        b.poke(0x45, {0x34, 0x12});
        b.poke(0x50, {0x35, 0x12});
        for (size_t i = 0; i < rw.code.size(); i++) b.s->aram[0x200 + i] = rw.code[i];
        // The hook is already set while the box is built, so anything recorded before this point
        // is dropped. The setup above writes aram directly and does not go through the bus.
        g_events.clear();
        b.step();
        EXPECT_EQ(g_events, rw.want) << "opcode " << std::hex << int(rw.code[0]);
    }
    // The hook is not tied to one state, so leaving it set would make later tests record as well.
    spc_set_bus_hook(nullptr);
}

// One instruction from a known state: registers, status and memory afterwards.
struct spc_case {
    const char *name;
    std::vector<uint8_t> code;
    // Registers and packed status before the instruction; ea to epsw below are the same four
    // afterwards.
    uint8_t a, x, y, psw;
    std::vector<std::pair<uint16_t, uint8_t>> mem;
    uint8_t ea, ex, ey, epsw;
    // Only the bytes listed here are compared, so a row must name each address whose result
    // matters.
    std::vector<std::pair<uint16_t, uint8_t>> emem;
    int pc;  // PC afterwards
    int clocks;
};

// Each row sets up a fresh box, runs one instruction and compares registers, status, PC, clocks
// and the listed memory. Results that should stay unchanged are written out too, so a clobbered
// register or flag also fails.
TEST(spc700, InstructionTable) {
    // Some rows worked out. SBC takes carry as "no borrow": $30 - $10 with C set gives $20 with H
    // and C, status $09. DIV of $0300 by 2 is $180, so A = $80, V holds the ninth bit, and H is
    // set since 3 >= 2. BRK pushes status $0D unchanged, then sets B and clears I, giving $19.
    // MOV1 with operand $5234 means bit 2 of $1234, so $04 is written. DECW at $FF takes its high
    // byte from $00: $0100 becomes $00FF.
    const spc_case cases[] = {
        {"ADC imm half carry", {0x88, 0x0F}, 0x01, 0, 0, 0x00, {}, 0x10, 0, 0, 0x08, {}, 0x202, 2},
        {"ADC overflow", {0x88, 0x01}, 0x7F, 0, 0, 0x00, {}, 0x80, 0, 0, 0xC8, {}, 0x202, 2},
        {"ADC carry in", {0x88, 0xFF}, 0x00, 0, 0, 0x01, {}, 0x00, 0, 0, 0x0B, {}, 0x202, 2},
        {"SBC borrow", {0xA8, 0x01}, 0x00, 0, 0, 0x01, {}, 0xFF, 0, 0, 0x80, {}, 0x202, 2},
        {"SBC no borrow", {0xA8, 0x10}, 0x30, 0, 0, 0x01, {}, 0x20, 0, 0, 0x09, {}, 0x202, 2},
        {"CMP A,#", {0x68, 0x40}, 0x40, 0, 0, 0x80, {}, 0x40, 0, 0, 0x03, {}, 0x202, 2},
        {"CMP X,dp", {0x3E, 0x10}, 0, 0x05, 0, 0x00, {{0x10, 0x06}}, 0, 0x05, 0, 0x80, {}, 0x202, 3},
        {"OR dp,#", {0x18, 0x0F, 0x10}, 0, 0, 0, 0x00, {{0x10, 0xF0}}, 0, 0, 0, 0x80, {{0x10, 0xFF}}, 0x203, 5},
        {"AND (X),(Y)", {0x39}, 0, 0x10, 0x11, 0x00, {{0x10, 0xF3}, {0x11, 0x0F}}, 0, 0x10, 0x11, 0x00, {{0x10, 0x03}}, 0x201, 5},
        {"EOR A,[dp+X]", {0x47, 0x20}, 0xFF, 0x02, 0, 0x00, {{0x22, 0x00}, {0x23, 0x30}, {0x3000, 0x0F}}, 0xF0, 0x02, 0, 0x80, {}, 0x202, 6},
        {"MOV A,[dp]+Y", {0xF7, 0x20}, 0, 0, 0x10, 0x00, {{0x20, 0xF8}, {0x21, 0x30}, {0x3108, 0x00}}, 0, 0, 0x10, 0x02, {}, 0x202, 6},
        {"MOV A,dp+X wraps in page", {0xF4, 0xF0}, 0, 0x20, 0, 0x00, {{0x10, 0x99}}, 0x99, 0x20, 0, 0x80, {}, 0x202, 4},
        {"direct page 1", {0xE4, 0x10}, 0, 0, 0, 0x20, {{0x110, 0x42}}, 0x42, 0, 0, 0x20, {}, 0x202, 3},
        {"MOV (X)+,A", {0xAF}, 0x55, 0xFF, 0, 0x00, {}, 0x55, 0x00, 0, 0x00, {{0xFF, 0x55}}, 0x201, 4},
        {"MOV X,SP flags", {0x9D}, 0, 0, 0, 0x00, {}, 0, 0xEF, 0, 0x80, {}, 0x201, 2},
        {"MOV SP,X no flags", {0xBD}, 0, 0x00, 0, 0x00, {}, 0, 0, 0, 0x00, {}, 0x201, 2},
        {"store keeps flags", {0xC4, 0x10}, 0x00, 0, 0, 0x80, {}, 0x00, 0, 0, 0x80, {{0x10, 0x00}}, 0x202, 4},
        {"ASL dp", {0x0B, 0x10}, 0, 0, 0, 0x00, {{0x10, 0x81}}, 0, 0, 0, 0x01, {{0x10, 0x02}}, 0x202, 4},
        {"ROR A", {0x7C}, 0x01, 0, 0, 0x01, {}, 0x80, 0, 0, 0x81, {}, 0x201, 2},
        {"DEC abs", {0x8C, 0x00, 0x30}, 0, 0, 0, 0x00, {{0x3000, 0x01}}, 0, 0, 0, 0x02, {{0x3000, 0x00}}, 0x203, 5},
        {"INCW carry", {0x3A, 0x10}, 0, 0, 0, 0x00, {{0x10, 0xFF}, {0x11, 0x7F}}, 0, 0, 0, 0x80, {{0x10, 0x00}, {0x11, 0x80}}, 0x202, 6},
        {"DECW to zero", {0x1A, 0x10}, 0, 0, 0, 0x00, {{0x10, 0x01}, {0x11, 0x00}}, 0, 0, 0, 0x02, {{0x10, 0x00}}, 0x202, 6},
        {"DECW wraps in page", {0x1A, 0xFF}, 0, 0, 0, 0x00, {{0xFF, 0x00}, {0x00, 0x01}}, 0, 0, 0, 0x00, {{0xFF, 0xFF}, {0x00, 0x00}}, 0x202, 6},
        {"ADDW half carry", {0x7A, 0x10}, 0x00, 0, 0x0F, 0x00, {{0x10, 0x00}, {0x11, 0x01}}, 0x00, 0, 0x10, 0x08, {}, 0x202, 5},
        {"ADDW overflow carry", {0x7A, 0x10}, 0x00, 0, 0x80, 0x00, {{0x10, 0x00}, {0x11, 0x80}}, 0x00, 0, 0x00, 0x43, {}, 0x202, 5},
        {"SUBW borrow", {0x9A, 0x10}, 0x00, 0, 0x00, 0x00, {{0x10, 0x01}, {0x11, 0x00}}, 0xFF, 0, 0xFF, 0x80, {}, 0x202, 5},
        {"SUBW equal", {0x9A, 0x10}, 0x34, 0, 0x12, 0x00, {{0x10, 0x34}, {0x11, 0x12}}, 0x00, 0, 0x00, 0x0B, {}, 0x202, 5},
        {"CMPW", {0x5A, 0x10}, 0x00, 0, 0x10, 0x00, {{0x10, 0x01}, {0x11, 0x10}}, 0x00, 0, 0x10, 0x80, {}, 0x202, 4},
        {"MOVW YA,dp", {0xBA, 0x10}, 0, 0, 0, 0x00, {{0x10, 0x00}, {0x11, 0x80}}, 0x00, 0, 0x80, 0x80, {}, 0x202, 5},
        {"MOVW dp,YA", {0xDA, 0x10}, 0x34, 0, 0x12, 0x00, {}, 0x34, 0, 0x12, 0x00, {{0x10, 0x34}, {0x11, 0x12}}, 0x202, 5},
        {"MUL", {0xCF}, 0x10, 0, 0x20, 0x00, {}, 0x00, 0, 0x02, 0x00, {}, 0x201, 9},
        {"MUL zero high", {0xCF}, 0x80, 0, 0x01, 0x00, {}, 0x80, 0, 0x00, 0x02, {}, 0x201, 9},
        {"DIV", {0x9E}, 10, 3, 0, 0x00, {}, 3, 3, 1, 0x00, {}, 0x201, 12},
        {"DIV by zero", {0x9E}, 10, 0, 0, 0x00, {}, 0xFF, 0, 10, 0xC8, {}, 0x201, 12},
        {"DIV ninth bit and H", {0x9E}, 0x00, 0x02, 0x03, 0x00, {}, 0x80, 0x02, 0x00, 0xC8, {}, 0x201, 12},
        {"DAA", {0xDF}, 0x9A, 0, 0, 0x00, {}, 0x00, 0, 0, 0x03, {}, 0x201, 3},
        {"DAA half", {0xDF}, 0x12, 0, 0, 0x08, {}, 0x18, 0, 0, 0x08, {}, 0x201, 3},
        {"DAS", {0xBE}, 0xFF, 0, 0, 0x08, {}, 0x99, 0, 0, 0x88, {}, 0x201, 3},
        {"DAS carry and half", {0xBE}, 0x15, 0, 0, 0x09, {}, 0x15, 0, 0, 0x09, {}, 0x201, 3},
        {"XCN", {0x9F}, 0x1E, 0, 0, 0x00, {}, 0xE1, 0, 0, 0x80, {}, 0x201, 5},
        {"SET1", {0xE2, 0x10}, 0, 0, 0, 0x00, {{0x10, 0x00}}, 0, 0, 0, 0x00, {{0x10, 0x80}}, 0x202, 4},
        {"CLR1", {0x12, 0x10}, 0, 0, 0, 0x00, {{0x10, 0xFF}}, 0, 0, 0, 0x00, {{0x10, 0xFE}}, 0x202, 4},
        {"TSET1", {0x0E, 0x00, 0x30}, 0x0F, 0, 0, 0x00, {{0x3000, 0x0F}}, 0x0F, 0, 0, 0x02, {{0x3000, 0x0F}}, 0x203, 6},
        {"TCLR1", {0x4E, 0x00, 0x30}, 0x0F, 0, 0, 0x00, {{0x3000, 0xFF}}, 0x0F, 0, 0, 0x00, {{0x3000, 0xF0}}, 0x203, 6},
        {"OR1 C,m.b", {0x0A, 0x00, 0x60}, 0, 0, 0, 0x00, {{0x00, 0x08}}, 0, 0, 0, 0x01, {}, 0x203, 5},
        {"AND1 C,/m.b", {0x6A, 0x00, 0x60}, 0, 0, 0, 0x01, {{0x00, 0x08}}, 0, 0, 0, 0x00, {}, 0x203, 4},
        {"EOR1 C,m.b", {0x8A, 0x00, 0x60}, 0, 0, 0, 0x01, {{0x00, 0x08}}, 0, 0, 0, 0x00, {}, 0x203, 5},
        {"MOV1 C,m.b", {0xAA, 0x34, 0xF2}, 0, 0, 0, 0x00, {{0x1234, 0x80}}, 0, 0, 0, 0x01, {}, 0x203, 4},
        {"MOV1 m.b,C", {0xCA, 0x34, 0x52}, 0, 0, 0, 0x01, {{0x1234, 0x00}}, 0, 0, 0, 0x01, {{0x1234, 0x04}}, 0x203, 6},
        {"NOT1", {0xEA, 0x34, 0x12}, 0, 0, 0, 0x00, {{0x1234, 0xFF}}, 0, 0, 0, 0x00, {{0x1234, 0xFE}}, 0x203, 5},
        {"NOTC", {0xED}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x01, {}, 0x201, 3},
        {"CLRV clears H too", {0xE0}, 0, 0, 0, 0x48, {}, 0, 0, 0, 0x00, {}, 0x201, 2},
        {"EI DI", {0xA0}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x04, {}, 0x201, 3},
        {"BNE taken back", {0xD0, 0xFE}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x00, {}, 0x200, 4},
        {"BBS set", {0x63, 0x10, 0x05}, 0, 0, 0, 0x00, {{0x10, 0x08}}, 0, 0, 0, 0x00, {}, 0x208, 7},
        {"CBNE equal falls through", {0x2E, 0x10, 0x05}, 0x33, 0, 0, 0x00, {{0x10, 0x33}}, 0x33, 0, 0, 0x00, {}, 0x203, 5},
        {"DBNZ Y", {0xFE, 0x10}, 0, 0, 0x02, 0x00, {}, 0, 0, 0x01, 0x00, {}, 0x212, 6},
        {"DBNZ dp keeps flags", {0x6E, 0x10, 0x10}, 0, 0, 0, 0x02, {{0x10, 0x01}}, 0, 0, 0, 0x02, {{0x10, 0x00}}, 0x203, 5},
        {"JMP [abs+X]", {0x1F, 0x00, 0x30}, 0, 0x04, 0, 0x00, {{0x3004, 0x78}, {0x3005, 0x56}}, 0, 0x04, 0, 0x00, {}, 0x5678, 6},
        {"CALL", {0x3F, 0x00, 0x30}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x00, {{0x1EF, 0x02}, {0x1EE, 0x03}}, 0x3000, 8},
        {"PCALL", {0x4F, 0x40}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x00, {{0x1EF, 0x02}, {0x1EE, 0x02}}, 0xFF40, 6},
        {"TCALL 15", {0xF1}, 0, 0, 0, 0x00, {{0xFFC0, 0x00}, {0xFFC1, 0x40}}, 0, 0, 0, 0x00, {{0x1EE, 0x01}}, 0x4000, 8},
        {"BRK", {0x0F}, 0, 0, 0, 0x0D, {{0xFFDE, 0x00}, {0xFFDF, 0x50}}, 0, 0, 0, 0x19, {{0x1ED, 0x0D}, {0x1EE, 0x01}}, 0x5000, 8},
        {"RETI", {0x7F}, 0, 0, 0, 0x00, {{0x1F0, 0xC3}, {0x1F1, 0x00}, {0x1F2, 0x40}}, 0, 0, 0, 0xC3, {}, 0x4000, 6},
        {"POP PSW", {0x8E}, 0, 0, 0, 0x00, {{0x1F0, 0xFF}}, 0, 0, 0, 0xFF, {}, 0x201, 4},
        {"PUSH PSW", {0x0D}, 0, 0, 0, 0xA5, {}, 0, 0, 0, 0xA5, {{0x1EF, 0xA5}}, 0x201, 4},
        {"MOV dp,dp", {0xFA, 0x10, 0x20}, 0, 0, 0, 0x00, {{0x10, 0x80}}, 0, 0, 0, 0x00, {{0x20, 0x80}}, 0x203, 5},
        {"MOV dp,#imm", {0x8F, 0x77, 0x20}, 0, 0, 0, 0x02, {}, 0, 0, 0, 0x02, {{0x20, 0x77}}, 0x203, 5},
        {"MOV abs+Y,A", {0xD6, 0xFF, 0xFF}, 0x66, 0, 0x02, 0x00, {}, 0x66, 0, 0x02, 0x00, {{0x0001, 0x66}}, 0x203, 6},
    };
    for (const spc_case &k : cases) {
        spc_box b;
        spc_cpu &r = b.r();
        r.A = k.a; r.X = k.x; r.Y = k.y;
        b.set_psw(k.psw);
        for (auto &m : k.mem) b.s->aram[m.first] = m.second;
        for (size_t i = 0; i < k.code.size(); i++) b.s->aram[0x200 + i] = k.code[i];
        // A pop raises SP before reading, so with $EF the first byte comes from $1F0, where these
        // rows put it. RETI then takes the status from $1F0 and the PC from $1F1 and $1F2, giving
        // $4000.
        if (k.code[0] == 0x7F || k.code[0] == 0x8E) r.SP = 0xEF;
        EXPECT_EQ(b.step(), k.clocks) << k.name;
        EXPECT_EQ(r.A, k.ea) << k.name;
        EXPECT_EQ(r.X, k.ex) << k.name;
        EXPECT_EQ(r.Y, k.ey) << k.name;
        EXPECT_EQ(b.psw(), k.epsw) << k.name;
        EXPECT_EQ(r.PC, k.pc) << k.name;
        for (auto &m : k.emem) EXPECT_EQ(b.s->aram[m.first], m.second) << k.name << " at " << std::hex << m.first;
    }
}

// Small programs: final state and the total clock count, SLEEP included.
TEST(spc700, Programs) {
    struct prog {
        const char *name;
        uint16_t org;
        std::vector<uint8_t> code;
        // Both the budget for the run and the clock value expected at its end, with SLEEP's own 3
        // clocks included.
        int clocks;
        uint8_t a, x, y, psw, sp;
        std::vector<std::pair<uint16_t, uint8_t>> emem;
    };
    // The sum loop takes 11 clocks per round plus BNE, which costs 4 for the nine jumps back and 2
    // for the last, so 159 in all. Its final status $02 is Z from the last DEC X, which the stores
    // leave alone. In the second program POP X fetches the 6 that PUSH A saved, and Z comes from
    // the zero high byte of 7 x 6 = 42.
    const prog progs[] = {
        // MOV A,#0; MOV X,#10; loop: MOV $10,X; CLRC; ADC A,$10; DEC X; BNE loop; MOV $20,A; SLEEP
        {"sum 1..10", 0x0200,
         {0xE8, 0x00, 0xCD, 0x0A, 0xD8, 0x10, 0x60, 0x84, 0x10, 0x1D, 0xD0, 0xF8, 0xC4, 0x20, 0xEF},
         2 + 2 + 10 * (4 + 2 + 3 + 2) + 9 * 4 + 2 + 4 + 3, 55, 0, 0, 0x02, 0xEF, {{0x20, 55}}},
        // MOV Y,#7; MOV A,#6; CALL $0210; MOVW $30,YA; SLEEP / $0210: PUSH A; MUL YA; POP X; RET
        {"call and multiply", 0x0200,
         {0x8D, 0x07, 0xE8, 0x06, 0x3F, 0x10, 0x02, 0xDA, 0x30, 0xEF, 0, 0, 0, 0, 0, 0, 0x2D, 0xCF, 0xCE, 0x6F},
         2 + 2 + 8 + 4 + 9 + 4 + 5 + 5 + 3, 42, 6, 0, 0x02, 0xEF, {{0x30, 42}, {0x31, 0}}},
    };
    for (const prog &g : progs) {
        spc_box b;
        for (size_t i = 0; i < g.code.size(); i++) b.s->aram[g.org + i] = g.code[i];
        spc_run(b.s.get(), g.clocks);
        EXPECT_EQ(b.s->clock, uint32_t(g.clocks)) << g.name;
        // A program slower than expected would either not have reached SLEEP, leaving stopped at
        // 0, or finish its last instruction late with an overshoot above 0.
        EXPECT_EQ(b.s->overshoot, 0) << g.name;
        EXPECT_EQ(b.r().stopped, 1) << g.name;
        EXPECT_EQ(b.r().A, g.a) << g.name;
        EXPECT_EQ(b.r().X, g.x) << g.name;
        EXPECT_EQ(b.r().Y, g.y) << g.name;
        EXPECT_EQ(b.psw(), g.psw) << g.name;
        EXPECT_EQ(b.r().SP, g.sp) << g.name;
        for (auto &m : g.emem) EXPECT_EQ(b.s->aram[m.first], m.second) << g.name;
    }
}

// DIV over every YA and X whose quotient fits in nine bits: A = quotient low byte,
// V = its ninth bit, Y = remainder; H compares the low nibbles of Y and X.
TEST(spc700, DivWholeRange) {
    // One box serves the whole loop, about 12.5 million divisions, so each round must set again
    // everything the previous DIV changed.
    spc_box b;
    spc_cpu &r = b.r();
    long bad = 0;
    // Starts at 1 because X = 0 has no quotient to compare with; the instruction table has a row
    // for that case.
    for (int x = 1; x < 256; x++) {
        for (int ya = 0; ya < 65536; ya++) {
            int q = ya / x;
            // Larger quotients do not fit in A and V. The limit amounts to Y < 2 * X: for X = 1 it
            // lets through YA 0 to 511.
            if (q >= 512) continue;
            // The previous step left PC behind the opcode.
            r.PC = 0x200;
            b.s->aram[0x200] = 0x9E;
            r.A = uint8_t(ya);
            r.Y = uint8_t(ya >> 8);
            r.X = uint8_t(x);
            b.step();
            int h = ((ya >> 8) & 15) >= (x & 15);
            // N and Z follow the low eight bits of the quotient only: a quotient of 256 gives A =
            // 0 with Z and V both set.
            if (r.A != (q & 0xFF) || r.V != (q >> 8) || r.Y != ya % x || r.H != h ||
                r.N != (q >> 7 & 1) || r.Z != ((q & 0xFF) == 0)) {
                // Counts each mismatch but prints just the first five, so a broken divider does
                // not flood the log.
                if (bad++ < 5) ADD_FAILURE() << "YA " << ya << " / X " << x << " -> A " << int(r.A) << " Y " << int(r.Y);
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

// Checks what spc_start sets, and that a second call on a started state overrides the $0200 given
// by the box.
TEST(spc700, StartState) {
    spc_box b;
    b.poke(0x0500, {0x0D});  // PUSH PSW
    spc_start(b.s.get(), 0x0500);
    EXPECT_EQ(b.r().SP, 0xEF);
    EXPECT_EQ(b.psw(), 0x02);
    spc_set_bus_hook(record);
    g_events.clear();
    b.step();
    spc_set_bus_hook(nullptr);
    // The first bus access must be the opcode fetch, which shows that execution really begins at
    // the given address.
    EXPECT_EQ(g_events[0].addr, 0x0500);
    // PUSH PSW builds its own status byte, so this also checks that the packing in psw() agrees
    // with the CPU's.
    EXPECT_EQ(b.s->aram[0x1EF], 0x02);
}

// Does not use spc_box, whose constructor calls spc_start and would bypass the sequence tested
// here. SP ends at $FD, not at the $EF that spc_start gives.
TEST(spc700, ResetSequenceEntersThroughVector) {
    std::unique_ptr<spc_state> s(new spc_state());
    spc_reset(s.get());
    // The vector is low byte first, so these two bytes mean $1234. They are written after
    // spc_reset so that the reset cannot disturb them.
    s->aram[0xFFFE] = 0x34;
    s->aram[0xFFFF] = 0x12;
    spc_run(s.get(), 8);
    EXPECT_EQ(s->clock, 8u);
    EXPECT_EQ(s->smp.PC, 0x1234);
    EXPECT_EQ(s->smp.SP, 0xFD);
    EXPECT_EQ(s->smp.reset_pending, 0);
}

// A run finishes the instruction it has begun, and the clocks over budget are kept in overshoot
// and taken off the next budget. Over many calls the clock therefore follows the sum of the
// budgets.
TEST(spc700, RunBudgetAndOvershoot) {
    spc_box b;
    // CALL (8 clocks) in a loop: JMP back.
    b.poke(0x0200, {0x3F, 0x00, 0x03});
    b.poke(0x0300, {0x5F, 0x00, 0x02});  // JMP $0200 (3): the CALL pushes each time, which is fine
    spc_run(b.s.get(), 10);             // 8 + 3 = 11: one over
    EXPECT_EQ(b.s->clock, 11u);
    EXPECT_EQ(b.s->overshoot, 1);
    // One round of the loop is 8 + 3 = 11 clocks, so 99 clocks are nine whole rounds and the clock
    // ends at 110 with nothing over. The check below is written to hold for other loop lengths
    // too.
    spc_run(b.s.get(), 100);            // budget 99
    EXPECT_EQ(b.s->clock, 11u + 99 + b.s->overshoot);
    int before = b.s->overshoot;
    uint32_t c0 = b.s->clock;
    spc_run(b.s.get(), before);          // budget not above the overshoot: nothing runs
    EXPECT_EQ(b.s->clock, c0);
    EXPECT_EQ(b.s->overshoot, 0);

    // SLEEP: time passes one clock at a time, the CPU does nothing.
    spc_box z;
    // INC A follows SLEEP as a tell-tale: A would become 1 if the CPU ran on.
    z.poke(0x0200, {0xEF, 0xBC});  // SLEEP; INC A
    spc_run(z.s.get(), 1000);
    // SLEEP takes 3 clocks and the other 997 pass singly, so the budget is met exactly and
    // overshoot stays 0.
    EXPECT_EQ(z.s->clock, 1000u);
    EXPECT_EQ(z.r().A, 0);
    EXPECT_EQ(z.r().stopped, 1);
    EXPECT_EQ(z.s->overshoot, 0);
}

TEST(spc700, IoPage) {
    spc_box b;
    spc_state *s = b.s.get();
    // Input port n is read at $F4 + n, so index 1 answers at $F5. Output ports use the same
    // addresses: the write to $F6 goes to out_ports[2], and input and output are separate stores.
    s->in_ports[1] = 0x5A;
    // MOV A,$F5 ; MOV $F6,A ; MOV $F8,#$33 ; MOV A,$F8 ; MOV A,$F0 ; MOV A,$FA
    b.poke(0x0200, {0xE4, 0xF5, 0xC4, 0xF6, 0x8F, 0x33, 0xF8, 0xE4, 0xF8, 0xE4, 0xF0, 0xE4, 0xFA});
    // $77 is planted in the RAM beneath both registers, so a read that fell through to RAM would
    // show it instead of 0.
    b.poke(0x00F0, {0x77});
    b.poke(0x00FA, {0x77});
    b.step();
    EXPECT_EQ(b.r().A, 0x5A);
    b.step();
    EXPECT_EQ(s->out_ports[2], 0x5A);
    // A write to a register address also lands in the RAM underneath.
    EXPECT_EQ(s->aram[0xF6], 0x5A);
    b.step();
    b.step();
    EXPECT_EQ(b.r().A, 0x33);
    b.step();
    EXPECT_EQ(b.r().A, 0x00);  // $F0 reads 0 whatever RAM holds
    b.step();
    EXPECT_EQ(b.r().A, 0x00);

    // $F2/$F3: the DSP register file; addresses from $80 read the mirror and ignore writes.
    spc_box d;
    // MOV dp,#imm has the immediate first: $8F $8C $F2 stores $8C in $F2. The low seven bits of
    // $8C are $0C, so a write that ignored bit 7 would show up in register $0C.
    d.poke(0x0200, {0x8F, 0x8C, 0xF2, 0x8F, 0x55, 0xF3, 0x8F, 0x0C, 0xF2, 0xE4, 0xF3});
    d.step();
    d.step();  // write $55 with dsp_addr $8C
    EXPECT_EQ(d.s->dsp.regs[0x0C], 0);
    EXPECT_EQ(d.s->aram[0xF3], 0x55);
    d.step();
    d.step();
    // $F3 must deliver the DSP register, not the $55 that the earlier write left in RAM at that
    // address.
    EXPECT_EQ(d.r().A, 0x00);
    d.s->dsp.regs[0x0C] = 0x21;
    // Goes back to the last instruction, MOV A,$F3 at offset 9, to read again after the register
    // was changed from outside.
    d.r().PC = 0x0209;
    d.step();
    EXPECT_EQ(d.r().A, 0x21);

    // $F1 bits 4 and 5 clear the input ports.
    spc_box p;
    // Distinct nonzero values, so it can be seen which ports were cleared. Bit 4 clears ports 0
    // and 1 and bit 5 clears ports 2 and 3; port 2 must still hold 3 after the first write.
    p.s->in_ports[0] = 1; p.s->in_ports[1] = 2; p.s->in_ports[2] = 3; p.s->in_ports[3] = 4;
    p.poke(0x0200, {0x8F, 0x10, 0xF1, 0x8F, 0x20, 0xF1});
    p.step();
    EXPECT_EQ(p.s->in_ports[0] | p.s->in_ports[1], 0);
    EXPECT_EQ(p.s->in_ports[2], 3);
    p.step();
    EXPECT_EQ(p.s->in_ports[3], 0);
}

// The first two parts call smp_cycle directly, so clocks pass without any instruction running. The
// last two use real instructions to reach $F1 and $FD.
TEST(spc700, Timers) {
    // Timer 2 with target 1: one count every 16 clocks, wrapping at 16.
    spc_box b;
    spc_state *s = b.s.get();
    // Set directly rather than by a write to $F1, so that no clocks are spent before the counting
    // starts.
    s->timers[2].target = 1;
    s->timers[2].enabled = 1;
    for (int i = 0; i < 16 * 17; i++) smp_cycle(s);
    EXPECT_EQ(s->timers[2].counter, 1);  // 17 counts, the 16th wrapped to 0

    // Timer 0 with target 0 counts every 256 x 128 clocks.
    spc_box t;
    t.s->timers[0].enabled = 1;
    // Ticks come every 128 clocks and the first falls on the very first clock. After 255 x 128
    // clocks there have been 255 ticks, and one more clock brings the 256th.
    for (int i = 0; i < 255 * 128; i++) smp_cycle(t.s.get());
    EXPECT_EQ(t.s->timers[0].counter, 0);
    smp_cycle(t.s.get());  // the 256th tick
    EXPECT_EQ(t.s->timers[0].counter, 1);
    // A full period is 256 x 128 = 32768 clocks. One short of that the counter must not have
    // moved.
    for (int i = 0; i < 32767; i++) smp_cycle(t.s.get());
    EXPECT_EQ(t.s->timers[0].counter, 1);
    smp_cycle(t.s.get());
    EXPECT_EQ(t.s->timers[0].counter, 2);

    // $F1: enabling resets ticks and counter, writing it again while running does not.
    spc_box e;
    s = e.s.get();
    // Stale values in a timer that is still off; switching it on must discard them.
    s->timers[0].ticks = 9;
    s->timers[0].counter = 3;
    e.poke(0x0200, {0x8F, 0x81, 0xF1, 0x8F, 0x81, 0xF1});
    e.step();
    EXPECT_EQ(s->timers[0].enabled, 1);
    EXPECT_EQ(s->timers[0].counter, 0);
    // The second write is over within the first 10 clocks, well before timer 0's next tick at
    // clock 128. So 9 can change only if the write itself resets the ticks.
    s->timers[0].ticks = 9;
    e.step();
    EXPECT_EQ(s->timers[0].ticks, 9);

    // Reading $FD clears the counter; MOV $FD,A clears it by its dummy read.
    spc_box c;
    s = c.s.get();
    // Timer 0 is off in this box, so the counter changes only through the accesses under test.
    s->timers[0].counter = 5;
    c.poke(0x0200, {0xE4, 0xFD, 0xE4, 0xFD, 0xC4, 0xFD});
    c.step();
    EXPECT_EQ(c.r().A, 5);
    c.step();
    EXPECT_EQ(c.r().A, 0);
    s->timers[0].counter = 7;
    c.r().A = 0x44;
    // MOV dp,A reads its target before writing, and that read is what clears the 7. The written
    // $44 goes to RAM, not into the counter.
    c.step();
    EXPECT_EQ(s->timers[0].counter, 0);
    EXPECT_EQ(s->aram[0xFD], 0x44);
}

// The state holds pointers into itself, so copying must aim them at the new object; otherwise the
// copy would run on the original's RAM.
TEST(spc700, CopiedRecordRunsOnItsOwnRam) {
    spc_box a;
    a.poke(0x0200, {0xBC, 0xC4, 0x10, 0x2F, 0xFB});  // INC A; MOV $10,A; BRA -5
    // One round takes 2 + 4 + 4 = 10 clocks, so five rounds leave 5 at $10. The copy's 500 clocks
    // add fifty rounds and leave 55 there, short of the 256 rounds after which the byte would
    // repeat.
    spc_run(a.s.get(), 50);
    std::unique_ptr<spc_state> copy(new spc_state(*a.s));
    uint8_t orig = a.s->aram[0x10];
    spc_run(copy.get(), 500);
    EXPECT_EQ(a.s->aram[0x10], orig);
    EXPECT_NE(copy->aram[0x10], orig);
    // Checks the pointers themselves as well, since a wrong one might not show in the single byte
    // compared above.
    EXPECT_EQ(copy->smp.owner, copy.get());
    EXPECT_EQ(copy->dsp.ram, copy->aram);
}

}  // namespace
