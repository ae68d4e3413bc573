// Loading a dump into the cartridge: an iNES / NES 2.0 file, a zip holding one, or the
// arcade set's zip, checked whole before it replaces the loaded cartridge.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads an iNES / NES 2.0 file, a zip holding one, or the arcade set zip. 0, or -1 with a
// diagnostic on stderr; on -1 the loaded cartridge is unchanged.
int cart_load(const char* path);
// As cart_load, for a caller that goes on to try a zip with no dump and no known set as a
// MAME set by what its chips hold: that zip fails without the line on stderr, which would
// call the set none before the caller knows what it is (cart_load_error() still says why).
int cart_load_before_set(const char* path);
// The part of cart_load after the file is read (and unzipped): image is an iNES image,
// recorded as loaded from path. 0 or -1 as cart_load.
int cart_load_image(const char* path, const uint8_t* image, size_t size);
// Why the last cart_load or cart_load_image failed: a short phrase ("file too small"),
// naming the path where the file itself could not be read. Empty after a success.
const char* cart_load_error();
// Finds the game in a zip already in memory: 0 with a new iNES image (the caller frees it),
// or the picker's negative result.
int unzip_dump(const char* path, const uint8_t* zip, size_t size, uint8_t** out_image, size_t* out_size);
// The zip picker's judge of iNES members: 2 a known dump, 1 a complete image, 0 otherwise.
int judge_nes(const char* name, const uint8_t* data, size_t size, void* user);
// The loaded cartridge becomes the arcade board (board 99, VS. System, VS. PPU type 5, no
// battery), as a known dump does whatever its header says: for a dump the program accepts
// by its contents before any digest names it.
void cart_force_arcade_board();
// Title of the known dump that is loaded, or null.
const char* cart_known_name();
// Loads the file (cart_load) and powers the machine up on it: 0, or -1 with native
// routines off (whatever the loader left is not the dump they were checked against).
int nes_load(const char* path);
