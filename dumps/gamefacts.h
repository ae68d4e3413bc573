// The game told apart from every other program by bytes its dump must hold: the sizes, the
// three vectors, the jump-table routine's code, the JSR to it at each dispatcher, the one RTI,
// the reset handler's idle loop, the two LDA # whose operands are the tick lengths, and the
// instructions at the hook sites. Only bytes that steer control or name an instruction are
// looked at (opcodes, the targets of jumps and calls, the vectors), never a table, a data
// byte or the operand of an instruction that only moves data, so a dump that differs from
// another in its data is the game as much as the other. Its character data is told by the
// lists the program's area tables point at and by the default best score.
//
// Whether the routine map fits the dump exactly is another question (dumps/gamefit.h): it
// decides only whether native code may be built from it.
#pragma once
#include <cstddef>
#include <cstdint>

enum { GAME_PRG_SIZE = 0x8000, GAME_CHR_SIZE = 0x4000, GAME_CHIP_SIZE = 0x2000 };

// The area loader's tables, back to back from $AC77: the first row of each world in the
// area code table, 36 area codes (bits 5-6 the kind, 0-4 the sub-id), and for each kind the
// first row of its enemy list and area list addresses (CHR addresses in bank 1).
enum : uint16_t {
    GAME_WORLD_AREA_START = 0xAC77,   // 8 rows
    GAME_AREA_CODE_TABLE = 0xAC7F,    // 36 rows
    GAME_ENEMY_ADDR_START = 0xACA3,   // 4 rows
    GAME_ENEMY_ADDR_TABLE = 0xACA7,   // 39 words
    GAME_AREA_ADDR_START = 0xACF5,    // 4 rows
    GAME_AREA_ADDR_TABLE = 0xACF9,    // words up to the code at $AD50
    GAME_AREA_CODE_ROWS = 36,
    GAME_BEST_SCORE_CHR = 0x1E46,     // six digits in bank 1
};

// 1 when the 32 KiB program holds every fact; 0 with why naming the first that fails.
int gamefacts_program(const uint8_t* prg, char* why, size_t why_size);
// The same for a loaded image: sizes first (32 KiB program, 16 KiB character data).
int gamefacts_image(const uint8_t* prg, size_t prg_size, const uint8_t* chr, size_t chr_size, char* why,
                    size_t why_size);
// 1 when an 8 KiB chip holds every fact of the program's slot (0 for $8000-$9FFF up to 3
// for $E000-$FFFF), so four chips can be put in order by their contents alone.
int gamefacts_slot(const uint8_t* chip, int slot);
// 1 when chip (8 KiB) can be the second character bank beside the program: the area and
// enemy lists the program's tables point at end, within their 256-byte blocks, in $FD and
// $FF, and the default best score at $1E46-$1E4B is six digits. 0 with why otherwise.
int gamefacts_chr_bank1(const uint8_t* prg, const uint8_t* chip, char* why, size_t why_size);

// Every byte address of the program a fact looks at is marked in out[addr - $8000] (32,768
// entries), for the tests that show nothing else counts.
void gamefacts_mark(uint8_t* out);
