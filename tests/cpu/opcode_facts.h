// The 6502 as its programmer's reference states it: every opcode with its mnemonic,
// operand form, base cycles, the extra cycles it can take and the flags it can change.
// Written out by hand, one row per opcode, so that the machine's own tables (the
// interpreter's cycles, the opcode map the translator reads) are checked against it and
// never against themselves.
#pragma once
#include <cstdint>

// Gives tests a fixed reference for all 256 opcodes, as constant rows and three small functions
// that read them. fact_of finds the row of an opcode byte. Neither the instruction length nor the
// branch condition is stored in a row: fact_length works out the first from the text of the
// operand form, and fact_branch_taken the second from the letters of the mnemonic. The spelling of
// both strings is therefore part of the data, and a new spelling has to fit those functions. Rows
// are grouped by mnemonic and not sorted by opcode, so an opcode must not be used as an index into
// the table.
struct opcode_fact {
    // The key that fact_of files the row under. Each value must occur exactly once: with a
    // duplicate the later row would silently win, and a gap would leave that opcode without a row.
    uint8_t op;
    // Not unique, even together with the form: SBC "#" stands for both $E9 and $EB, and NOP has 28
    // rows. Use op to identify a row. For branches the second and third letters also select the
    // condition in fact_branch_taken.
    const char* name;            // as the assembler writes it
    // fact_length looks only at the first two characters, and upper and lower case matter: "A" is
    // the accumulator with 1 byte, while a leading small "a" means an absolute address and 3
    // bytes.
    const char* form;            // "", "A", "#", "zp", "zp,X", "zp,Y", "abs", "abs,X", "abs,Y",
                                 // "(zp,X)", "(zp),Y", "rel", "(abs)"
    uint8_t cycles;              // without the extra cycles
    // LDA abs,X has 4 cycles and 'p', so it takes 5 when the index carries. STA abs,X has 5 and 0,
    // because its extra cycle is part of the fixed cost. A branch has 2 and 'b', so it takes 2, 3
    // or 4.
    char extra;                  // 'p': +1 when indexing carries into the high byte;
                                 // 'b': +1 when taken, +1 more into another page; 0: none
    const char* flags;           // the flags it can change, of "NVDIZC"
};

