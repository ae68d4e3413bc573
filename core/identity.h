// What the program knows of the game's dumps: the SHA-1 of the known iNES dumps and the
// CRC-32 of the arcade set's chip files. Data, not code: the rows come from a file the
// build generates from the player's own dump, and tests install their own.
//
// Filling the table: write ${CMAKE_BINARY_DIR}/identity_generated.inc with lines
//     QUILL_KNOWN_ROM("<40 lowercase hex digits of SHA-1(PRG+CHR)>", "VS. Quillrun")
//     QUILL_KNOWN_ROM("<the same of the other dump>", "VS. Quillrun (faster timer)")
//     QUILL_CHIP_CRC(0, 0x........, 0x........, 0x........, 0x........, 0x........, 0x........)
// (row 0 the parent set "quilrnar", row 1 the clone "quilrnara"; the six CRC-32 values of
// the 8 KiB chips in image order: four PRG chips, then two CHR chips). core/identity.cpp
// includes it when it exists; re-run the configure step (or make the generator an
// OBJECT_DEPENDS of core/identity.cpp) so the build notices a file that appears later.
#pragma once
#include <cstdint>

struct known_rom {
    const char* sha1_hex;        // 40 lowercase hex digits of SHA-1(PRG+CHR); null ends the table
    const char* title;
};

enum { IDENTITY_MAX_KNOWN = 16 };

// Built-in rows first, then added ones; ended by a row whose sha1_hex is null.
extern known_rom known_roms[IDENTITY_MAX_KNOWN + 1];

// Title of the known dump with this SHA-1 text (exact comparison), or null.
const char* identity_known_title(const char* sha1_hex);
// Appends a row (both texts are copied). 0, or -1 when the table is full or the digest is
// not 40 lowercase hex digits.
int identity_add_known_rom(const char* sha1_hex, const char* title);
// Sets chip row 0 (parent set) or 1 (clone set). 0 or -1 for another row number.
int identity_set_chip_crc(int row, const uint32_t crcs[6]);
// The six CRC-32 values of chip row 0 or 1, or null when that row is not known.
const uint32_t* identity_chip_crc(int row);
// Forgets every row, built-in ones included.
void identity_clear();
// Back to the built-in rows only.
void identity_restore();
