// Text screens: the arcade's name table in the remake's font and tinted palettes, and
// everything else redrawn as shaded icons. Owner and only writer of text_ppu: velmora_text.cpp.
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

extern snesppu_state text_ppu;

int nt_shown(int n, int row, int column);
// Text screen; 0 when the screen sandbox is not usable.
int draw_text_screen(uint32_t* out, int pitch, int x0, int y0, int width, int height);
uint64_t fnv1a_step(uint64_t h, uint8_t b);
inline constexpr uint64_t fnv_basis = 0xCBF29CE484222325ull;
// Tinted copy of the font's shades 1-3 for an arcade colour (0x00RRGGBB): BGR555 words.
void text_tint(const uint16_t font[3], uint32_t rgb, uint16_t out[3]);
// Shading of one icon pixel: ink mask (256 x 240, 0 transparent) and colours; 0x1000000 clear.
uint32_t icon_shade(const uint8_t* ink, const uint32_t* rgb, int x, int y);
// Palette fitting of unique icon tiles: tiles of 64 colours (0x1000000 clear), palettes of
// up to 15 colours, at most 6. Fills each tile's palette and its 64 palette indices.
struct icon_palettes {
    uint32_t colours[6][15];
    int32_t size[6];
    int32_t count;
};
void icon_fit(const uint32_t (*tiles)[64], int n, icon_palettes* pals, uint8_t* tile_pal, uint8_t (*indices)[64]);
uint8_t tile_ink(uint8_t tile);
// The arcade RGB colours (built once per process for cart.vs_ppu).
const uint32_t* nes_rgb();
