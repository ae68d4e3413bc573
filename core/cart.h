// The loaded cartridge: images, flags and identity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cart_state {
    uint8_t* prg;
    uint32_t prg_size;
    uint8_t* chr;
    uint32_t chr_size;           // 0: the board has CHR RAM
    uint8_t chr_ram[8192];
    uint8_t wram[8192];
    int32_t mapper;
    int32_t submapper;
    uint8_t nes2;
    uint8_t battery;
    uint8_t mmc6;
    uint8_t vs;
    int32_t vs_ppu;              // -1 when not a VS. board
    uint8_t four_screen;
    int32_t vertical;
    uint8_t sha1[20];
    char sha1_hex[41];
    uint8_t md5[16];
    char md5_hex[33];
    uint32_t crc32;
    char path[1024];
};

extern cart_state cart;

// Opens a file by UTF-8 path and mode; null when either is not valid UTF-8 or is too long
// (4,096 UTF-16 units for the path, 16 for the mode, terminator included) or the open fails.
FILE* nes_fopen(const char* path, const char* mode);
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
// Bytes of battery-backed work RAM: 1024 on MMC6, else 8192.
int cart_battery_size();
// Reads the battery file into work RAM: 0 when it held the whole size, else -1.
int cart_load_battery(const char* path);
// Writes battery RAM through the player's-file writer (plat_write_file_atomic): 0 (also
// without a battery, writing nothing) or -1, the old file kept.
int cart_save_battery(const char* path);
