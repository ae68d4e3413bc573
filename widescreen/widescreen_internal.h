// What the widescreen view's units share, and what its tests look at.
#pragma once
#include <cstdint>
#include "core/cpu.h"

// One copy of the machine taken at a hook address: a replay starts from it.
struct engine_snapshot {
    int64_t frame;               // ppu.frame when taken
    int32_t gen;                 // unique per copy taken since start-up (from 1)
    uint8_t valid;
    cpu_state cpu;               // PC holds the hook's address
    uint8_t ram[2048];
    uint8_t wram[2048];          // the first 2 KiB of work RAM
};
static_assert(sizeof(engine_snapshot) == 4160, "engine_snapshot layout");

// The page before the area's first page, rebuilt by the game's own set-up and parser.
struct fill_record {
    int32_t gen;                 // gen of the area copy it was built from
    int32_t left;                // level x of the area's first page; 0 at page 0; -1 none
    int32_t valid;               // the page is complete
    uint8_t id[5];               // world, level, area, kind, sub id after the set-up
    uint8_t nt[4096];            // name tables in the layout of ppu.nt_ram
    uint8_t blocks[416];         // metatile_map as the rebuild left it
    int32_t collision_gen;       // gen of the fill whose right half went into the game
};

// The copy belonging to the picture in the PPU's frame buffer (strict: only the previous
// frame's), or null.
const engine_snapshot* shown_copy(int strict);
// The copy taken at the last area start ($965C).
const engine_snapshot* widescreen_area_copy();
// 1 after the area parser's column went back by 63 columns since the area started.
int widescreen_looped();
const fill_record* widescreen_fill_state();

// The sprite buffer the game's code from $ADAB to $AE14 makes for the shown copy with the
// screen's edges moved by offset pixels. 1, or 0 (out unchanged) when there is none.
int engine_oam(int offset, uint8_t* out, int strict);
// Rebuilds the fill from the area copy at once, without the frame's allowance.
void make_fill();
// 1 while a rebuild started by the fill's users is under way (spread over frames).
int fill_rebuilding();
// Instructions the rebuilds started by the fill's users have run since start-up.
extern int64_t fill_steps_run;
// The VRAM records at $0341 of a RAM image into the fill's name tables.
void fill_apply_column_list(const uint8_t* ram_image);
// 1 when the rebuilt page belongs to what is on the screen (id: five bytes, or null for RAM).
int fill_shown(int window, int32_t screen_left, const uint8_t* id);

// One background pixel of a name-table image at screen x of a line with its scroll.
uint8_t nt_pixel(const uint8_t* image, int line, int x, int scroll_x, int scroll_y, int* opaque);

// The view as at start-up: no copies, no castle loop seen, no rebuilt page, no replayed
// sprites, no first hook (the generation counter goes on). For tests that run one after
// another in one process.
void widescreen_forget();

// The 34 band-walk addresses, then 0.
const uint16_t* bandwalk_sites();
