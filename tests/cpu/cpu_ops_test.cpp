// Instruction results, flags, cycles and bus accesses on the recording test bus.
#include <gtest/gtest.h>
#include "cpu_testbus_util.h"
#include "core/cpu_map.h"

namespace {

// Steps the interpreter one instruction at a time on the recording bus and compares what it leaves
// behind with values worked out beforehand. Two tables feed parameterized tests: op_cases checks
// registers, flags, cycles and memory, while access_cases checks the ordered list of bus accesses.
// The plain tests after them cover what a row can't hold, such as a sweep over the opcodes,
// branches, stack sequences and the jammed state. The tests share the globals cpu, sys,
// cpu_test_mem and the access log, so testbus_reset has to come first and the code, memory,
// registers and flags after it.
struct op_case {
    // Shown in the test's name too, where case_name turns punctuation and spaces into underscores.
    const char* name;
    // Must hold exactly one instruction that doesn't jump, because its size gives the expected PC:
    // three bytes of LDA abs,X must end at $0603.
    std::vector<uint8_t> code;   // at $0600
    uint8_t a, x, y;
    // Letters from "NVDIZC"; a flag not named starts at 0, so "C" means carry set and the other
    // five clear.
    const char* flags_in;
    // Address and value pairs, written after the code. Bytes not listed are 0, which is why the
    // DEC abs row with an empty list ends with $FF at $0400.
    mem_list mem_in;
    // All three are compared, so a register the instruction leaves alone must repeat its starting
    // value here.
    uint8_t ra, rx, ry;
    // Compared as text with flags_text, so the letters must stand in the order N V D I Z C and
    // include flags that were merely left set: "ZC" matches, "CZ" would not.
    const char* flags_out;
    // The total with any page cycle included: LDA $03F0,X with X = $20 reaches $0410 in the next
    // page and costs 4 + 1 = 5.
    int cycles;
    // Only the listed addresses are checked, so an address that must stay untouched is listed with
    // 0. SHA $02F0,Y with Y = $20 stores $F1 AND $FF AND $03 = $01 at $0110, and the row also
    // expects 0 at the plain sum $0310.
    mem_list mem_out;
};

// Registers before -> after; S starts at $FD (LAS/TAS/TXS cases check it separately).
const op_case op_cases[] = {
    // loads and addressing modes
    {"LDA #0", {0xA9, 0x00}, 5, 0, 0, "", {}, 0, 0, 0, "Z", 2, {}},
    {"LDA #$80", {0xA9, 0x80}, 0, 0, 0, "Z", {}, 0x80, 0, 0, "N", 2, {}},
    {"LDX zp", {0xA6, 0x10}, 0, 0, 0, "", {{0x10, 0x7F}}, 0, 0x7F, 0, "", 3, {}},
    {"LDA zp,X wraps in page 0", {0xB5, 0xF0}, 0, 0x20, 0, "", {{0x10, 0x42}, {0x110, 0x99}}, 0x42, 0x20, 0, "", 4, {}},
    {"LDX zp,Y wraps in page 0", {0xB6, 0xF0}, 0, 0, 0x20, "", {{0x10, 0x42}}, 0, 0x42, 0x20, "", 4, {}},
    {"LDY abs,X no carry", {0xBC, 0x00, 0x03}, 0, 5, 0, "", {{0x0305, 0x90}}, 0, 5, 0x90, "N", 4, {}},
    {"LDA abs,X carry +1", {0xBD, 0xF0, 0x03}, 0, 0x20, 0, "", {{0x0410, 1}}, 1, 0x20, 0, "", 5, {}},
    {"LDA abs,Y carry +1", {0xB9, 0xFF, 0x03}, 0, 0, 1, "", {{0x0400, 2}}, 2, 0, 1, "", 5, {}},
    {"LDA abs,X wraps at $FFFF", {0xBD, 0xFF, 0xFF}, 0, 2, 0, "", {{0x0001, 3}}, 3, 2, 0, "", 5, {}},
    {"LDA (zp,X) pointer wraps", {0xA1, 0xFE}, 0, 1, 0, "", {{0xFF, 0x00}, {0x00, 0x04}, {0x0400, 7}}, 7, 1, 0, "", 6, {}},
    {"LDA (zp),Y no carry", {0xB1, 0x10}, 0, 0, 5, "", {{0x10, 0x00}, {0x11, 0x04}, {0x0405, 8}}, 8, 0, 5, "", 5, {}},
    {"LDA (zp),Y carry +1", {0xB1, 0x10}, 0, 0, 0xFF, "", {{0x10, 0x01}, {0x11, 0x04}, {0x0500, 9}}, 9, 0, 0xFF, "", 6, {}},
    {"LDA ($FF),Y pointer wraps", {0xB1, 0xFF}, 0, 0, 1, "", {{0xFF, 0x00}, {0x00, 0x05}, {0x0501, 4}}, 4, 0, 1, "", 5, {}},
    // stores never pay the page cycle and set no flags
    {"STA abs,X carry", {0x9D, 0xF0, 0x03}, 0x55, 0x20, 0, "Z", {}, 0x55, 0x20, 0, "Z", 5, {{0x0410, 0x55}}},
    {"STA (zp),Y", {0x91, 0x10}, 0x66, 0, 0xFF, "", {{0x10, 0x01}, {0x11, 0x04}}, 0x66, 0, 0xFF, "", 6, {{0x0500, 0x66}}},
    {"STA (zp,X)", {0x81, 0x0F}, 0x67, 1, 0, "", {{0x10, 0x00}, {0x11, 0x04}}, 0x67, 1, 0, "", 6, {{0x0400, 0x67}}},
    {"STX zp,Y", {0x96, 0xF0}, 0, 0x77, 0x20, "", {}, 0, 0x77, 0x20, "", 4, {{0x10, 0x77}}},
    {"STY abs", {0x8C, 0x00, 0x04}, 0, 0, 0x88, "", {}, 0, 0, 0x88, "", 4, {{0x0400, 0x88}}},
    // arithmetic
    {"ADC overflow", {0x69, 0x50}, 0x50, 0, 0, "", {}, 0xA0, 0, 0, "NV", 2, {}},
    {"ADC carry out", {0x69, 0xFF}, 0x01, 0, 0, "", {}, 0x00, 0, 0, "ZC", 2, {}},
    {"ADC carry in", {0x69, 0x00}, 0xFF, 0, 0, "C", {}, 0x00, 0, 0, "ZC", 2, {}},
    {"ADC ignores D", {0x69, 0x01}, 0x09, 0, 0, "D", {}, 0x0A, 0, 0, "D", 2, {}},
    {"ADC negative overflow", {0x69, 0x80}, 0x80, 0, 0, "", {}, 0x00, 0, 0, "VZC", 2, {}},
    {"SBC borrow", {0xE9, 0x01}, 0x00, 0, 0, "C", {}, 0xFF, 0, 0, "N", 2, {}},
    {"SBC overflow", {0xE9, 0xB0}, 0x50, 0, 0, "C", {}, 0xA0, 0, 0, "NV", 2, {}},
    {"SBC without carry subtracts one more", {0xE9, 0x01}, 0x05, 0, 0, "", {}, 0x03, 0, 0, "C", 2, {}},
    {"SBC $EB as $E9", {0xEB, 0x01}, 0x05, 0, 0, "C", {}, 0x04, 0, 0, "C", 2, {}},
    {"AND", {0x29, 0x0F}, 0xF3, 0, 0, "", {}, 0x03, 0, 0, "", 2, {}},
    {"ORA", {0x09, 0x80}, 0x01, 0, 0, "", {}, 0x81, 0, 0, "N", 2, {}},
    {"EOR", {0x49, 0xFF}, 0xFF, 0, 0, "", {}, 0x00, 0, 0, "Z", 2, {}},
    {"CMP equal", {0xC9, 0x40}, 0x40, 0, 0, "", {}, 0x40, 0, 0, "ZC", 2, {}},
    {"CMP less", {0xC9, 0x40}, 0x30, 0, 0, "C", {}, 0x30, 0, 0, "N", 2, {}},
    {"CMP greater, bit 7 of difference", {0xC9, 0x01}, 0xF0, 0, 0, "", {}, 0xF0, 0, 0, "NC", 2, {}},
    {"CPX zp", {0xE4, 0x10}, 0, 0x10, 0, "", {{0x10, 0x10}}, 0, 0x10, 0, "ZC", 3, {}},
    {"CPY abs", {0xCC, 0x00, 0x04}, 0, 0, 0x05, "", {{0x0400, 0x06}}, 0, 0, 0x05, "N", 4, {}},
    {"BIT zp sets N V Z from M", {0x24, 0x10}, 0x00, 0, 0, "", {{0x10, 0xC0}}, 0, 0, 0, "NVZ", 3, {}},
    {"BIT abs", {0x2C, 0x00, 0x04}, 0x40, 0, 0, "NZ", {{0x0400, 0x40}}, 0x40, 0, 0, "V", 4, {}},
    // increments, shifts
    {"INC zp wraps", {0xE6, 0x10}, 0, 0, 0, "", {{0x10, 0xFF}}, 0, 0, 0, "Z", 5, {{0x10, 0x00}}},
    {"DEC abs", {0xCE, 0x00, 0x04}, 0, 0, 0, "", {}, 0, 0, 0, "N", 6, {{0x0400, 0xFF}}},
    {"INC abs,X never a page cycle", {0xFE, 0xF0, 0x03}, 0, 0x20, 0, "", {{0x0410, 1}}, 0, 0x20, 0, "", 7, {{0x0410, 2}}},
    {"INX", {0xE8}, 0, 0xFF, 0, "", {}, 0, 0, 0, "Z", 2, {}},
    {"INY", {0xC8}, 0, 0, 0x7F, "", {}, 0, 0, 0x80, "N", 2, {}},
    {"DEX", {0xCA}, 0, 1, 0, "", {}, 0, 0, 0, "Z", 2, {}},
    {"DEY", {0x88}, 0, 0, 0, "", {}, 0, 0, 0xFF, "N", 2, {}},
    {"ASL A", {0x0A}, 0x81, 0, 0, "", {}, 0x02, 0, 0, "C", 2, {}},
    {"LSR A clears N", {0x4A}, 0x01, 0, 0, "N", {}, 0x00, 0, 0, "ZC", 2, {}},
    {"ROL A", {0x2A}, 0x80, 0, 0, "C", {}, 0x01, 0, 0, "C", 2, {}},
    {"ROR A", {0x6A}, 0x01, 0, 0, "C", {}, 0x80, 0, 0, "NC", 2, {}},
    {"ASL zp", {0x06, 0x10}, 0, 0, 0, "", {{0x10, 0x40}}, 0, 0, 0, "N", 5, {{0x10, 0x80}}},
    {"LSR zp,X", {0x56, 0x0F}, 0, 1, 0, "", {{0x10, 0x03}}, 0, 1, 0, "C", 6, {{0x10, 0x01}}},
    {"ROL abs", {0x2E, 0x00, 0x04}, 0, 0, 0, "C", {{0x0400, 0x00}}, 0, 0, 0, "", 6, {{0x0400, 0x01}}},
    {"ROR abs,X", {0x7E, 0x00, 0x04}, 0, 1, 0, "", {{0x0401, 0x01}}, 0, 1, 0, "ZC", 7, {{0x0401, 0x00}}},
    // transfers and flags
    {"TAX", {0xAA}, 0, 5, 0, "", {}, 0, 0, 0, "Z", 2, {}},
    {"TAY", {0xA8}, 0x90, 0, 0, "", {}, 0x90, 0, 0x90, "N", 2, {}},
    {"TXA", {0x8A}, 0, 0x80, 0, "", {}, 0x80, 0x80, 0, "N", 2, {}},
    {"TYA", {0x98}, 5, 0, 0, "", {}, 0, 0, 0, "Z", 2, {}},
    {"TSX", {0xBA}, 0, 0, 0, "", {}, 0, 0xFD, 0, "N", 2, {}},
    {"CLC", {0x18}, 0, 0, 0, "C", {}, 0, 0, 0, "", 2, {}},
    {"SEC", {0x38}, 0, 0, 0, "", {}, 0, 0, 0, "C", 2, {}},
    {"CLV", {0xB8}, 0, 0, 0, "V", {}, 0, 0, 0, "", 2, {}},
    {"CLD", {0xD8}, 0, 0, 0, "D", {}, 0, 0, 0, "", 2, {}},
    {"SED", {0xF8}, 0, 0, 0, "", {}, 0, 0, 0, "D", 2, {}},
    {"CLI", {0x58}, 0, 0, 0, "I", {}, 0, 0, 0, "", 2, {}},
    {"SEI", {0x78}, 0, 0, 0, "", {}, 0, 0, 0, "I", 2, {}},
    {"NOP", {0xEA}, 1, 2, 3, "NC", {}, 1, 2, 3, "NC", 2, {}},
    // unofficial read-modify-write
    {"SLO zp", {0x07, 0x10}, 0x01, 0, 0, "", {{0x10, 0x81}}, 0x03, 0, 0, "C", 5, {{0x10, 0x02}}},
    {"SLO abs,Y", {0x1B, 0x00, 0x04}, 0x00, 0, 1, "", {{0x0401, 0x40}}, 0x80, 0, 1, "N", 7, {{0x0401, 0x80}}},
    {"RLA zp", {0x27, 0x10}, 0xFF, 0, 0, "C", {{0x10, 0x80}}, 0x01, 0, 0, "C", 5, {{0x10, 0x01}}},
    {"SRE zp", {0x47, 0x10}, 0xFF, 0, 0, "", {{0x10, 0x03}}, 0xFE, 0, 0, "NC", 5, {{0x10, 0x01}}},
    {"RRA carry from ROR enters ADC", {0x67, 0x10}, 0x10, 0, 0, "", {{0x10, 0x03}}, 0x12, 0, 0, "", 5, {{0x10, 0x01}}},
    {"DCP equal", {0xC7, 0x10}, 0x40, 0, 0, "", {{0x10, 0x41}}, 0x40, 0, 0, "ZC", 5, {{0x10, 0x40}}},
    {"DCP (zp),Y", {0xD3, 0x10}, 0x00, 0, 0, "", {{0x10, 0x00}, {0x11, 0x04}, {0x0400, 0x00}}, 0x00, 0, 0, "", 8, {{0x0400, 0xFF}}},
    {"ISC", {0xE7, 0x10}, 0x20, 0, 0, "C", {{0x10, 0x0F}}, 0x10, 0, 0, "C", 5, {{0x10, 0x10}}},
    {"ISC (zp,X)", {0xE3, 0x10}, 0x00, 0, 0, "C", {{0x10, 0x00}, {0x11, 0x04}, {0x0400, 0x00}}, 0xFF, 0, 0, "N", 8, {{0x0400, 0x01}}},
    // unofficial loads, stores and immediates
    {"SAX zp no flags", {0x87, 0x10}, 0xF0, 0x3C, 0, "Z", {}, 0xF0, 0x3C, 0, "Z", 3, {{0x10, 0x30}}},
    {"SAX zp,Y", {0x97, 0x0F}, 0xFF, 0x0F, 1, "", {}, 0xFF, 0x0F, 1, "", 4, {{0x10, 0x0F}}},
    {"LAX zp,Y", {0xB7, 0x0F}, 0, 0, 1, "", {{0x10, 0x85}}, 0x85, 0x85, 1, "N", 4, {}},
    {"LAX abs,Y carry +1", {0xBF, 0xFF, 0x03}, 0, 0, 1, "", {{0x0400, 0x01}}, 0x01, 0x01, 1, "", 5, {}},
    {"LAX (zp,X)", {0xA3, 0x0F}, 0, 1, 0, "", {{0x10, 0x00}, {0x11, 0x04}, {0x0400, 0x00}}, 0, 0, 0, "Z", 6, {}},
    {"ANC sets C from N", {0x0B, 0x80}, 0xFF, 0, 0, "", {}, 0x80, 0, 0, "NC", 2, {}},
    {"ANC $2B", {0x2B, 0x7F}, 0xFF, 0, 0, "C", {}, 0x7F, 0, 0, "", 2, {}},
    {"ALR", {0x4B, 0x03}, 0xFF, 0, 0, "N", {}, 0x01, 0, 0, "C", 2, {}},
    {"ARR all ones", {0x6B, 0xFF}, 0xFF, 0, 0, "C", {}, 0xFF, 0, 0, "NC", 2, {}},
    {"ARR V from bits 6 and 5", {0x6B, 0xFF}, 0x80, 0, 0, "", {}, 0x40, 0, 0, "VC", 2, {}},
    {"ARR C from bit 7 of A AND imm", {0x6B, 0x7F}, 0xFF, 0, 0, "C", {}, 0xBF, 0, 0, "NV", 2, {}},
    {"ANE", {0x8B, 0xFF}, 0x00, 0xFF, 0, "", {}, 0xEE, 0xFF, 0, "N", 2, {}},
    {"ANE masks with X and imm", {0x8B, 0x0F}, 0x11, 0x3C, 0, "", {}, 0x0C, 0x3C, 0, "", 2, {}},
    {"LXA", {0xAB, 0x55}, 0xFF, 0x00, 0, "", {}, 0x55, 0x55, 0, "", 2, {}},
    {"SBX", {0xCB, 0x02}, 0x07, 0x0F, 0, "", {}, 0x07, 0x05, 0, "C", 2, {}},
    {"SBX below, no borrow in", {0xCB, 0x10}, 0xFF, 0x0F, 0, "C", {}, 0xFF, 0xFF, 0, "N", 2, {}},
    {"NOP #imm", {0x89, 0xFF}, 1, 2, 3, "", {}, 1, 2, 3, "", 2, {}},
    {"NOP zp", {0x04, 0x10}, 1, 2, 3, "", {}, 1, 2, 3, "", 3, {}},
    {"NOP zp,X", {0xF4, 0x10}, 1, 2, 3, "", {}, 1, 2, 3, "", 4, {}},
    {"NOP abs,X carry +1", {0xFC, 0xFF, 0x03}, 1, 2, 3, "", {}, 1, 2, 3, "", 5, {}},
    {"NOP implied $1A", {0x1A}, 1, 2, 3, "", {}, 1, 2, 3, "", 2, {}},
    // SHA/SHX/SHY/TAS store reg AND (base high + 1); a carry puts the value on the high byte
    {"SHA abs,Y no carry", {0x9F, 0x00, 0x03}, 0xFF, 0xFF, 0x10, "", {}, 0xFF, 0xFF, 0x10, "", 5, {{0x0310, 0x04}}},
    {"SHA abs,Y carry", {0x9F, 0xF0, 0x02}, 0xF1, 0xFF, 0x20, "", {}, 0xF1, 0xFF, 0x20, "", 5, {{0x0110, 0x01}, {0x0310, 0x00}}},
    {"SHA (zp),Y", {0x93, 0x10}, 0x0F, 0xFF, 0x01, "", {{0x10, 0x00}, {0x11, 0x07}}, 0x0F, 0xFF, 0x01, "", 6, {{0x0701, 0x08}}},
    {"SHX abs,Y", {0x9E, 0x00, 0x05}, 0, 0xFF, 0x02, "", {}, 0, 0xFF, 0x02, "", 5, {{0x0502, 0x06}}},
    {"SHX abs,Y carry", {0x9E, 0xFF, 0x04}, 0, 0x03, 0x01, "", {}, 0, 0x03, 0x01, "", 5, {{0x0100, 0x01}}},
    {"SHY abs,X", {0x9C, 0x00, 0x07}, 0, 0x03, 0xFF, "", {}, 0, 0x03, 0xFF, "", 5, {{0x0703, 0x08}}},
    {"SHY abs,X carry", {0x9C, 0xF0, 0x04}, 0, 0x20, 0xFE, "", {}, 0, 0x20, 0xFE, "", 5, {{0x0410, 0x04}}},
};

// Carries no state of its own; it ties the row type to a suite name that TEST_P and the
// instantiation below can refer to.
class OpCases : public ::testing::TestWithParam<op_case> {};

TEST_P(OpCases, ResultFlagsCyclesMemory) {
    const op_case& t = GetParam();
    testbus_reset();
    poke(0x0600, t.code);
    // Written straight into the array after the code, so a pair that lands on $0600 and up would
    // replace an instruction byte.
    for (auto& m : t.mem_in) cpu_test_mem[m.first] = m.second;
    cpu.a = t.a;
    cpu.x = t.x;
    cpu.y = t.y;
    set_flags(t.flags_in);
    // step_cycles returns a difference, so the count the reset starts from drops out. The cast
    // keeps both sides of the comparison unsigned.
    EXPECT_EQ(step_cycles(), (uint64_t)t.cycles);
    EXPECT_EQ(cpu.a, t.ra);
    EXPECT_EQ(cpu.x, t.rx);
    EXPECT_EQ(cpu.y, t.ry);
    EXPECT_EQ(flags_text(), t.flags_out);
    EXPECT_EQ(cpu.pc, 0x0600 + t.code.size());
    // The stream is switched to hex so that a failure names the address the way the table writes
    // it.
    for (auto& m : t.mem_out) EXPECT_EQ(cpu_test_mem[m.first], m.second) << "at " << std::hex << m.first;
}

// Google Test accepts only letters, digits and underscores in these names and wants them distinct.
// The row index at the end keeps two rows apart when they differ only in punctuation: "LDA #0" in
// row 0 becomes LDA__0_0.
std::string case_name(const ::testing::TestParamInfo<op_case>& info) {
    std::string s;
    // The cast matters because isalnum is undefined for a negative char.
    for (const char* p = info.param.name; *p; p++) s += isalnum((unsigned char)*p) ? *p : '_';
    return s + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Interpreter, OpCases, ::testing::ValuesIn(op_cases), case_name);

// The exact bus traffic: dummy reads only in $2000-$7FFF, double writes at $2000 and up.
struct access_case {
    // Must stay distinct after access_name has replaced the punctuation, as no index is added
    // there.
    const char* name;
    std::vector<uint8_t> code;
    // There is no field for A, which keeps its value from the reset; that is why the STA rows
    // expect 00 to be written.
    uint8_t x, y;
    mem_list mem_in;
    // Not the number of accesses: STA $0300,X takes 5 cycles but records three fetches and one
    // write.
    int cycles;
    // The whole log in order, in the format of access_text: R or W, four hex digits of address, a
    // colon and two of value, in capitals with single spaces. A missing, extra or swapped access
    // makes the row fail.
    const char* accesses;
};

// A dummy read uses the base's high byte with the low byte of the sum. For $20F0 + $20 that is
// $2010 before the real $2110; for $1FF0 + $20 it would be $1F10, below $2000, so only $2010 is
// read. Indexed stores such as STA and read-modify-writes do the dummy read even without a carry,
// which shows as the same address read twice in the DEC $6000,X row.
const access_case access_cases[] = {
    {"LDA $20F0,X carry: dummy read of $2010", {0xBD, 0xF0, 0x20}, 0x20, 0, {{0x2010, 0x11}, {0x2110, 0x22}}, 5,
     "R0600:BD R0601:F0 R0602:20 R2010:11 R2110:22"},
    {"LDA $20F0,X no carry: no dummy", {0xBD, 0xF0, 0x20}, 0x05, 0, {}, 4, "R0600:BD R0601:F0 R0602:20 R20F5:00"},
    {"LDA $1FF0,X carry below $2000: no dummy", {0xBD, 0xF0, 0x1F}, 0x20, 0, {}, 5,
     "R0600:BD R0601:F0 R0602:1F R2010:00"},
    {"LDA $7FF0,X carry: dummy in $7F10", {0xBD, 0xF0, 0x7F}, 0x20, 0, {}, 5,
     "R0600:BD R0601:F0 R0602:7F R7F10:00 R8010:00"},
    {"LDA $80F0,X carry in ROM: no dummy", {0xBD, 0xF0, 0x80}, 0x20, 0, {}, 5,
     "R0600:BD R0601:F0 R0602:80 R8110:00"},
    {"LDA ($10),Y carry in work RAM", {0xB1, 0x10}, 0, 0x20, {{0x10, 0xF0}, {0x11, 0x60}}, 6,
     "R0600:B1 R0601:10 R0010:F0 R0011:60 R6010:00 R6110:00"},
    {"STA $2000,X always reads first", {0x9D, 0x00, 0x20}, 0, 0, {}, 5,
     "R0600:9D R0601:00 R0602:20 R2000:00 W2000:00"},
    {"STA $0300,X: RAM, no dummy", {0x9D, 0x00, 0x03}, 0, 0, {}, 5, "R0600:9D R0601:00 R0602:03 W0300:00"},
    {"STA ($10),Y always reads first", {0x91, 0x10}, 0, 1, {{0x10, 0x00}, {0x11, 0x60}}, 6,
     "R0600:91 R0601:10 R0010:00 R0011:60 R6001:00 W6001:00"},
    {"INC $2007 writes old then new", {0xEE, 0x07, 0x20}, 0, 0, {{0x2007, 0x41}}, 6,
     "R0600:EE R0601:07 R0602:20 R2007:41 W2007:41 W2007:42"},
    {"INC $0300 below $2000 writes once", {0xEE, 0x00, 0x03}, 0, 0, {{0x0300, 0x41}}, 6,
     "R0600:EE R0601:00 R0602:03 R0300:41 W0300:42"},
    {"ASL $8000 writes the mapper twice", {0x0E, 0x00, 0x80}, 0, 0, {{0x8000, 0x81}}, 6,
     "R0600:0E R0601:00 R0602:80 R8000:81 W8000:81 W8000:02"},
    {"DEC $6000,X: dummy, read, two writes", {0xDE, 0x00, 0x60}, 1, 0, {{0x6001, 5}}, 7,
     "R0600:DE R0601:00 R0602:60 R6001:05 R6001:05 W6001:05 W6001:04"},
    {"ISC $6000,Y double write", {0xFB, 0x00, 0x60}, 0, 0, {{0x6000, 5}}, 7,
     "R0600:FB R0601:00 R0602:60 R6000:05 R6000:05 W6000:05 W6000:06"},
    {"SHA $60F0,Y carry: no dummy read", {0x9F, 0xF0, 0x60}, 0, 0x20, {}, 5, "R0600:9F R0601:F0 R0602:60 W0010:00"},
    {"NOP $20F0,X carry reads like LDA", {0x1C, 0xF0, 0x20}, 0x20, 0, {}, 5,
     "R0600:1C R0601:F0 R0602:20 R2010:00 R2110:00"},
    {"NOP $2002 reads through the bus", {0x0C, 0x02, 0x20}, 0, 0, {}, 4, "R0600:0C R0601:02 R0602:20 R2002:00"},
    {"NOP zp fetches the operand only", {0x04, 0x10}, 0, 0, {}, 3, "R0600:04 R0601:10"},
    {"NOP #imm skips the operand", {0x80, 0x10}, 0, 0, {}, 2, "R0600:80"},
    {"LDA zp,X reads page 0 wrapped", {0xB5, 0xF0}, 0x20, 0, {}, 4, "R0600:B5 R0601:F0 R0010:00"},
    {"JMP ($10FF) high byte from $1000", {0x6C, 0xFF, 0x10}, 0, 0, {{0x10FF, 0x34}, {0x1000, 0x12}, {0x1100, 0x99}}, 5,
     "R0600:6C R0601:FF R0602:10 R10FF:34 R1000:12"},
    {"JSR pushes its last byte's address", {0x20, 0x34, 0x12}, 0, 0, {}, 6,
     "R0600:20 R0601:34 R0602:12 W01FD:06 W01FC:02"},
    {"BRK pushes PC+2 and P with B", {0x00, 0xFF}, 0, 0, {{0xFFFE, 0x00}, {0xFFFF, 0x90}}, 7,
     "R0600:00 W01FD:06 W01FC:02 W01FB:34 RFFFE:00 RFFFF:90"},
    {"PHP sets B and bit 5", {0x08}, 0, 0, {}, 3, "R0600:08 W01FD:34"},
};

class AccessCases : public ::testing::TestWithParam<access_case> {};

TEST_P(AccessCases, BusSequence) {
    const access_case& t = GetParam();
    testbus_reset();
    poke(0x0600, t.code);
    // Like poke, this goes around the bus, so the log holds nothing but the accesses of the step
    // itself.
    for (auto& m : t.mem_in) cpu_test_mem[m.first] = m.second;
    cpu.x = t.x;
    cpu.y = t.y;
    // The BRK and PHP rows depend on this: the pushed P is $20 for bit 5, $10 for B and $04 for I,
    // together $34.
    cpu.i = 1;
    EXPECT_EQ(step_cycles(), (uint64_t)t.cycles);
    EXPECT_EQ(access_text(), t.accesses);
}

// Works like case_name but without the index, so two rows whose names differ only in punctuation
// would clash when the suite is registered.
std::string access_name(const ::testing::TestParamInfo<access_case>& info) {
    std::string s;
    for (const char* p = info.param.name; *p; p++) s += isalnum((unsigned char)*p) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Interpreter, AccessCases, ::testing::ValuesIn(access_cases), access_name);

// Every opcode, operands zero: length, base cycles (no penalties possible) and one count
// in sys.instructions. Lengths come from the 6502's column pattern, not the decoder's table.
TEST(Interpreter, EveryOpcodeLengthAndBaseCycles) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int op = 0; op < 256; op++) {
        // Needed for every opcode: a JAM leaves the CPU halted, and stores, pushes and jumps
        // change memory, S and PC for the next round.
        testbus_reset(0x0600);
        cpu_test_mem[0x0600] = (uint8_t)op;
        // With all four tested flags at 1, the branches that wait for a set flag are taken and
        // those that wait for a clear one are not, so both outcomes occur in the sweep.
        set_flags("NVZC");
        // The low digit picks the column and the high digit the row: $BD is column 13, row 11, and
        // so 3 bytes long.
        int col = op & 15, row = op >> 4;
        int len;
        // The condition is the whole OR, so odd rows and rows from 8 up give 2. A length of 0
        // means that PC is not checked below. Taken branches can keep length 2 because their
        // offset is 0 and the target is the next instruction.
        if (col == 0) len = (row & 1) || row >= 8 ? 2 : 0;       // branches and #imm; BRK/JSR/RTI/RTS jump
        else if (col == 2) len = row >= 8 && !(row & 1) ? 2 : 0;  // #imm NOPs and LDX; JAMs stay
        else if (col == 8 || col == 0xA) len = 1;
        else if (col == 9 || col == 0xB) len = (row & 1) ? 3 : 2;
        else if (col >= 0xC) len = (op == 0x4C || op == 0x6C) ? 0 : 3;
        else len = 2;
        // At most 1, because a zero offset from $0602 can't reach another page.
        int extra = 0;
        if (col == 0 && (row & 1)) {
            // branch on flag N, V, C, Z by bits 6-7; bit 5 = the value that branches
            static const uint8_t* const flag[4] = {&cpu.n, &cpu.v, &cpu.c, &cpu.z};
            // $B0 has 2 in bits 6-7, which selects C, and 1 in bit 5; C is 1, so BCS is taken and
            // costs one more. $90 selects C as well but has 0 in bit 5, so BCC is not taken.
            extra = *flag[op >> 6] == ((op >> 5) & 1);
        }
        uint64_t before = sys.instructions;
        uint64_t cycles = step_cycles();
        EXPECT_EQ(cycles, (uint64_t)base_cycles[op] + extra) << "opcode " << std::hex << op;
        EXPECT_EQ(sys.instructions, before + 1) << "opcode " << std::hex << op;
        // Skips BRK, JSR, RTI, RTS, the two JMPs and the JAMs, whose PC does not simply move past
        // the instruction.
        if (len) {
            EXPECT_EQ(cpu.pc, 0x0600 + len) << "opcode " << std::hex << op;
        }
    }
}

