// The 16-bit console's PPU as a line renderer: a snapshot of video memory, colours,
// registers and a decoded sprite list, turned into 32-bit pixels one line at a time.
// Background modes 0 and 1 (8x8 tiles), sprites of every size class, both windows,
// main and sub screens, colour math, clip to black, brightness and force blank.
#pragma once
#include <cstdint>

struct snesppu_sprite {
    int16_t x;       // -256..255 from OAM; a caller may place its own sprites anywhere
    int16_t y;       // top line; OAM 240-255 stored as -16..-1
    uint16_t tile;   // 9-bit character number
    uint8_t attr;    // bit 0 second table, 1-3 palette, 4-5 priority, 6 h-flip, 7 v-flip
    uint8_t large;
};

struct snesppu_state {
    uint8_t vram[65536];     // word w at bytes 2w (low) and 2w + 1
    uint16_t cgram[256];     // BGR555
    uint8_t inidisp;         // $2100
    uint8_t obsel;           // $2101
    uint8_t bgmode;          // $2105
    uint8_t mosaic;          // $2106, not drawn
    uint8_t bgsc[4];         // $2107-$210A
    uint8_t bg12nba;         // $210B
    uint8_t bg34nba;         // $210C
    uint16_t hofs[4];
    uint16_t vofs[4];
    uint8_t w12sel, w34sel, wobjsel;  // $2123-$2125
    uint8_t wh[4];           // $2126-$2129
    uint8_t wbglog, wobjlog; // $212A-$212B
    uint8_t tm, ts;          // $212C-$212D
    uint8_t tmw, tsw;        // $212E-$212F
    uint8_t cgwsel;          // $2130
    uint8_t cgadsub;         // $2131
    uint8_t setini;          // $2133, not drawn
    uint8_t coldata[3];      // fixed colour red, green, blue
    snesppu_sprite sprites[192];  // 128 from OAM, room for a caller's own behind them
    int32_t sprite_count;
    uint16_t obj_base;       // word address
    uint16_t obj_gap;        // word offset of the second sprite table
};

enum { SNESPPU_MAX_WIDTH = 1024 };

// Sprite sizes by OBSEL bits 5-7: small width, height, large width, height.
extern const uint8_t obj_sizes[8][4];

void snesppu_obsel(snesppu_state *p);
// Decodes a 544-byte OAM image into sprites 0-127 and sets sprite_count to 128.
void snesppu_load_oam(snesppu_state *p, const uint8_t *oam);
void snesppu_sprite_size(const snesppu_state *p, int large, int *w, int *h);
// Renders x = start_x .. start_x + width - 1 of one line into out[0 .. width - 1]
// as 0xFFRRGGBB; width is clamped to 1024, and 0 or less writes nothing.
void snesppu_line(const snesppu_state *p, unsigned line, int start_x, int width, uint32_t *out);
