// The remake frame: the screen decision, the level picture with its bands, HDMA, and the
// metatile helpers the other pictures share. Owner: velmora_render.cpp, the only writer of
// the records below but for the title banner (velmora_title.cpp), which draws its overlay
// into render_level_ppu's BG1 map.
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

struct snes_sandbox;

extern snesppu_state render_level_ppu;
// The level picture with the level window [lo, hi) in screen x.
int draw_level(uint32_t* out, int pitch, int x0, int y0, int width, int height, int32_t lo, int32_t hi);
// 65816 steps that one picture may spend on the end figure's catch-up; the rest is
// carried to the next picture. <= 0: no limit.
extern int64_t render_build_budget;
// snes_steps_run when the level picture under way began, -1 outside one: work in the
// picture's sprite building shares its render_build_budget with what came before it (a rebuild
// of the level or of the previous page in the same picture).
extern int64_t render_picture_steps_at;
// What is left of render_build_budget in the picture under way (INT64_MAX without a limit).
int64_t picture_allowance();

// One HDMA step of every enabled channel (working copy of the channel registers and enable
// byte) into p through the scroll latch pair.
struct hdma_run {
    uint8_t regs[8][16];
    uint8_t enable;
    uint8_t transfer[8];
};
void hdma_start(snes_sandbox* s, hdma_run* h);
void hdma_line(snes_sandbox* s, hdma_run* h, snesppu_state* p, uint8_t latch[2]);

int nt_shows(int slot, int row, uint8_t metatile);
// The eight map bytes of a remake metatile (TL, BL, TR, BR words), water adjusted.
void metatile_words(int m, int water, uint16_t out[4]);
// Writes metatile m at BG1 slot s, metatile row r (-2..13) of the sandbox's VRAM.
void put_metatile(snes_sandbox* s, int slot, int row, const uint16_t words[4]);
// Text tile of the arcade font.
int text_tile(uint8_t t);
