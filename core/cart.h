// The loaded cartridge: images, flags and identity.
#pragma once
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

FILE* nes_fopen(const char* path, const char* mode);
int cart_load(const char* path);
const char* cart_known_name();
int cart_battery_size();
int cart_load_battery(const char* path);
int cart_save_battery(const char* path);
