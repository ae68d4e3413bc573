// The facts, one row each: bytes at an address and what they are. Every row is an opcode
// (with the target of a JSR or JMP where the game's own text names it) or a vector, so no
// row rests on data the game reads at run time.
#include "dumps/gamefacts.h"
#include <cstdio>
#include <cstring>

namespace {

struct fact {
    uint16_t addr;
    uint8_t len;
    uint8_t b[3];
    const char* what;
};

// JSR $90BB, the call of the jump-table routine whose table follows it.
#define ENGINE_CALL(a) {a, 3, {0x20, 0xBB, 0x90}, "JSR $90BB of a dispatcher"}

const fact facts[] = {
    // The vectors: NMI $810A, reset $8000, IRQ/BRK $81FE.
    {0xFFFA, 2, {0x0A, 0x81}, "NMI vector $810A"},
    {0xFFFC, 2, {0x00, 0x80}, "reset vector $8000"},
    {0xFFFE, 2, {0xFE, 0x81}, "IRQ vector $81FE"},
    // The reset handler's idle loop, a jump to itself, and the NMI handler's RTI.
    {0x808B, 3, {0x4C, 0x8B, 0x80}, "idle loop JMP $808B"},
    {0x81FD, 1, {0x40}, "RTI of the NMI handler"},
    // The jump-table routine: ASL A, TAY, PLA, STA $04, PLA, STA $05, INY, LDA ($04),Y,
    // STA $06, INY, LDA ($04),Y, STA $07, JMP ($0006). The opcodes, and the pointer the
    // jump goes through.
    {0x90BB, 1, {0x0A}, "ASL A of the jump-table routine"},
    {0x90BC, 1, {0xA8}, "TAY of the jump-table routine"},
    {0x90BD, 1, {0x68}, "PLA of the jump-table routine"},
    {0x90BE, 1, {0x85}, "STA $04 of the jump-table routine"},
    {0x90C0, 1, {0x68}, "second PLA of the jump-table routine"},
    {0x90C1, 1, {0x85}, "STA $05 of the jump-table routine"},
    {0x90C3, 1, {0xC8}, "INY of the jump-table routine"},
    {0x90C4, 1, {0xB1}, "LDA ($04),Y of the jump-table routine"},
    {0x90C6, 1, {0x85}, "STA $06 of the jump-table routine"},
    {0x90C8, 1, {0xC8}, "second INY of the jump-table routine"},
    {0x90C9, 1, {0xB1}, "second LDA ($04),Y of the jump-table routine"},
    {0x90CB, 1, {0x85}, "STA $07 of the jump-table routine"},
    {0x90CD, 3, {0x6C, 0x06, 0x00}, "JMP ($0006) of the jump-table routine"},
    // The dispatchers (the call at $BCC8 is checked apart: its address is given two ways).
    ENGINE_CALL(0x8261), ENGINE_CALL(0x829A), ENGINE_CALL(0x83A6), ENGINE_CALL(0x874B), ENGINE_CALL(0x9421),
    ENGINE_CALL(0x98CD), ENGINE_CALL(0x98DF), ENGINE_CALL(0x98F5), ENGINE_CALL(0xA1A3), ENGINE_CALL(0xA585),
    ENGINE_CALL(0xA669), ENGINE_CALL(0xAD53), ENGINE_CALL(0xAEF9), ENGINE_CALL(0xB1FB), ENGINE_CALL(0xC1C8),
    ENGINE_CALL(0xC6EB), ENGINE_CALL(0xC7D2), ENGINE_CALL(0xC84A), ENGINE_CALL(0xC8CA), ENGINE_CALL(0xD228),
    // The level timer's two LDA #, whose operands (the tick lengths) the two known dumps differ in.
    {0xB633, 1, {0xA9}, "LDA # of a tick length"},
    {0xB63A, 1, {0xA9}, "LDA # of a tick length"},
    // The exec hook sites.
    {0x965C, 1, {0xA0}, "LDY # of the area start"},
    {0xADAB, 3, {0x20, 0xD1, 0xB4}, "JSR $B4D1"},
    // The band walk's sites: the instruction the walk acts before.
    {0x9687, 1, {0x8D}, "STA $0728"},
    {0xADC6, 3, {0x20, 0xE3, 0xBD}, "JSR $BDE3"},
    {0xADD9, 3, {0x20, 0xB0, 0xB8}, "JSR $B8B0"},
    {0xAE52, 1, {0xC9}, "CMP #"},
    {0xAEB2, 1, {0x85}, "STA $00"},
    {0xB007, 3, {0x20, 0xBD, 0xDB}, "JSR $DBBD"},
    {0xB51B, 1, {0xAD}, "LDA $074E"},
    {0xB593, 1, {0xD0}, "BNE"},
    {0xB83C, 1, {0xF0}, "BEQ"},
    {0xB878, 1, {0x30}, "BMI"},
    {0xB87C, 1, {0xB0}, "BCS"},
    {0xCC87, 1, {0xD0}, "BNE"},
    {0xCCC8, 1, {0xA9}, "LDA #"},
    {0xCD29, 1, {0xC9}, "CMP #"},
    {0xCD49, 1, {0x85}, "STA $07"},
    {0xCD87, 1, {0xB0}, "BCS"},
    {0xCD94, 1, {0x10}, "BPL"},
    {0xD4E8, 1, {0x9D}, "STA $0117,X"},
    {0xD66A, 1, {0xD0}, "BNE"},
    {0xD673, 3, {0x20, 0x7D, 0xE2}, "JSR $E27D"},
    {0xD676, 1, {0xA6}, "LDX $08"},
    {0xD734, 1, {0x90}, "BCC"},
    {0xD7B7, 1, {0xD0}, "BNE"},
    {0xD7C8, 3, {0x20, 0x7B, 0xE2}, "JSR $E27B"},
    {0xD7CB, 1, {0xA6}, "LDX $08"},
    {0xD7F4, 1, {0xD0}, "BNE"},
    {0xD978, 1, {0x9D}, "STA $0117,X"},
    {0xD9A5, 1, {0xD0}, "BNE"},
    {0xD9C6, 1, {0xD0}, "BNE"},
    {0xD9CF, 3, {0x20, 0x7D, 0xE2}, "JSR $E27D"},
    {0xD9D2, 1, {0xA6}, "LDX $08"},
    {0xDACA, 1, {0x90}, "BCC"},
    {0xDAF6, 1, {0xB0}, "BCS"},
    {0xDE13, 1, {0x85}, "STA $6D"},
};

#undef ENGINE_CALL

// The block contents' dispatcher: its call is named at $BCC8 and at $BCCB, so either holds.
const uint16_t block_call[2] = {0xBCC8, 0xBCCB};
const uint8_t engine_call[3] = {0x20, 0xBB, 0x90};

void say(char* why, size_t n, const char* f, const char* what, unsigned addr) {
    if (why && n) snprintf(why, n, f, what, addr);
}

bool holds(const uint8_t* prg, const fact& f) { return memcmp(prg + (f.addr - 0x8000u), f.b, f.len) == 0; }

bool block_call_holds(const uint8_t* prg) {
    for (uint16_t a : block_call)
        if (memcmp(prg + (a - 0x8000u), engine_call, 3) == 0) return true;
    return false;
}

// The area and enemy lists of the areas the program's level tables name: the area code
// table's rows (36 codes) through the start tables of their kind to the two address tables.
const uint16_t area_code_table = GAME_AREA_CODE_TABLE, area_code_rows = GAME_AREA_CODE_ROWS;
const uint16_t enemy_addr_start = GAME_ENEMY_ADDR_START, enemy_addr_table = GAME_ENEMY_ADDR_TABLE;
const uint16_t area_addr_start = GAME_AREA_ADDR_START, area_addr_table = GAME_AREA_ADDR_TABLE;

uint8_t rom(const uint8_t* prg, uint16_t addr) { return prg[addr - 0x8000u]; }

// The list at a CHR address of bank 1 ends in marker within its 256-byte block, no sooner
// than after skip bytes.
bool list_ends(const uint8_t* chip, uint16_t addr, uint8_t marker, int skip) {
    for (int i = 0; i < 256 && addr + i < GAME_CHIP_SIZE; i++)
        if (chip[addr + i] == marker) return i >= skip;
    return false;
}

}  // namespace

