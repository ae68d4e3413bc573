// The game recognised by its shape: the loaded dump's program against the routine map the
// native code is written from, and a dump that fits recorded in the record store, so that
// from then on its digests make it a known dump.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct rt_map;

// 1 when the loaded cartridge's 32 KiB program fits the routine map: the translator's walk
// from the map's start points finds exactly the stated routines, their ranges and entries,
// the jump tables' targets and the hook and patch sites. 0 with msg naming the first thing
// that does not fit.
int gamefit_check(char* msg, size_t msg_size);

// The title a fitting dump with these digests and operand bytes takes beside the game
// records already in the store ("VS. Quillrun", or "VS. Quillrun (faster timer)" for the
// other known dump when its ticks are the shorter ones), and in *retitle the index of a
// record that must change its title to the other one (-1 for none).
const char* gamefit_title(const char* sha1_hex, const char* masked_hex, const uint8_t operands[2], int* retitle);

// Records the loaded cartridge, which fits, in the record store (and retitles the other
// known dump when it has the longer ticks), then makes every game record known. 0 with its
// title in title; -1 with msg when the store could not take it (the dump is still known for
// this run when only the file could not be written).
int gamefit_accept(char* title, size_t title_size, char* msg, size_t msg_size);

// Makes the game records of the store known dumps, beside the rows already known: one row
// per record (a known digest takes the record's title) and the chip rows of the MAME sets (the parent set's from "VS. Quillrun", the
// clone's from the other known dump).
void gamefit_load_records();

// A MAME set zip met before the game is known: 1 when four of its 8 KiB chips, in some
// order, make a program that fits the routine map (the last of them holding the map's
// vectors); msg then asks for the iNES dump, since the two character chips cannot be told
// apart. 0 otherwise. At most eight chips are looked at.
int gamefit_mame_set(const uint8_t* zip, size_t size, char* msg, size_t msg_size);

// The program of a MAME set zip assembled by the fit test against map (the program's own
// routine map when null): a chip holding the map's vectors last, three others in front of
// it in the order that fits, taking the zip's own chips before those of parent (the parent
// set's zip beside a clone set's, or null), at least one of them the zip's own. 1 with the
// 32 KiB program in prg and in rest the chips left over (the zip's first; a parent's chip
// the program holds the zip's for is not left over); 0 with why naming what did not fit.
// At most eight different chips are looked at.
int gamefit_set_program(const uint8_t* zip, size_t size, const uint8_t* parent, size_t parent_size, const rt_map* map,
                        std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest, char* why,
                        size_t why_size);

// The same for a zip file: alone, then, unless it is named quilrnar.zip, with quilrnar.zip
// beside it. 1 assembled; 0 not a zip (or unreadable); -1 a zip that is not the game's set,
// with why.
int gamefit_set_program_file(const char* path, const rt_map* map, std::vector<uint8_t>& prg,
                             std::vector<std::vector<uint8_t>>& rest, char* why, size_t why_size);

// gamefit_mame_set for a file, a clone set beside its parent included; 2 (and no message)
// when a recorded dump has the set's two character chips and no record holds the set's
// program: the set's chips are then made the clone set's row, and the file loads as it.
int gamefit_mame_set_file(const char* path, char* msg, size_t msg_size);

// A dump known by the build's own rows is recorded too, so that a later build without it (and
// the MAME sets of its chips) still knows it: 1 when it was recorded now, 0 when it already
// was or does not fit the map, -1 with msg when the store could not take it.
int gamefit_remember(char* msg, size_t msg_size);
