// A small two-pass 6502 assembler for the game-shape generator: the hand-written parts of
// the program, at fixed addresses, with gaps that the generator fills afterwards.
//
// Syntax (a subset of ca65's): `; comment`, `name = expr`, `label:`, `@local:` (scoped to
// the last plain label), one instruction or directive per line. Operands: `#expr`, `expr`,
// `expr,X`, `expr,Y`, `(expr,X)`, `(expr),Y`, `(expr)`, `A`; a value known in the first pass
// and below $100 is zero page unless written `a:expr`. Expressions: numbers ($hex, %bin,
// decimal), symbols, labels, `*`, unary `<` `>` `-`, binary `+` `-` `*`.
// Directives:
//   .org ADDR              continue at ADDR
//   .routine NAME          the code that follows belongs to routine NAME (`.routine -`: none)
//   .pins NAME             the instructions that follow must stand in routine NAME at these
//                          addresses; the generator builds the rest of NAME around them
//   .byte e, ...  .word e, ...   data (owned by no routine)
//   .fill ADDR [, keep]    a gap up to ADDR that the generator fills with instructions of the
//                          current routine, falling through into what follows (keep: A, X
//                          and Y survive it)
//   .link [ADDR]           six bytes CLC / BCC *+5 / JMP x: never taken at run time, it ties
//                          another part of the current routine to this one (ADDR, or one the
//                          generator chooses)
//   .assert expr, [error,] text   stops with text when expr is 0 (checked in the second pass)
//   .include "FILE"        the lines of FILE (beside the file that includes it)
//   .macro NAME ... .endmacro   lines that a line holding only NAME stands for (no
//                          parameters), so that ca65 programs can share code with this one
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct asm_insn {
    uint16_t addr;
    uint8_t bytes[3];
    uint8_t len;
    std::string routine;         // "" for none
    bool pin;                    // given under .pins: the routine is otherwise the generator's
};

struct asm_gap {
    uint16_t addr;
    uint16_t len;
    std::string routine;
    bool keep;
};

struct asm_link {
    uint16_t addr;               // of the CLC; the JMP's operand is at addr + 4
    std::string routine;
    long target;                 // -1: the generator chooses
};

struct asm_result {
    std::vector<asm_insn> insns;
    std::vector<std::pair<uint16_t, uint8_t>> data;
    std::vector<asm_gap> gaps;
    std::vector<asm_link> links;
    std::map<std::string, long> symbols;   // labels and symbols after the second pass
};

// Assembles text (file name for messages); predefined symbols come first. Returns 0, or -1
// after printing the errors to stderr.
int asm_assemble(const std::string& text, const std::string& file, const std::map<std::string, long>& predefined,
                 asm_result& out);

// The opcode of an official instruction with that mnemonic and addressing mode (the
// translator's mode numbers), or -1.
int asm_opcode(const char* mnemonic, int mode);
