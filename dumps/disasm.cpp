// The disassembler for the comments of the generated code and the cross-check report; the
// opcodes themselves come from the machine's own map (core/cpu_map.h).
#include "dumps/routine_map.h"
#include <cstdio>

using namespace cpu_map;

// Turns one decoded instruction into assembly text, using only the instruction and the opcode map,
// not the ROM. The addressing mode picks the operand format; 16-bit operands are joined low byte
// first, so bytes $34 $12 print as $1234. Branches print their target instead of the raw offset:
// at $8010, offset $FE is -2 from $8012, giving $8010, and the mask wraps the sum to 16 bits.
std::string rt_disasm(const rt_rom&, const rt_insn& in) {
    const opcode o = at(in.op);
    char buf[64];
    unsigned w = (unsigned)(in.b1 | in.b2 << 8);
    switch (o.mode) {
    case IMP: snprintf(buf, sizeof buf, "%s", o.name); break;
    case ACC: snprintf(buf, sizeof buf, "%s A", o.name); break;
    case IMM: snprintf(buf, sizeof buf, "%s #$%02X", o.name, in.b1); break;
    case ZP0: snprintf(buf, sizeof buf, "%s $%02X", o.name, in.b1); break;
    case ZPX: snprintf(buf, sizeof buf, "%s $%02X,X", o.name, in.b1); break;
    case ZPY: snprintf(buf, sizeof buf, "%s $%02X,Y", o.name, in.b1); break;
    case ABS: snprintf(buf, sizeof buf, "%s $%04X", o.name, w); break;
    case ABX: snprintf(buf, sizeof buf, "%s $%04X,X", o.name, w); break;
    case ABY: snprintf(buf, sizeof buf, "%s $%04X,Y", o.name, w); break;
    case IZX: snprintf(buf, sizeof buf, "%s ($%02X,X)", o.name, in.b1); break;
    case IZY: snprintf(buf, sizeof buf, "%s ($%02X),Y", o.name, in.b1); break;
    case IND: snprintf(buf, sizeof buf, "%s ($%04X)", o.name, w); break;
    case REL:
        snprintf(buf, sizeof buf, "%s $%04X", o.name, (unsigned)((in.addr + 2 + (int8_t)in.b1) & 0xFFFF));
        break;
    }
    // The std::string return type copies the text up to its null, so the caller holds no pointer
    // into this local array.
    return buf;
}