int gamefacts_program(const uint8_t* prg, char* why, size_t why_size) {
    for (const fact& f : facts)
        if (!holds(prg, f)) {
            say(why, why_size, "its program is not the game's: no %s at $%04X", f.what, f.addr);
            return 0;
        }
    if (!block_call_holds(prg)) {
        say(why, why_size, "its program is not the game's: no %s at $%04X", "JSR $90BB of the block contents (nor at $BCCB)", 0xBCC8);
        return 0;
    }
    return 1;
}

int gamefacts_image(const uint8_t* prg, size_t prg_size, const uint8_t* chr, size_t chr_size, char* why,
                    size_t why_size) {
    if (!prg || prg_size != GAME_PRG_SIZE) {
        if (why && why_size) snprintf(why, why_size, "its program is not 32 KiB");
        return 0;
    }
    if (!chr || chr_size != GAME_CHR_SIZE) {
        if (why && why_size) snprintf(why, why_size, "its character data is not 16 KiB");
        return 0;
    }
    return gamefacts_program(prg, why, why_size);
}

int gamefacts_slot(const uint8_t* chip, int slot) {
    if (slot < 0 || slot > 3) return 0;
    uint32_t lo = 0x8000u + (uint32_t)slot * GAME_CHIP_SIZE, hi = lo + GAME_CHIP_SIZE;
    // The chip stands in a program of its own at its slot: only its own bytes are read.
    const uint8_t* base = chip - (lo - 0x8000u);
    for (const fact& f : facts)
        if (f.addr >= lo && f.addr < hi && !holds(base, f)) return 0;
    for (uint16_t a : block_call)
        if (a >= lo && a < hi && !block_call_holds(base)) return 0;
    return 1;
}