// The page is compared from the address after the branch, not from the branch itself. At $80FD the
// next instruction is $80FF, and $80FF + $10 = $810F lies in another page, so BNE takes 2 + 1 + 1
// = 4 cycles.
TEST(Interpreter, BranchTiming) {
    struct {
        uint16_t org;
        // off is a signed distance from org + 2: $80 means -128, so from $0600 the target is $0602
        // - $80 = $0582.
        uint8_t op, off;
        const char* flags;
        uint16_t pc;
        int cycles;
    } cases[] = {
        {0x80FD, 0xD0, 0x10, "", 0x810F, 4},   // BNE taken into the next page
        {0x80FD, 0xD0, 0x10, "Z", 0x80FF, 2},  // not taken
        {0x0600, 0xF0, 0x10, "Z", 0x0612, 3},  // BEQ taken, same page
        {0x0600, 0x10, 0xF0, "", 0x05F2, 4},   // BPL backwards across a page
        {0x0600, 0x30, 0x80, "N", 0x0582, 4},  // BMI -128
        {0x0600, 0x90, 0x00, "", 0x0602, 3},   // BCC +0
        {0x0600, 0xB0, 0x7F, "C", 0x0681, 3},  // BCS +127
        {0x0600, 0x50, 0x04, "V", 0x0602, 2},  // BVC not taken
        {0x0600, 0x70, 0x04, "V", 0x0606, 3},  // BVS taken
    };
    for (auto& t : cases) {
        // PC must start at the row's own address, since the page crossing depends on where the
        // branch lies.
        testbus_reset(t.org);
        poke(t.org, {t.op, t.off});
        set_flags(t.flags);
        // The opcode is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(step_cycles(), (uint64_t)t.cycles) << std::hex << t.org << " " << (int)t.op;
        EXPECT_EQ(cpu.pc, t.pc);
    }
}

