// The widescreen view and the band walk: the level drawn in bands beside the picture.
#pragma once
#include <cstdint>

// Width in NES pixels of the left band the player may walk into (0 off, at most 128);
// written by the front end once per main-loop iteration.
extern int32_t widescreen_walk;

// Exec hook stored in sys.pc_hook (PCs $965C, $A2D7, $ADAB).
void engine_hook(uint16_t pc);
// Patch hook stored in sys.patch_hook.
void bandwalk_patch(uint16_t pc);
// After every successful load: installs or removes the hooks for the loaded dump.
void widescreen_attach();
void bandwalk_attach(int on);
// Fills width x height colour indices (stride width) of the 512-column space at (x0, y0)
// and the PPUMASK byte of each line. Nonzero when the level window was found.
int widescreen_render(uint8_t* pixels, uint8_t* line_masks, int x0, int y0, int width, int height);
// (int)(lines x display_aspect / pixel_aspect + 0.5), clamped to 256..512.
int widescreen_visible_width(int lines, double pixel_aspect, double display_aspect);