// Reads that pay for a page crossing are marked 'p'; stores and read-modify-writes never do.
inline constexpr opcode_fact opcode_facts[] = {
    // ---- the 151 official opcodes ----
    {0x69, "ADC", "#", 2, 0, "NVZC"}, {0x65, "ADC", "zp", 3, 0, "NVZC"}, {0x75, "ADC", "zp,X", 4, 0, "NVZC"},
    {0x6D, "ADC", "abs", 4, 0, "NVZC"}, {0x7D, "ADC", "abs,X", 4, 'p', "NVZC"}, {0x79, "ADC", "abs,Y", 4, 'p', "NVZC"},
    {0x61, "ADC", "(zp,X)", 6, 0, "NVZC"}, {0x71, "ADC", "(zp),Y", 5, 'p', "NVZC"},

    {0x29, "AND", "#", 2, 0, "NZ"}, {0x25, "AND", "zp", 3, 0, "NZ"}, {0x35, "AND", "zp,X", 4, 0, "NZ"},
    {0x2D, "AND", "abs", 4, 0, "NZ"}, {0x3D, "AND", "abs,X", 4, 'p', "NZ"}, {0x39, "AND", "abs,Y", 4, 'p', "NZ"},
    {0x21, "AND", "(zp,X)", 6, 0, "NZ"}, {0x31, "AND", "(zp),Y", 5, 'p', "NZ"},

    {0x0A, "ASL", "A", 2, 0, "NZC"}, {0x06, "ASL", "zp", 5, 0, "NZC"}, {0x16, "ASL", "zp,X", 6, 0, "NZC"},
    {0x0E, "ASL", "abs", 6, 0, "NZC"}, {0x1E, "ASL", "abs,X", 7, 0, "NZC"},

    {0x90, "BCC", "rel", 2, 'b', ""}, {0xB0, "BCS", "rel", 2, 'b', ""}, {0xF0, "BEQ", "rel", 2, 'b', ""},
    {0x30, "BMI", "rel", 2, 'b', ""}, {0xD0, "BNE", "rel", 2, 'b', ""}, {0x10, "BPL", "rel", 2, 'b', ""},
    {0x50, "BVC", "rel", 2, 'b', ""}, {0x70, "BVS", "rel", 2, 'b', ""},

    {0x24, "BIT", "zp", 3, 0, "NVZ"}, {0x2C, "BIT", "abs", 4, 0, "NVZ"},
    {0x00, "BRK", "", 7, 0, "I"},
    {0x18, "CLC", "", 2, 0, "C"}, {0xD8, "CLD", "", 2, 0, "D"}, {0x58, "CLI", "", 2, 0, "I"},
    {0xB8, "CLV", "", 2, 0, "V"},

    {0xC9, "CMP", "#", 2, 0, "NZC"}, {0xC5, "CMP", "zp", 3, 0, "NZC"}, {0xD5, "CMP", "zp,X", 4, 0, "NZC"},
    {0xCD, "CMP", "abs", 4, 0, "NZC"}, {0xDD, "CMP", "abs,X", 4, 'p', "NZC"}, {0xD9, "CMP", "abs,Y", 4, 'p', "NZC"},
    {0xC1, "CMP", "(zp,X)", 6, 0, "NZC"}, {0xD1, "CMP", "(zp),Y", 5, 'p', "NZC"},
    {0xE0, "CPX", "#", 2, 0, "NZC"}, {0xE4, "CPX", "zp", 3, 0, "NZC"}, {0xEC, "CPX", "abs", 4, 0, "NZC"},
    {0xC0, "CPY", "#", 2, 0, "NZC"}, {0xC4, "CPY", "zp", 3, 0, "NZC"}, {0xCC, "CPY", "abs", 4, 0, "NZC"},

    {0xC6, "DEC", "zp", 5, 0, "NZ"}, {0xD6, "DEC", "zp,X", 6, 0, "NZ"}, {0xCE, "DEC", "abs", 6, 0, "NZ"},
    {0xDE, "DEC", "abs,X", 7, 0, "NZ"},
    {0xCA, "DEX", "", 2, 0, "NZ"}, {0x88, "DEY", "", 2, 0, "NZ"},

    {0x49, "EOR", "#", 2, 0, "NZ"}, {0x45, "EOR", "zp", 3, 0, "NZ"}, {0x55, "EOR", "zp,X", 4, 0, "NZ"},
    {0x4D, "EOR", "abs", 4, 0, "NZ"}, {0x5D, "EOR", "abs,X", 4, 'p', "NZ"}, {0x59, "EOR", "abs,Y", 4, 'p', "NZ"},
    {0x41, "EOR", "(zp,X)", 6, 0, "NZ"}, {0x51, "EOR", "(zp),Y", 5, 'p', "NZ"},

    {0xE6, "INC", "zp", 5, 0, "NZ"}, {0xF6, "INC", "zp,X", 6, 0, "NZ"}, {0xEE, "INC", "abs", 6, 0, "NZ"},
    {0xFE, "INC", "abs,X", 7, 0, "NZ"},
    {0xE8, "INX", "", 2, 0, "NZ"}, {0xC8, "INY", "", 2, 0, "NZ"},

    {0x4C, "JMP", "abs", 3, 0, ""}, {0x6C, "JMP", "(abs)", 5, 0, ""},
    {0x20, "JSR", "abs", 6, 0, ""},

    {0xA9, "LDA", "#", 2, 0, "NZ"}, {0xA5, "LDA", "zp", 3, 0, "NZ"}, {0xB5, "LDA", "zp,X", 4, 0, "NZ"},
    {0xAD, "LDA", "abs", 4, 0, "NZ"}, {0xBD, "LDA", "abs,X", 4, 'p', "NZ"}, {0xB9, "LDA", "abs,Y", 4, 'p', "NZ"},
    {0xA1, "LDA", "(zp,X)", 6, 0, "NZ"}, {0xB1, "LDA", "(zp),Y", 5, 'p', "NZ"},
    {0xA2, "LDX", "#", 2, 0, "NZ"}, {0xA6, "LDX", "zp", 3, 0, "NZ"}, {0xB6, "LDX", "zp,Y", 4, 0, "NZ"},
    {0xAE, "LDX", "abs", 4, 0, "NZ"}, {0xBE, "LDX", "abs,Y", 4, 'p', "NZ"},
    {0xA0, "LDY", "#", 2, 0, "NZ"}, {0xA4, "LDY", "zp", 3, 0, "NZ"}, {0xB4, "LDY", "zp,X", 4, 0, "NZ"},
    {0xAC, "LDY", "abs", 4, 0, "NZ"}, {0xBC, "LDY", "abs,X", 4, 'p', "NZ"},

    {0x4A, "LSR", "A", 2, 0, "NZC"}, {0x46, "LSR", "zp", 5, 0, "NZC"}, {0x56, "LSR", "zp,X", 6, 0, "NZC"},
    {0x4E, "LSR", "abs", 6, 0, "NZC"}, {0x5E, "LSR", "abs,X", 7, 0, "NZC"},

    {0xEA, "NOP", "", 2, 0, ""},

    {0x09, "ORA", "#", 2, 0, "NZ"}, {0x05, "ORA", "zp", 3, 0, "NZ"}, {0x15, "ORA", "zp,X", 4, 0, "NZ"},
    {0x0D, "ORA", "abs", 4, 0, "NZ"}, {0x1D, "ORA", "abs,X", 4, 'p', "NZ"}, {0x19, "ORA", "abs,Y", 4, 'p', "NZ"},
    {0x01, "ORA", "(zp,X)", 6, 0, "NZ"}, {0x11, "ORA", "(zp),Y", 5, 'p', "NZ"},

    {0x48, "PHA", "", 3, 0, ""}, {0x08, "PHP", "", 3, 0, ""}, {0x68, "PLA", "", 4, 0, "NZ"},
    {0x28, "PLP", "", 4, 0, "NVDIZC"},

    {0x2A, "ROL", "A", 2, 0, "NZC"}, {0x26, "ROL", "zp", 5, 0, "NZC"}, {0x36, "ROL", "zp,X", 6, 0, "NZC"},
    {0x2E, "ROL", "abs", 6, 0, "NZC"}, {0x3E, "ROL", "abs,X", 7, 0, "NZC"},
    {0x6A, "ROR", "A", 2, 0, "NZC"}, {0x66, "ROR", "zp", 5, 0, "NZC"}, {0x76, "ROR", "zp,X", 6, 0, "NZC"},
    {0x6E, "ROR", "abs", 6, 0, "NZC"}, {0x7E, "ROR", "abs,X", 7, 0, "NZC"},

    {0x40, "RTI", "", 6, 0, "NVDIZC"}, {0x60, "RTS", "", 6, 0, ""},

    {0xE9, "SBC", "#", 2, 0, "NVZC"}, {0xE5, "SBC", "zp", 3, 0, "NVZC"}, {0xF5, "SBC", "zp,X", 4, 0, "NVZC"},
    {0xED, "SBC", "abs", 4, 0, "NVZC"}, {0xFD, "SBC", "abs,X", 4, 'p', "NVZC"}, {0xF9, "SBC", "abs,Y", 4, 'p', "NVZC"},
    {0xE1, "SBC", "(zp,X)", 6, 0, "NVZC"}, {0xF1, "SBC", "(zp),Y", 5, 'p', "NVZC"},

    {0x38, "SEC", "", 2, 0, "C"}, {0xF8, "SED", "", 2, 0, "D"}, {0x78, "SEI", "", 2, 0, "I"},

    {0x85, "STA", "zp", 3, 0, ""}, {0x95, "STA", "zp,X", 4, 0, ""}, {0x8D, "STA", "abs", 4, 0, ""},
    {0x9D, "STA", "abs,X", 5, 0, ""}, {0x99, "STA", "abs,Y", 5, 0, ""}, {0x81, "STA", "(zp,X)", 6, 0, ""},
    {0x91, "STA", "(zp),Y", 6, 0, ""},
    {0x86, "STX", "zp", 3, 0, ""}, {0x96, "STX", "zp,Y", 4, 0, ""}, {0x8E, "STX", "abs", 4, 0, ""},
    {0x84, "STY", "zp", 3, 0, ""}, {0x94, "STY", "zp,X", 4, 0, ""}, {0x8C, "STY", "abs", 4, 0, ""},

    {0xAA, "TAX", "", 2, 0, "NZ"}, {0xA8, "TAY", "", 2, 0, "NZ"}, {0xBA, "TSX", "", 2, 0, "NZ"},
    {0x8A, "TXA", "", 2, 0, "NZ"}, {0x9A, "TXS", "", 2, 0, ""}, {0x98, "TYA", "", 2, 0, "NZ"},

    // ---- the unofficial opcodes ----
    {0x07, "SLO", "zp", 5, 0, "NZC"}, {0x17, "SLO", "zp,X", 6, 0, "NZC"}, {0x0F, "SLO", "abs", 6, 0, "NZC"},
    {0x1F, "SLO", "abs,X", 7, 0, "NZC"}, {0x1B, "SLO", "abs,Y", 7, 0, "NZC"}, {0x03, "SLO", "(zp,X)", 8, 0, "NZC"},
    {0x13, "SLO", "(zp),Y", 8, 0, "NZC"},
    {0x27, "RLA", "zp", 5, 0, "NZC"}, {0x37, "RLA", "zp,X", 6, 0, "NZC"}, {0x2F, "RLA", "abs", 6, 0, "NZC"},
    {0x3F, "RLA", "abs,X", 7, 0, "NZC"}, {0x3B, "RLA", "abs,Y", 7, 0, "NZC"}, {0x23, "RLA", "(zp,X)", 8, 0, "NZC"},
    {0x33, "RLA", "(zp),Y", 8, 0, "NZC"},
    {0x47, "SRE", "zp", 5, 0, "NZC"}, {0x57, "SRE", "zp,X", 6, 0, "NZC"}, {0x4F, "SRE", "abs", 6, 0, "NZC"},
    {0x5F, "SRE", "abs,X", 7, 0, "NZC"}, {0x5B, "SRE", "abs,Y", 7, 0, "NZC"}, {0x43, "SRE", "(zp,X)", 8, 0, "NZC"},
    {0x53, "SRE", "(zp),Y", 8, 0, "NZC"},
    {0x67, "RRA", "zp", 5, 0, "NVZC"}, {0x77, "RRA", "zp,X", 6, 0, "NVZC"}, {0x6F, "RRA", "abs", 6, 0, "NVZC"},
    {0x7F, "RRA", "abs,X", 7, 0, "NVZC"}, {0x7B, "RRA", "abs,Y", 7, 0, "NVZC"},
    {0x63, "RRA", "(zp,X)", 8, 0, "NVZC"}, {0x73, "RRA", "(zp),Y", 8, 0, "NVZC"},
    {0x87, "SAX", "zp", 3, 0, ""}, {0x97, "SAX", "zp,Y", 4, 0, ""}, {0x8F, "SAX", "abs", 4, 0, ""},
    {0x83, "SAX", "(zp,X)", 6, 0, ""},
    {0xA7, "LAX", "zp", 3, 0, "NZ"}, {0xB7, "LAX", "zp,Y", 4, 0, "NZ"}, {0xAF, "LAX", "abs", 4, 0, "NZ"},
    {0xBF, "LAX", "abs,Y", 4, 'p', "NZ"}, {0xA3, "LAX", "(zp,X)", 6, 0, "NZ"}, {0xB3, "LAX", "(zp),Y", 5, 'p', "NZ"},
    {0xC7, "DCP", "zp", 5, 0, "NZC"}, {0xD7, "DCP", "zp,X", 6, 0, "NZC"}, {0xCF, "DCP", "abs", 6, 0, "NZC"},
    {0xDF, "DCP", "abs,X", 7, 0, "NZC"}, {0xDB, "DCP", "abs,Y", 7, 0, "NZC"}, {0xC3, "DCP", "(zp,X)", 8, 0, "NZC"},
    {0xD3, "DCP", "(zp),Y", 8, 0, "NZC"},
    {0xE7, "ISC", "zp", 5, 0, "NVZC"}, {0xF7, "ISC", "zp,X", 6, 0, "NVZC"}, {0xEF, "ISC", "abs", 6, 0, "NVZC"},
    {0xFF, "ISC", "abs,X", 7, 0, "NVZC"}, {0xFB, "ISC", "abs,Y", 7, 0, "NVZC"},
    {0xE3, "ISC", "(zp,X)", 8, 0, "NVZC"}, {0xF3, "ISC", "(zp),Y", 8, 0, "NVZC"},

    {0x0B, "ANC", "#", 2, 0, "NZC"}, {0x2B, "ANC", "#", 2, 0, "NZC"}, {0x4B, "ALR", "#", 2, 0, "NZC"},
    {0x6B, "ARR", "#", 2, 0, "NVZC"}, {0x8B, "ANE", "#", 2, 0, "NZ"}, {0xAB, "LXA", "#", 2, 0, "NZ"},
    {0xCB, "SBX", "#", 2, 0, "NZC"}, {0xEB, "SBC", "#", 2, 0, "NVZC"},

    {0x93, "SHA", "(zp),Y", 6, 0, ""}, {0x9F, "SHA", "abs,Y", 5, 0, ""}, {0x9C, "SHY", "abs,X", 5, 0, ""},
    {0x9E, "SHX", "abs,Y", 5, 0, ""}, {0x9B, "TAS", "abs,Y", 5, 0, ""}, {0xBB, "LAS", "abs,Y", 4, 'p', "NZ"},

    {0x1A, "NOP", "", 2, 0, ""}, {0x3A, "NOP", "", 2, 0, ""}, {0x5A, "NOP", "", 2, 0, ""},
    {0x7A, "NOP", "", 2, 0, ""}, {0xDA, "NOP", "", 2, 0, ""}, {0xFA, "NOP", "", 2, 0, ""},
    {0x80, "NOP", "#", 2, 0, ""}, {0x82, "NOP", "#", 2, 0, ""}, {0x89, "NOP", "#", 2, 0, ""},
    {0xC2, "NOP", "#", 2, 0, ""}, {0xE2, "NOP", "#", 2, 0, ""},
    {0x04, "NOP", "zp", 3, 0, ""}, {0x44, "NOP", "zp", 3, 0, ""}, {0x64, "NOP", "zp", 3, 0, ""},
    {0x14, "NOP", "zp,X", 4, 0, ""}, {0x34, "NOP", "zp,X", 4, 0, ""}, {0x54, "NOP", "zp,X", 4, 0, ""},
    {0x74, "NOP", "zp,X", 4, 0, ""}, {0xD4, "NOP", "zp,X", 4, 0, ""}, {0xF4, "NOP", "zp,X", 4, 0, ""},
    {0x0C, "NOP", "abs", 4, 0, ""},
    {0x1C, "NOP", "abs,X", 4, 'p', ""}, {0x3C, "NOP", "abs,X", 4, 'p', ""}, {0x5C, "NOP", "abs,X", 4, 'p', ""},
    {0x7C, "NOP", "abs,X", 4, 'p', ""}, {0xDC, "NOP", "abs,X", 4, 'p', ""}, {0xFC, "NOP", "abs,X", 4, 'p', ""},

    {0x02, "JAM", "", 2, 0, ""}, {0x12, "JAM", "", 2, 0, ""}, {0x22, "JAM", "", 2, 0, ""},
    {0x32, "JAM", "", 2, 0, ""}, {0x42, "JAM", "", 2, 0, ""}, {0x52, "JAM", "", 2, 0, ""},
    {0x62, "JAM", "", 2, 0, ""}, {0x72, "JAM", "", 2, 0, ""}, {0x92, "JAM", "", 2, 0, ""},
    {0xB2, "JAM", "", 2, 0, ""}, {0xD2, "JAM", "", 2, 0, ""}, {0xF2, "JAM", "", 2, 0, ""},
};

