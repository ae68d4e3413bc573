// The player's dump of the game, taken in: a dump whose program holds the game's facts
// (dumps/gamefacts.h) is the game and is recorded in the record store, so that from then on
// its digests make it a known dump; the exact fit of the routine map to it (the walk and
// cross-check of dumps/routine_map.h) is reported, and decides only whether native code may
// be built from it. A MAME set the identity rows do not know yet is put together here from
// the same facts: the program's chips by the facts of their slots, the two character chips
// by the lists and the best score the second bank must hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The exact fit of the routine map to the loaded cartridge's program: 1 when the walk
// finds exactly the stated routines, ranges, entries, tables and sites; 0 with msg naming
// the first difference (or the size that is wrong). The whole cross-check goes to report
// and its number of differences to *warnings when they are given.
int gamefit_check(char* msg, size_t msg_size, std::string* report = nullptr, int* warnings = nullptr);

// The title a dump of the game with these digests and operand bytes takes beside the game
// records already in the store ("VS. Quillrun", or "VS. Quillrun (faster timer)" for the
// other known dump when its ticks are the shorter ones), and in *retitle the index of a
// record that must change its title to the other one (-1 for none).
const char* gamefit_title(const char* sha1_hex, const char* masked_hex, const uint8_t operands[2], int* retitle);

// Records the loaded cartridge, which is the game, in the record store (and retitles the
// other known dump when it has the longer ticks), and makes it and every game record known
// with their sets' chip rows. 0 with its title in title; -1 with msg when the store could
// not take it: the dump is still known, with its chip rows, for this run.
int gamefit_accept(char* title, size_t title_size, char* msg, size_t msg_size);

// Makes the game records of the store known dumps, beside the rows already known: one row
// per record (a known digest takes the record's title) and one chip row of a MAME set per
// record (the parent set's for "VS. Quillrun", the clone's for the faster timer), so each
// recorded dump keeps its own sets.
void gamefit_load_records();

// The program of a MAME set zip: for each 8 KiB slot of $8000-$FFFF the chip that holds the
// slot's facts, the zip's own chips before those of parent (the parent set's zip beside a
// clone set's, or null), at least one of them the zip's own; where the zip holds two chips
// for a slot that differ only at the tick lengths (a merged set), clone (1) takes the one
// with the shorter ticks, the parent set (0) the other. 1 with the 32 KiB program in prg and
// in rest the chips left over (the zip's first; a parent's chip the program holds the
// zip's for is not left over); 0 with why. Bounded: at most eight chips, sixteen unpacks.
int gamefit_set_program(const uint8_t* zip, size_t size, const uint8_t* parent, size_t parent_size, int clone,
                        std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest, char* why,
                        size_t why_size);

// The unpacks the last gamefit_set_program tried (for the tests of its bound).
int gamefit_set_unpacks();

// The order of a set's two character chips (rest[0], rest[1]): 0 as the zip holds them, 1
// swapped, when exactly one order leaves the second bank with the game's lists and best
// score; -1 when both or neither do (why says which).
int gamefit_set_chr_order(const std::vector<uint8_t>& prg, const std::vector<std::vector<uint8_t>>& rest, char* why,
                          size_t why_size);

// gamefit_set_program for a zip file: alone, then, unless it is named quilrnar.zip, with
// quilrnar.zip beside it; the clone when the name begins with "quilrnara". 1 assembled; 0
// not a zip (or unreadable); -1 a zip that is not the game's set, with why.
int gamefit_set_program_file(const char* path, std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest,
                             char* why, size_t why_size);

// A MAME set zip no chip row knows yet: 2 with the set's iNES image (board 99, as the set
// assembly lays it out) when its character chips' order is told, by their contents or by
// a recorded dump with the same two chips; 1 with msg asking for the .nes dump when it is
// the game's set but the order cannot be told; 0 when it is not the game's set.
int gamefit_mame_set_file(const char* path, std::vector<uint8_t>& image, char* msg, size_t msg_size);

// A dump known by the build's own rows is recorded too, so that a later build without it (and
// the MAME sets of its chips) still knows it: 1 when it was recorded now, 0 when it already
// was or is not the game, -1 with msg when the store could not take it.
int gamefit_remember(char* msg, size_t msg_size);
