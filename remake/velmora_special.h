// Objects the remake draws in its own way, from where their arcade sprites stand; the
// collapsing bridge's pieces; the end-of-world figures. Owner: velmora_special.cpp;
// special_by_slot is written by build_sprites (velmora_sprites.cpp) alone.
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

struct special_rec {
    int32_t kind;
    int32_t used;
    int32_t x, y;
    int32_t pal;
    int32_t hflip, vflip;
    int32_t behind;
    int32_t tile_c9;
    int32_t tile_cb;
    int32_t drawn;
};
// One per enemy slot, rebuilt by every build_sprites call.
extern special_rec special_by_slot[6];

int special_kind(const uint8_t* ram_image, int slot, int index, uint8_t tile, int* xo, int* yo);
void draw_special(snesppu_state* p, const uint8_t* ram_image, int slot, special_rec* r);
// The enemy type $2D drawn once per call from the records of its slot and partner.
void draw_kind3(snesppu_state* p, const uint8_t* ram_image);
// The world-8 ending figures' tiles, built once, copied into VRAM byte $F000.
void ending_figure_tiles(snesppu_state* p);
int bridge_gone(int slot, int row, uint8_t metatile);
// The collapsing bridge's falling pieces (level picture and the first band call).
void draw_bridge(snesppu_state* p);
// Frame offset of the end-of-castle sequence's step count n: 6 x the remake's frame byte.
int kind3_sequence_frame(int n);
// Step count of the fall from speed v at height h (see velmora_special.cpp); -1 none.
int kind3_fall_steps(int v, int64_t h, int have_h);
