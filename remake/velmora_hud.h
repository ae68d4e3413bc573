// The status bar, the back layers and the animated tiles written into a sandbox's video
// memory every picture, and the small tile functions the pictures share.
// Owner: velmora_hud.cpp (no state between calls).
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

struct snes_sandbox;

void write_hud_to(snes_sandbox* s);
void write_bg3_plain(int wave);
void write_bg2_rows(int scroll, int x0, int width, int first_row, int end_row, int base);
void write_bg3_metatiles(int x0, int width);
void animate_tiles_in(snes_sandbox* s, uint8_t tick);
void nes_bg_row(uint8_t tile, int row, uint8_t out[8]);
int bg1_px(const snesppu_state* p, uint16_t w, int x, int y);
void put_tile4(snesppu_state* p, int n, const uint8_t px[64]);
int free_tiles(snesppu_state* p, int count, uint16_t* out);
// Map word address of (row, column) in a 64 x 32 map at word base.
inline uint16_t map_pos(uint16_t base, int row, int column) {
    return (uint16_t)((base + (row + (column & 32)) * 32 + (column & 31)) & 0x7FFF);
}
inline void vram_put(snesppu_state* p, uint16_t word, uint16_t v) {
    word &= 0x7FFF;
    p->vram[2 * word] = (uint8_t)v;
    p->vram[2 * word + 1] = (uint8_t)(v >> 8);
}
inline uint16_t vram_get(const snesppu_state* p, uint16_t word) {
    word &= 0x7FFF;
    return (uint16_t)(p->vram[2 * word] | p->vram[2 * word + 1] << 8);
}
// Remake tile word for an arcade HUD tile.
uint16_t hud_word(uint8_t tile);