// Three separate programs, each behind its own reset; within a program every step relies on the S,
// memory and flags left by the one before.
TEST(Interpreter, StackInstructions) {
    // PHA, PHP, PLA, PLP, JSR, RTS, RTI through one program.
    testbus_reset(0x0600);
    // The two pulls come in the same order as the pushes, so A and P swap places: PLA gets the P
    // byte and PLP gets the byte where A was pushed.
    poke(0x0600, {0x48, 0x08, 0x68, 0x28, 0x20, 0x00, 0x07});
    poke(0x0700, {0x60});
    cpu.a = 0x5A;
    set_flags("NC");
    EXPECT_EQ(step_cycles(), 3u);  // PHA
    EXPECT_EQ(cpu_test_mem[0x1FD], 0x5A);
    EXPECT_EQ(step_cycles(), 3u);  // PHP
    // N $80, bits 5 and 4 $30 and C $01 add up to $B1.
    EXPECT_EQ(cpu_test_mem[0x1FC], 0xB1);
    EXPECT_EQ(cpu.s, 0xFB);
    EXPECT_EQ(step_cycles(), 4u);  // PLA pulls the pushed P
    EXPECT_EQ(cpu.a, 0xB1);
    // PLA sets N from bit 7 of $B1, clears Z and leaves C alone.
    EXPECT_EQ(flags_text(), "NC");
    // Overwrites the pushed A; S is $FC at this point, so $01FD is the next byte to be pulled.
    cpu_test_mem[0x1FD] = 0xFF;    // PLP of $FF: bits 4 and 5 are dropped
    EXPECT_EQ(step_cycles(), 4u);
    EXPECT_EQ(flags_text(), "NVDIZC");
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(step_cycles(), 6u);  // JSR $0700
    EXPECT_EQ(cpu.pc, 0x0700);
    // JSR lies at $0604 and pushes the address of its last byte, $0606, high byte first.
    EXPECT_EQ(cpu_test_mem[0x1FD], 0x06);
    EXPECT_EQ(cpu_test_mem[0x1FC], 0x06);
    EXPECT_EQ(step_cycles(), 6u);  // RTS
    // RTS adds 1 to the pulled $0606 and so lands behind the JSR.
    EXPECT_EQ(cpu.pc, 0x0607);
    EXPECT_EQ(cpu.s, 0xFD);

    // RTI pulls P then PC, no +1; S wraps within page 1.
    testbus_reset(0x0600);
    poke(0x0600, {0x40});
    // The pulls come from $01FF, $0100 and $0101, which leaves S at $01; without the wrap the
    // second pull would come from $0200.
    cpu.s = 0xFE;
    // $C3 is N $80, V $40, Z $02 and C $01.
    cpu_test_mem[0x1FF] = 0xC3;
    cpu_test_mem[0x100] = 0x34;
    cpu_test_mem[0x101] = 0x12;
    EXPECT_EQ(step_cycles(), 6u);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(flags_text(), "NVZC");
    EXPECT_EQ(cpu.s, 0x01);

    // TXS sets S without flags; LAS and TAS.
    testbus_reset(0x0600);
    poke(0x0600, {0x9A, 0xBB, 0x00, 0x04, 0x9B, 0x00, 0x05});
    // Zero is chosen because a transfer that set flags would show Z in the check below.
    cpu.x = 0x00;
    step_cycles();
    EXPECT_EQ(cpu.s, 0x00);
    EXPECT_EQ(flags_text(), "");
    // $3F AND $F0 = $30 differs from both inputs, so a plain load or an unchanged S would not
    // pass.
    cpu.s = 0xF0;
    cpu_test_mem[0x0400] = 0x3F;
    EXPECT_EQ(step_cycles(), 4u);  // LAS $0400,Y: A = X = S = M AND S
    EXPECT_EQ(cpu.a, 0x30);
    EXPECT_EQ(cpu.x, 0x30);
    EXPECT_EQ(cpu.s, 0x30);
    // $F7 AND $3E = $36 goes to S, and $36 AND $06 = $06 is stored at $0501.
    cpu.a = 0xF7;
    cpu.x = 0x3E;
    cpu.y = 0x01;
    EXPECT_EQ(step_cycles(), 5u);  // TAS $0500,Y: S = A AND X, stores S AND $06
    EXPECT_EQ(cpu.s, 0x36);
    EXPECT_EQ(cpu_test_mem[0x0501], 0x06);

    // TAS with a carried sum: the value S AND (H + 1) becomes the high byte.
    testbus_reset(0x0600);
    // $04FF + 1 carries to $0500. S becomes $FF AND $03 = $03 and the value $03 AND $05 = $01, so
    // the write goes to $0100 and $0500 stays 0.
    poke(0x0600, {0x9B, 0xFF, 0x04});
    cpu.a = 0xFF;
    cpu.x = 0x03;
    cpu.y = 0x01;
    EXPECT_EQ(step_cycles(), 5u);
    EXPECT_EQ(cpu.s, 0x03);
    EXPECT_EQ(cpu_test_mem[0x0100], 0x01);
    EXPECT_EQ(cpu_test_mem[0x0500], 0x00);
}

