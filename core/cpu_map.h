// The 6502 opcode map: the addressing mode, the operation and the base cycle count of
// every opcode. The interpreter (core/cpu.cpp) instantiates its handlers from it and the
// translator (tools/recomp/) decodes and times the program with it; nothing else encodes
// the opcodes.
#pragma once
#include <cstdint>

namespace cpu_map {

enum address_mode : uint8_t {
    IMP,  // implied
    ACC,  // accumulator
    IMM,  // #imm
    ZP0,  // zp
    ZPX,  // zp,X
    ZPY,  // zp,Y
    ABS,  // abs
    ABX,  // abs,X
    ABY,  // abs,Y
    IZX,  // (zp,X)
    IZY,  // (zp),Y
    REL,  // branch offset
    IND,  // (abs), JMP only
};

// Operations, grouped by how they use memory; the group bounds pick the handler.
enum operation : uint8_t {
    // read: the operand byte is handed to the operation
    LDA, LDX, LDY, LAX, LAS, ADC, SBC, AND, ORA, EOR, CMP, CPX, CPY, BIT,
    ANC, ALR, ARR, ANE, LXA, SBX, NOR,  // NOR: NOP that reads its operand
    // write
    STA, STX, STY, SAX,
    // read-modify-write (ACC for the four shifts)
    ASL, LSR, ROL, ROR, INC, DEC, SLO, RLA, SRE, RRA, DCP, ISC,
    // stores of register AND (high byte + 1)
    SHA, SHX, SHY, TAS,
    // branches
    BPL, BMI, BVC, BVS, BCC, BCS, BNE, BEQ,
    // everything else
    NOP, NOF, NOI,  // NOF: fetches its operand byte only; NOI: skips it unread
    TAX, TAY, TXA, TYA, TSX, TXS, INX, INY, DEX, DEY,
    CLC, SEC, CLI, SEI, CLV, CLD, SED,
    PHA, PHP, PLA, PLP, JSR, RTS, RTI, BRK, JMP, JAM,
    OPERATION_COUNT
};

inline constexpr char operation_names[OPERATION_COUNT][4] = {
    "LDA", "LDX", "LDY", "LAX", "LAS", "ADC", "SBC", "AND", "ORA", "EOR", "CMP", "CPX", "CPY", "BIT",
    "ANC", "ALR", "ARR", "ANE", "LXA", "SBX", "NOR",
    "STA", "STX", "STY", "SAX",
    "ASL", "LSR", "ROL", "ROR", "INC", "DEC", "SLO", "RLA", "SRE", "RRA", "DCP", "ISC",
    "SHA", "SHX", "SHY", "TAS",
    "BPL", "BMI", "BVC", "BVS", "BCC", "BCS", "BNE", "BEQ",
    "NOP", "NOF", "NOI",
    "TAX", "TAY", "TXA", "TYA", "TSX", "TXS", "INX", "INY", "DEX", "DEY",
    "CLC", "SEC", "CLI", "SEI", "CLV", "CLD", "SED",
    "PHA", "PHP", "PLA", "PLP", "JSR", "RTS", "RTI", "BRK", "JMP", "JAM",
};

enum handler_class : uint8_t { READ, WRITE, RMW, SH, BRANCH, OTHER };

constexpr handler_class class_of(operation k) {
    return k <= NOR ? READ : k <= SAX ? WRITE : k <= ISC ? RMW : k <= TAS ? SH : k <= BEQ ? BRANCH : OTHER;
}

// Instruction length in bytes, opcode included.
constexpr int length(address_mode m) {
    return m == IMP || m == ACC ? 1 : m == ABS || m == ABX || m == ABY || m == IND ? 3 : 2;
}

// The assembler's name: the three forms of NOP are one mnemonic.
constexpr const char* mnemonic(operation k) { return k == NOR || k == NOF || k == NOI ? "NOP" : operation_names[k]; }

inline constexpr uint8_t modes[256] = {
    //  0    1    2    3    4    5    6    7    8    9    A    B    C    D    E    F
    IMP, IZX, IMP, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // 0
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // 1
    ABS, IZX, IMP, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // 2
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // 3
    IMP, IZX, IMP, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // 4
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // 5
    IMP, IZX, IMP, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, ACC, IMM, IND, ABS, ABS, ABS,  // 6
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // 7
    IMM, IZX, IMM, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // 8
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPY, ZPY, IMP, ABY, IMP, ABY, ABX, ABX, ABY, ABY,  // 9
    IMM, IZX, IMM, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // A
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPY, ZPY, IMP, ABY, IMP, ABY, ABX, ABX, ABY, ABY,  // B
    IMM, IZX, IMM, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // C
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // D
    IMM, IZX, IMM, IZX, ZP0, ZP0, ZP0, ZP0, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // E
    REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // F
};

inline constexpr uint8_t operations[256] = {
    //  0    1    2    3    4    5    6    7    8    9    A    B    C    D    E    F
    BRK, ORA, JAM, SLO, NOF, ORA, ASL, SLO, PHP, ORA, ASL, ANC, NOR, ORA, ASL, SLO,  // 0
    BPL, ORA, JAM, SLO, NOF, ORA, ASL, SLO, CLC, ORA, NOP, SLO, NOR, ORA, ASL, SLO,  // 1
    JSR, AND, JAM, RLA, BIT, AND, ROL, RLA, PLP, AND, ROL, ANC, BIT, AND, ROL, RLA,  // 2
    BMI, AND, JAM, RLA, NOF, AND, ROL, RLA, SEC, AND, NOP, RLA, NOR, AND, ROL, RLA,  // 3
    RTI, EOR, JAM, SRE, NOF, EOR, LSR, SRE, PHA, EOR, LSR, ALR, JMP, EOR, LSR, SRE,  // 4
    BVC, EOR, JAM, SRE, NOF, EOR, LSR, SRE, CLI, EOR, NOP, SRE, NOR, EOR, LSR, SRE,  // 5
    RTS, ADC, JAM, RRA, NOF, ADC, ROR, RRA, PLA, ADC, ROR, ARR, JMP, ADC, ROR, RRA,  // 6
    BVS, ADC, JAM, RRA, NOF, ADC, ROR, RRA, SEI, ADC, NOP, RRA, NOR, ADC, ROR, RRA,  // 7
    NOI, STA, NOI, SAX, STY, STA, STX, SAX, DEY, NOI, TXA, ANE, STY, STA, STX, SAX,  // 8
    BCC, STA, JAM, SHA, STY, STA, STX, SAX, TYA, STA, TXS, TAS, SHY, STA, SHX, SHA,  // 9
    LDY, LDA, LDX, LAX, LDY, LDA, LDX, LAX, TAY, LDA, TAX, LXA, LDY, LDA, LDX, LAX,  // A
    BCS, LDA, JAM, LAX, LDY, LDA, LDX, LAX, CLV, LDA, TSX, LAS, LDY, LDA, LDX, LAX,  // B
    CPY, CMP, NOI, DCP, CPY, CMP, DEC, DCP, INY, CMP, DEX, SBX, CPY, CMP, DEC, DCP,  // C
    BNE, CMP, JAM, DCP, NOF, CMP, DEC, DCP, CLD, CMP, NOP, DCP, NOR, CMP, DEC, DCP,  // D
    CPX, SBC, NOI, ISC, CPX, SBC, INC, ISC, INX, SBC, NOP, SBC, CPX, SBC, INC, ISC,  // E
    BEQ, SBC, JAM, ISC, NOF, SBC, INC, ISC, SED, SBC, NOP, ISC, NOR, SBC, INC, ISC,  // F
};

struct opcode {
    const char* name;            // mnemonic
    address_mode mode;
    operation kind;
    uint8_t cycles;              // base cycles, without page or branch penalties
};

}  // namespace cpu_map

// Cycles per opcode without page or branch penalties; row = high nibble.
inline constexpr uint8_t base_cycles[256] = {
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 1
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 3
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 5
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 7
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // A
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // B
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // C
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // D
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // E
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // F
};

namespace cpu_map {

// One opcode's row of the map.
constexpr opcode at(uint8_t op) {
    operation k = (operation)operations[op];
    return {mnemonic(k), (address_mode)modes[op], k, base_cycles[op]};
}

}  // namespace cpu_map
