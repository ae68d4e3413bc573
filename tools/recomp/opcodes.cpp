// The 6502 opcode map with the NES CPU's base cycle counts, and a disassembler for the
// comments of the generated code.
#include "tools/recomp/recomp_tool.h"
#include <cstdio>

// Maps each opcode byte to its mnemonic, addressing mode, operation kind and base cycle count, and
// turns decoded instructions back into assembly text. The table is indexed by the opcode byte
// itself, so the order of its entries is their key. Both functions work from the mode alone: one
// derives the instruction's length from it, the other the operand syntax. Nothing here changes at
// run time, so the calls need no order. The macro pastes the M_ and K_ prefixes onto its
// arguments, so a mode or kind without a matching enumerator does not compile.
#define O(n, m, k, c) {n, M_##m, K_##k, c}

// Each numbered group is one high nibble, with the low nibble running left to right, four entries
// to a line: $BD is group B, fourth line, second entry, LDA absolute,X. An entry added or dropped
// shifts every later opcode. One mnemonic can have several kinds: NOP is split by mode into NOP
// (implied), NOI (immediate), NOF (zero page) and NOR (absolute). Indexed reads such as LDA ABX
// hold 4 cycles, the count without a page crossing; STA ABX holds 5, because a store always spends
// the extra cycle.
const rt_opcode rt_ops[256] = {
    // 0
    O("BRK", IMP, BRK, 7), O("ORA", IZX, ORA, 6), O("JAM", IMP, JAM, 2), O("SLO", IZX, SLO, 8),
    O("NOP", ZP, NOF, 3), O("ORA", ZP, ORA, 3), O("ASL", ZP, ASL, 5), O("SLO", ZP, SLO, 5),
    O("PHP", IMP, PHP, 3), O("ORA", IMM, ORA, 2), O("ASL", ACC, ASL, 2), O("ANC", IMM, ANC, 2),
    O("NOP", ABS, NOR, 4), O("ORA", ABS, ORA, 4), O("ASL", ABS, ASL, 6), O("SLO", ABS, SLO, 6),
    // 1
    O("BPL", REL, BPL, 2), O("ORA", IZY, ORA, 5), O("JAM", IMP, JAM, 2), O("SLO", IZY, SLO, 8),
    O("NOP", ZPX, NOF, 4), O("ORA", ZPX, ORA, 4), O("ASL", ZPX, ASL, 6), O("SLO", ZPX, SLO, 6),
    O("CLC", IMP, CLC, 2), O("ORA", ABY, ORA, 4), O("NOP", IMP, NOP, 2), O("SLO", ABY, SLO, 7),
    O("NOP", ABX, NOR, 4), O("ORA", ABX, ORA, 4), O("ASL", ABX, ASL, 7), O("SLO", ABX, SLO, 7),
    // 2
    O("JSR", ABS, JSR, 6), O("AND", IZX, AND, 6), O("JAM", IMP, JAM, 2), O("RLA", IZX, RLA, 8),
    O("BIT", ZP, BIT, 3), O("AND", ZP, AND, 3), O("ROL", ZP, ROL, 5), O("RLA", ZP, RLA, 5),
    O("PLP", IMP, PLP, 4), O("AND", IMM, AND, 2), O("ROL", ACC, ROL, 2), O("ANC", IMM, ANC, 2),
    O("BIT", ABS, BIT, 4), O("AND", ABS, AND, 4), O("ROL", ABS, ROL, 6), O("RLA", ABS, RLA, 6),
    // 3
    O("BMI", REL, BMI, 2), O("AND", IZY, AND, 5), O("JAM", IMP, JAM, 2), O("RLA", IZY, RLA, 8),
    O("NOP", ZPX, NOF, 4), O("AND", ZPX, AND, 4), O("ROL", ZPX, ROL, 6), O("RLA", ZPX, RLA, 6),
    O("SEC", IMP, SEC, 2), O("AND", ABY, AND, 4), O("NOP", IMP, NOP, 2), O("RLA", ABY, RLA, 7),
    O("NOP", ABX, NOR, 4), O("AND", ABX, AND, 4), O("ROL", ABX, ROL, 7), O("RLA", ABX, RLA, 7),
    // 4
    O("RTI", IMP, RTI, 6), O("EOR", IZX, EOR, 6), O("JAM", IMP, JAM, 2), O("SRE", IZX, SRE, 8),
    O("NOP", ZP, NOF, 3), O("EOR", ZP, EOR, 3), O("LSR", ZP, LSR, 5), O("SRE", ZP, SRE, 5),
    O("PHA", IMP, PHA, 3), O("EOR", IMM, EOR, 2), O("LSR", ACC, LSR, 2), O("ALR", IMM, ALR, 2),
    O("JMP", ABS, JMP, 3), O("EOR", ABS, EOR, 4), O("LSR", ABS, LSR, 6), O("SRE", ABS, SRE, 6),
    // 5
    O("BVC", REL, BVC, 2), O("EOR", IZY, EOR, 5), O("JAM", IMP, JAM, 2), O("SRE", IZY, SRE, 8),
    O("NOP", ZPX, NOF, 4), O("EOR", ZPX, EOR, 4), O("LSR", ZPX, LSR, 6), O("SRE", ZPX, SRE, 6),
    O("CLI", IMP, CLI, 2), O("EOR", ABY, EOR, 4), O("NOP", IMP, NOP, 2), O("SRE", ABY, SRE, 7),
    O("NOP", ABX, NOR, 4), O("EOR", ABX, EOR, 4), O("LSR", ABX, LSR, 7), O("SRE", ABX, SRE, 7),
    // 6
    O("RTS", IMP, RTS, 6), O("ADC", IZX, ADC, 6), O("JAM", IMP, JAM, 2), O("RRA", IZX, RRA, 8),
    O("NOP", ZP, NOF, 3), O("ADC", ZP, ADC, 3), O("ROR", ZP, ROR, 5), O("RRA", ZP, RRA, 5),
    O("PLA", IMP, PLA, 4), O("ADC", IMM, ADC, 2), O("ROR", ACC, ROR, 2), O("ARR", IMM, ARR, 2),
    O("JMP", IND, JMP, 5), O("ADC", ABS, ADC, 4), O("ROR", ABS, ROR, 6), O("RRA", ABS, RRA, 6),
    // 7
    O("BVS", REL, BVS, 2), O("ADC", IZY, ADC, 5), O("JAM", IMP, JAM, 2), O("RRA", IZY, RRA, 8),
    O("NOP", ZPX, NOF, 4), O("ADC", ZPX, ADC, 4), O("ROR", ZPX, ROR, 6), O("RRA", ZPX, RRA, 6),
    O("SEI", IMP, SEI, 2), O("ADC", ABY, ADC, 4), O("NOP", IMP, NOP, 2), O("RRA", ABY, RRA, 7),
    O("NOP", ABX, NOR, 4), O("ADC", ABX, ADC, 4), O("ROR", ABX, ROR, 7), O("RRA", ABX, RRA, 7),
    // 8
    O("NOP", IMM, NOI, 2), O("STA", IZX, STA, 6), O("NOP", IMM, NOI, 2), O("SAX", IZX, SAX, 6),
    O("STY", ZP, STY, 3), O("STA", ZP, STA, 3), O("STX", ZP, STX, 3), O("SAX", ZP, SAX, 3),
    O("DEY", IMP, DEY, 2), O("NOP", IMM, NOI, 2), O("TXA", IMP, TXA, 2), O("ANE", IMM, ANE, 2),
    O("STY", ABS, STY, 4), O("STA", ABS, STA, 4), O("STX", ABS, STX, 4), O("SAX", ABS, SAX, 4),
    // 9
    O("BCC", REL, BCC, 2), O("STA", IZY, STA, 6), O("JAM", IMP, JAM, 2), O("SHA", IZY, SHA, 6),
    O("STY", ZPX, STY, 4), O("STA", ZPX, STA, 4), O("STX", ZPY, STX, 4), O("SAX", ZPY, SAX, 4),
    O("TYA", IMP, TYA, 2), O("STA", ABY, STA, 5), O("TXS", IMP, TXS, 2), O("TAS", ABY, TAS, 5),
    O("SHY", ABX, SHY, 5), O("STA", ABX, STA, 5), O("SHX", ABY, SHX, 5), O("SHA", ABY, SHA, 5),
    // A
    O("LDY", IMM, LDY, 2), O("LDA", IZX, LDA, 6), O("LDX", IMM, LDX, 2), O("LAX", IZX, LAX, 6),
    O("LDY", ZP, LDY, 3), O("LDA", ZP, LDA, 3), O("LDX", ZP, LDX, 3), O("LAX", ZP, LAX, 3),
    O("TAY", IMP, TAY, 2), O("LDA", IMM, LDA, 2), O("TAX", IMP, TAX, 2), O("LXA", IMM, LXA, 2),
    O("LDY", ABS, LDY, 4), O("LDA", ABS, LDA, 4), O("LDX", ABS, LDX, 4), O("LAX", ABS, LAX, 4),
    // B
    O("BCS", REL, BCS, 2), O("LDA", IZY, LDA, 5), O("JAM", IMP, JAM, 2), O("LAX", IZY, LAX, 5),
    O("LDY", ZPX, LDY, 4), O("LDA", ZPX, LDA, 4), O("LDX", ZPY, LDX, 4), O("LAX", ZPY, LAX, 4),
    O("CLV", IMP, CLV, 2), O("LDA", ABY, LDA, 4), O("TSX", IMP, TSX, 2), O("LAS", ABY, LAS, 4),
    O("LDY", ABX, LDY, 4), O("LDA", ABX, LDA, 4), O("LDX", ABY, LDX, 4), O("LAX", ABY, LAX, 4),
    // C
    O("CPY", IMM, CPY, 2), O("CMP", IZX, CMP, 6), O("NOP", IMM, NOI, 2), O("DCP", IZX, DCP, 8),
    O("CPY", ZP, CPY, 3), O("CMP", ZP, CMP, 3), O("DEC", ZP, DEC, 5), O("DCP", ZP, DCP, 5),
    O("INY", IMP, INY, 2), O("CMP", IMM, CMP, 2), O("DEX", IMP, DEX, 2), O("SBX", IMM, SBX, 2),
    O("CPY", ABS, CPY, 4), O("CMP", ABS, CMP, 4), O("DEC", ABS, DEC, 6), O("DCP", ABS, DCP, 6),
    // D
    O("BNE", REL, BNE, 2), O("CMP", IZY, CMP, 5), O("JAM", IMP, JAM, 2), O("DCP", IZY, DCP, 8),
    O("NOP", ZPX, NOF, 4), O("CMP", ZPX, CMP, 4), O("DEC", ZPX, DEC, 6), O("DCP", ZPX, DCP, 6),
    O("CLD", IMP, CLD, 2), O("CMP", ABY, CMP, 4), O("NOP", IMP, NOP, 2), O("DCP", ABY, DCP, 7),
    O("NOP", ABX, NOR, 4), O("CMP", ABX, CMP, 4), O("DEC", ABX, DEC, 7), O("DCP", ABX, DCP, 7),
    // E
    O("CPX", IMM, CPX, 2), O("SBC", IZX, SBC, 6), O("NOP", IMM, NOI, 2), O("ISC", IZX, ISC, 8),
    O("CPX", ZP, CPX, 3), O("SBC", ZP, SBC, 3), O("INC", ZP, INC, 5), O("ISC", ZP, ISC, 5),
    O("INX", IMP, INX, 2), O("SBC", IMM, SBC, 2), O("NOP", IMP, NOP, 2), O("SBC", IMM, SBC, 2),
    O("CPX", ABS, CPX, 4), O("SBC", ABS, SBC, 4), O("INC", ABS, INC, 6), O("ISC", ABS, ISC, 6),
    // F
    O("BEQ", REL, BEQ, 2), O("SBC", IZY, SBC, 5), O("JAM", IMP, JAM, 2), O("ISC", IZY, ISC, 8),
    O("NOP", ZPX, NOF, 4), O("SBC", ZPX, SBC, 4), O("INC", ZPX, INC, 6), O("ISC", ZPX, ISC, 6),
    O("SED", IMP, SED, 2), O("SBC", ABY, SBC, 4), O("NOP", IMP, NOP, 2), O("ISC", ABY, ISC, 7),
    O("NOP", ABX, NOR, 4), O("SBC", ABX, SBC, 4), O("INC", ABX, INC, 7), O("ISC", ABX, ISC, 7),
};

