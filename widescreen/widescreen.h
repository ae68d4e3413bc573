// The widescreen view and the band walk: in the wide aspect ratios the level is drawn in
// bands beside the 256-pixel picture, from the PPU's name tables, from replays of the game's
// own level and sprite code in the sandbox, and the player may walk into the left band.
//
// Screen x: 0-255 the PPU's picture, negative the left band, 256 and up the right band.
// The 512-column output space shows screen x k - 128 in column k.
#pragma once
#include <cstdint>

// Width in NES pixels of the left band the player may walk into (0 off, at most 128);
// written by the front end once per main-loop iteration.
extern int32_t widescreen_walk;
// 1: the rebuilt page before the area's first page may be used (never changed).
extern uint8_t widescreen_fill;
// Instructions a frame may spend on rebuilding the page before the area; the rest of the
// rebuild is carried to the next frames, and until it is complete the bands go without
// the page. <= 0: no limit.
extern int64_t widescreen_fill_budget;
// 1: band sprites are drawn and handed out (never changed).
extern uint8_t widescreen_sprites;

// Exec hook stored in sys.pc_hook (PCs $ADAB, $965C, $A2D7): hands the PC to the first hook
// (the remake presentation's, registered by the shell), then keeps its copies of the
// machine. Changes nothing of the machine.
void engine_hook(uint16_t pc);
// The hook engine_hook calls first with every address; null for none. The one it replaces.
typedef void (*widescreen_hook_fn)(uint16_t pc);
widescreen_hook_fn widescreen_set_first_hook(widescreen_hook_fn hook);
// Patch hook stored in sys.patch_hook, before the instruction at each band-walk address.
void bandwalk_patch(uint16_t pc);
// After every successful load: installs the hooks for a known arcade dump, else removes them.
void widescreen_attach();
// Sets or clears the band-walk addresses in sys_patch_map and the patch hook.
void bandwalk_attach(int on);

// Fills width x height colour indices (row stride width) of the 512-column space from
// column x0 and line y0, and the PPUMASK byte of each row. 1 when the level window was
// found (the bands show the level), 0 when the bands hold only the fill colour.
int widescreen_render(uint8_t* pixels, uint8_t* line_masks, int x0, int y0, int width, int height);
// (int)(lines x display_aspect / pixel_aspect + 0.5), clamped to 256..512.
int widescreen_visible_width(int lines, double pixel_aspect, double display_aspect);

// The level window [lo, hi) in screen x: 1 when the picture is a scrolling level whose name
// tables can be trusted, else 0 with lo and hi unchanged. The first form takes the castle
// loop into account as the widescreen view saw it, the second takes the caller's flag.
int widescreen_level_window(int32_t* lo, int32_t* hi);
int widescreen_level_window_loop(int32_t* lo, int32_t* hi, int loop);
// How many pixels left of the screen edge the level may be entered (0 none).
int widescreen_level_left();

// The game's RAM as it stood when the sprites now in the PPU were placed (read only), or
// null. *current: 1 when that copy was taken in this frame, 0 when in the frame before.
const uint8_t* widescreen_shown_ram(int32_t* current);
// The sprite buffer the game's code produces with the screen moved 112 pixels left (right
// 0) or right; *offset receives the offset. 1, or 0 when there is none.
int widescreen_band_oam(int right, uint8_t* oam, int32_t* offset);
// The rebuilt previous page for the area with these five id bytes (world, level, area,
// kind, sub id): 1 with its left edge in level x and its generation, else 0.
int widescreen_fill_page(const uint8_t id[5], int32_t* left, int32_t* gen);
// Gives the game collision in the right half of the page before `page` from the rebuilt
// page. 1 when it did.
int widescreen_fill_collision(int page);

// Self-checks (nothing in the shell calls them): the offset-0 replay of the previous frame
// against the PPU's OAM (1 equal, 0 not, -1 no replay); the name-table decoder against the
// picture (0 with the counts, -1 without a level window).
int widescreen_sprite_check();
int widescreen_check(int32_t* mismatches, int32_t* total);
