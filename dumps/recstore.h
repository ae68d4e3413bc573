// The player's files the program has recognised (the game's dumps by their fit to the routine
// map, the remake's ROMs by their start-up), kept in one small text file of the data folder,
// so that from then on each is known by its digests. The shell names the folder; this module
// only reads and writes that one file.
//
// The file: comment lines (';'), the line "quillport-known 1", one line per record
//     KIND SHA1 MASKED CHIPS OPERANDS EDITION TITLE
// (KIND "game" or "remake"; MASKED, CHIPS and OPERANDS "-" for a remake) and last the line
// "crc XXXXXXXX", the CRC-32 of every byte before it. A file that breaks any of this is
// ignored whole, never trusted in part, and replaced only when a new record is put.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int32_t { RECSTORE_GAME = 1, RECSTORE_REMAKE = 2 };

struct recstore_record {
    int32_t kind;                // RECSTORE_GAME or RECSTORE_REMAKE
    char sha1_hex[41];           // game: SHA-1 of PRG+CHR; remake: of the image without copier header
    char masked_hex[41];         // game: the same with the run-time operand bytes set to 0; remake: ""
    uint32_t chip_crc[6];        // game: CRC-32 of the six 8 KiB chips, four PRG then two CHR
    uint8_t operands[2];         // game: the bytes at $B634 and $B63B (the level timer's tick lengths)
    int32_t edition;             // remake: the edition's row, 1-99 (the remake layer's numbering); game: 0
    char title[96];              // display name, printable UTF-8 without control characters
};

enum { RECSTORE_MAX = 32, RECSTORE_FILE_MAX = 16384 };

// The store's file name in the data folder.
extern const char recstore_file_name[];

// Forgets what was read and reads "<dir>/quillport-known.txt" (dir empty: the current folder).
// 0 when the file was read or does not exist yet; -1 when it is damaged, foreign or cannot be
// read: then the store is empty and msg says why (the file stays as it is). A null dir keeps
// the store in memory only (tools and tests): nothing is read or written.
int recstore_open(const char* dir, char* msg, size_t msg_size);
// Records in the order they were put.
int recstore_count();
const recstore_record* recstore_at(int i);
// The record of that kind and SHA-1 text, or null.
const recstore_record* recstore_find(int32_t kind, const char* sha1_hex);
// Adds the record, or replaces the one of the same kind and SHA-1 (a new title), and writes
// the file through a temporary file that replaces it once synced. 0; -1 with msg when the
// record is malformed or the store full (nothing changes), or when the file could not be
// written (the record is kept in memory for this run).
int recstore_put(const recstore_record* r, char* msg, size_t msg_size);
// The file's full path, "" when the store is in memory only.
const char* recstore_path();
// Empties the store in memory and detaches it from its folder (as recstore_open(null)).
void recstore_close();