// Follows the table when rows are added or removed, whereas the 151 below is written by hand and
// relies on the official rows staying in front. The rows add up to 256, so the unofficial ones
// take indexes 151 to 255.
inline constexpr int opcode_facts_count = sizeof opcode_facts / sizeof opcode_facts[0];
// The official opcodes come first.
inline constexpr int official_opcode_count = 151;

// Bytes of an instruction of this operand form, opcode included.
inline int fact_length(const char* form) {
    // This test has to come first: for an empty form it returns before the next line reads
    // form[1], which would lie past the end of the string. The check for the terminator after 'A'
    // limits the match to the accumulator form. BRK has an empty form and so counts as 1 byte
    // here, although the return address it pushes is PC + 2.
    if (form[0] == 0 || (form[0] == 'A' && form[1] == 0)) return 1;
    // The second character is what separates "(abs)" from "(zp,X)" and "(zp),Y", which also begin
    // with a parenthesis. For "#" it is the terminator, which is still within the string.
    if (form[0] == 'a' || form[1] == 'a') return 3;  // abs, abs,X, abs,Y, (abs)
    // What remains has a single operand byte: "#", the zero page forms with or without index, both
    // indirect zero page forms and "rel".
    return 2;
}

// Whether the branch of this mnemonic is taken with these flags.
inline bool fact_branch_taken(const char* name, int n, int v, int z, int c) {
    // The branch mnemonics all begin with B, so only the second and third letters are packed into
    // one integer that a switch can compare: "BPL" gives $50 in the upper byte and $4C in the
    // lower, or $504C. The shift binds tighter than the OR, so no parentheses are needed. The name
    // must have at least three letters.
    switch (name[1] << 8 | name[2]) {
    // The cases come in pairs that test the same flag with opposite sense, so for given flags
    // exactly one of BPL and BMI is taken. The flags are ints, and a value other than 0 counts as
    // set.
    case 'P' << 8 | 'L': return !n;
    case 'M' << 8 | 'I': return n;
    case 'V' << 8 | 'C': return !v;
    case 'V' << 8 | 'S': return v;
    case 'C' << 8 | 'C': return !c;
    case 'C' << 8 | 'S': return c;
    case 'N' << 8 | 'E': return !z;
    // Any other name ends up here as well: "LDA" would simply return z. Callers have to make sure
    // the row is a branch, for example by its extra being 'b', before they trust the answer.
    default: return z;  // BEQ
    }
}

// Returns a reference into the constant table itself, so it stays valid for the whole run and
// nothing is copied. The index is built on the first call and then reused, which makes later
// lookups a single array access.
inline const opcode_fact& fact_of(uint8_t op) {
    // Being static, the array starts out as null pointers, and the check below depends on that. As
    // the function is inline, all source files that include the header share this one array.
    static const opcode_fact* by_op[256];
    // The entry for opcode $00 doubles as the sign that the index has been built. This works
    // because BRK has a row; without it the entry would stay null and the loop would run again on
    // every call.
    if (!by_op[0])
        for (const opcode_fact& f : opcode_facts) by_op[f.op] = &f;
    // The pointer is followed without a check, which relies on the table having a row for each of
    // the 256 values. The uint8_t parameter keeps the index within 0 to 255.
    return *by_op[op];
}
