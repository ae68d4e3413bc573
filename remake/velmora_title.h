// The title banner and the intermission screen, drawn by the remake's own routines in
// the screen sandbox. Owner and only writer of the records below: velmora_title.cpp.
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

struct inter_state {
    int32_t key;                 // -1 none
    uint8_t ready;
};
extern inter_state title_inter;
extern int32_t title_vm_state;   // 0 not built, -1 failed, 1 built
extern uint16_t title_vm[1024];
extern uint16_t title_vs_banner[11][22];
extern int32_t title_v_state;
extern uint8_t title_v_lower[4][64];
extern snesppu_state title_inter_ppu;

// Prepares sb_screen for the arcade's screen when its key changed.
void build_intermission();
void build_vm_title();
int nt_has(int row);
int banner_column(int c);
void make_v();
// Draws the intermission screen; 0 when the screen sandbox is not usable.
int draw_intermission(uint32_t* out, int pitch, int x0, int y0, int width, int height);
// The banner overlay into render_level_ppu's BG1 map (the title flag is set).
void banner_overlay();
