// The loaded cartridge: images, flags and identity, as the dump's loader fills them in.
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
// Bytes of battery-backed work RAM: 1024 on MMC6, else 8192.
int cart_battery_size();
// Reads the battery file into work RAM: 0 when it held the whole size, else -1.
int cart_load_battery(const char* path);
// Writes battery RAM through the player's-file writer (plat_write_file_atomic): 0 (also
// without a battery, writing nothing) or -1, the old file kept.
int cart_save_battery(const char* path);