#undef O

// The length includes the opcode byte, so the next instruction in sequence starts at the address
// plus this value.
int rt_mode_len(rt_mode m) {
    switch (m) {
    // Accumulator instructions print an A but encode no operand, so they are as short as the
    // implied ones.
    case M_IMP: case M_ACC: return 1;
    case M_ABS: case M_ABX: case M_ABY: case M_IND: return 3;
    // Takes in immediate, the zero-page modes, (zp,X), (zp),Y and relative, which have one operand
    // byte each. A new mode with a 16-bit operand has to join the case above, or it would be
    // counted as 2 here.
    default: return 2;
    }
}

// Builds the text from the instruction's own bytes; the ROM argument is unnamed and not read.
std::string rt_disasm(const rt_rom&, const rt_insn& in) {
    const rt_opcode& o = rt_ops[in.op];
    char buf[64];
    // Operands are little-endian: b1 = $34 and b2 = $12 give $1234. The word is formed for every
    // mode, but only the absolute and indirect cases print it.
    unsigned w = (unsigned)(in.b1 | in.b2 << 8);
    // The buffer has no initial text and the switch no default, so each mode needs its own case
    // here.
    switch (o.mode) {
    case M_IMP: snprintf(buf, sizeof buf, "%s", o.name); break;
    case M_ACC: snprintf(buf, sizeof buf, "%s A", o.name); break;
    // The # sign marks a literal: LDA #$10 loads the value 16, while LDA $10 reads zero-page
    // address $10.
    case M_IMM: snprintf(buf, sizeof buf, "%s #$%02X", o.name, in.b1); break;
    case M_ZP: snprintf(buf, sizeof buf, "%s $%02X", o.name, in.b1); break;
    case M_ZPX: snprintf(buf, sizeof buf, "%s $%02X,X", o.name, in.b1); break;
    case M_ZPY: snprintf(buf, sizeof buf, "%s $%02X,Y", o.name, in.b1); break;
    case M_ABS: snprintf(buf, sizeof buf, "%s $%04X", o.name, w); break;
    case M_ABX: snprintf(buf, sizeof buf, "%s $%04X,X", o.name, w); break;
    case M_ABY: snprintf(buf, sizeof buf, "%s $%04X,Y", o.name, w); break;
    case M_IZX: snprintf(buf, sizeof buf, "%s ($%02X,X)", o.name, in.b1); break;
    case M_IZY: snprintf(buf, sizeof buf, "%s ($%02X),Y", o.name, in.b1); break;
    case M_IND: snprintf(buf, sizeof buf, "%s ($%04X)", o.name, w); break;
    case M_REL:
        // The displacement is signed and counts from the instruction after the two-byte branch. At
        // $8000, b1 = $FE is -2 and gives $8000, a branch to itself. The mask keeps the target in
        // 16 bits: $FFF0 with $7F wraps to $0071.
        snprintf(buf, sizeof buf, "%s $%04X", o.name, (unsigned)((in.addr + 2 + (int8_t)in.b1) & 0xFFFF));
        break;
    }
    // The return type is std::string, so the text is copied out before the local buffer goes away.
    return buf;
}
