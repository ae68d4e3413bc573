// What the program knows of the game's dumps: the SHA-1 of the known iNES dumps and the
// CRC-32 of the arcade set's chip files. Data, not code: the program has no rows of its own;
// the game's unit (native/game.cpp, in a build given the player's dump) sets the rows the
// translator wrote from that dump as the built-in ones, the record store adds one row of
// each kind per dump it holds, and tests install their own. The tables grow with what is
// put in them, so every dump accepted is known, however many came before it.
#pragma once
#include <cstdint>

struct known_rom {
    const char* sha1_hex;        // 40 lowercase hex digits of SHA-1(PRG+CHR); null ends the table
    const char* title;
};

// The six CRC-32 values of the 8 KiB chips in image order (four PRG chips, then two CHR
// chips) of a MAME set: row 0 the parent set, row 1 the clone set; row -1 ends a table.
struct identity_chip_row {
    int row;
    uint32_t crc[6];
};

// Title of the known dump with this SHA-1 text (exact comparison), or null.
const char* identity_known_title(const char* sha1_hex);
// Appends a row (both texts are copied). 0, or -1 when the digest is not 40 lowercase hex
// digits.
int identity_add_known_rom(const char* sha1_hex, const char* title);
// The row of that digest takes the title, or a row is appended as above. 0 or -1.
int identity_put_known_rom(const char* sha1_hex, const char* title);
// Makes crcs the only chip row of set row 0 (parent) or 1 (clone). 0, or -1 for another row.
int identity_set_chip_crc(int row, const uint32_t crcs[6]);
// Adds a chip row of set row 0 or 1 beside those already known (a row already there is not
// added twice), so that each dump keeps its sets. 0 or -1.
int identity_add_chip_crc(int row, const uint32_t crcs[6]);
// Forgets that chip row of set row 0 or 1 (a dump retitled as the other one moves its row).
void identity_remove_chip_crc(int row, const uint32_t crcs[6]);
// The first chip row of set row 0 or 1, or null when none is known.
const uint32_t* identity_chip_crc(int row);
// All chip rows, in the order they came: their number, and row i (null past the end) with
// its set row in *set_row.
int identity_chip_row_count();
const uint32_t* identity_chip_row_at(int i, int* set_row);
// Forgets every row, built-in ones included.
void identity_clear();
// Back to the built-in rows only.
void identity_restore();
// Makes these tables (ended as above; null for none) the built-in rows and goes back to them.
void identity_set_builtin(const known_rom* roms, const identity_chip_row* chips);
