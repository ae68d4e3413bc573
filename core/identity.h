// What the program knows of the game's dumps: the SHA-1 of the known iNES dumps and the
// CRC-32 of the arcade set's chip files. Data, not code: the core has no rows of its own;
// the game's unit (native/game.cpp, in a build given the player's dump) sets the rows the
// translator wrote from that dump as the built-in ones, and tests install their own.
#pragma once
#include <cstdint>

struct known_rom {
    const char* sha1_hex;        // 40 lowercase hex digits of SHA-1(PRG+CHR); null ends the table
    const char* title;
};

enum { IDENTITY_MAX_KNOWN = 16 };

// The six CRC-32 values of the 8 KiB chips in image order (four PRG chips, then two CHR
// chips) of chip row 0 (the parent set) or 1 (the clone set); row -1 ends a table.
struct identity_chip_row {
    int row;
    uint32_t crc[6];
};

// Built-in rows first, then added ones; ended by a row whose sha1_hex is null.
extern known_rom known_roms[IDENTITY_MAX_KNOWN + 1];

// Title of the known dump with this SHA-1 text (exact comparison), or null.
const char* identity_known_title(const char* sha1_hex);
// Appends a row (both texts are copied). 0, or -1 when the table is full or the digest is
// not 40 lowercase hex digits.
int identity_add_known_rom(const char* sha1_hex, const char* title);
// The row of that digest takes the title, or a row is appended as above. 0 or -1.
int identity_put_known_rom(const char* sha1_hex, const char* title);
// Sets chip row 0 (parent set) or 1 (clone set). 0 or -1 for another row number.
int identity_set_chip_crc(int row, const uint32_t crcs[6]);
// The six CRC-32 values of chip row 0 or 1, or null when that row is not known.
const uint32_t* identity_chip_crc(int row);
// Forgets every row, built-in ones included.
void identity_clear();
// Back to the built-in rows only.
void identity_restore();
// Makes these tables (ended as above; null for none) the built-in rows and goes back to them.
void identity_set_builtin(const known_rom* roms, const identity_chip_row* chips);