int gamefacts_chr_bank1(const uint8_t* prg, const uint8_t* chip, char* why, size_t why_size) {
    for (int row = 0; row < area_code_rows; row++) {
        uint8_t code = rom(prg, (uint16_t)(area_code_table + row));
        uint8_t kind = (uint8_t)((code >> 5) & 3), sub = (uint8_t)(code & 0x1F);
        // The loader's 8-bit row sums and offsets.
        uint8_t e = (uint8_t)(2 * (uint8_t)(rom(prg, (uint16_t)(enemy_addr_start + kind)) + sub));
        uint8_t a = (uint8_t)(2 * (uint8_t)(rom(prg, (uint16_t)(area_addr_start + kind)) + sub));
        uint16_t enemy = (uint16_t)(rom(prg, (uint16_t)(enemy_addr_table + e)) | rom(prg, (uint16_t)(enemy_addr_table + e + 1)) << 8);
        uint16_t area = (uint16_t)(rom(prg, (uint16_t)(area_addr_table + a)) | rom(prg, (uint16_t)(area_addr_table + a + 1)) << 8);
        if (enemy >= GAME_CHIP_SIZE || !list_ends(chip, enemy, 0xFF, 0)) {
            if (why && why_size)
                snprintf(why, why_size, "the enemy list of area code $%02X at $%04X does not end in $FF", code, enemy);
            return 0;
        }
        // The two header bytes come first: $FD ends the list only after them.
        if (area >= GAME_CHIP_SIZE || !list_ends(chip, area, 0xFD, 2)) {
            if (why && why_size)
                snprintf(why, why_size, "the area list of area code $%02X at $%04X does not end in $FD", code, area);
            return 0;
        }
    }
    for (int i = 0; i < 6; i++)
        if (chip[GAME_BEST_SCORE_CHR + i] > 9) {
            if (why && why_size) snprintf(why, why_size, "the default best score at $1E46 is not six digits");
            return 0;
        }
    return 1;
}

void gamefacts_mark(uint8_t* out) {
    memset(out, 0, GAME_PRG_SIZE);
    for (const fact& f : facts)
        for (int k = 0; k < f.len; k++) out[f.addr + k - 0x8000u] = 1;
    // Either site of the block contents' call will do: the first, where the game has it.
    for (int k = 0; k < 3; k++) out[block_call[0] + k - 0x8000u] = 1;
}