// LAS only reads, so it costs 4 cycles and one more when $04FF + 1 reaches $0500, unlike TAS,
// which takes 5 with or without a carry.
TEST(Interpreter, LasPaysThePageCycle) {
    testbus_reset(0x0600);
    poke(0x0600, {0xBB, 0xFF, 0x04});
    cpu.y = 1;
    EXPECT_EQ(step_cycles(), 5u);
}

TEST(Interpreter, JamHaltsUntilReset) {
    for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        testbus_reset(0x0600);
        cpu_test_mem[0x0600] = op;
        // An INX behind the JAM: if a later step went on from here, PC would move and the log
        // would not be empty.
        cpu_test_mem[0x0601] = 0xE8;
        EXPECT_EQ(step_cycles(), 2u);
        EXPECT_EQ(cpu.jammed, 1);
        EXPECT_EQ(cpu.pc, 0x0600);
        // Drops what the first step recorded, so the length check sees only the steps made while
        // jammed.
        cpu_test_log_clear();
        // Taken after the first step because that one still counts as an instruction; the halted
        // steps must not.
        uint64_t n = sys.instructions;
        // Time goes on while the CPU is halted, by 2 cycles a step, although nothing is executed.
        for (int k = 0; k < 3; k++) EXPECT_EQ(step_cycles(), 2u);
        EXPECT_EQ(cpu_test_log_len, 0);  // nothing fetched
        EXPECT_EQ(cpu.pc, 0x0600);
        EXPECT_EQ(sys.instructions, n);
    }
}

}  // namespace
