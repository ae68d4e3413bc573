// The widescreen test program (wide.s) on the machine: loading it as a known arcade dump,
// running frames on the interpreter or natively, and its cells.
#pragma once
#include <cstdint>

// Program addresses and cells of wide.s beyond the game's own names.
enum : uint16_t { WIDE_PREV_COL = 0x07E0 };
// The program's level: pages of 16 columns, 20 columns built ahead of the screen's left edge.
enum { WIDE_AHEAD = 320 };

// Loads the program (known by its digest, as the arcade dumps are) with DIP switches 1-2
// giving the start page, on the interpreter or natively; attaches the widescreen view.
// 0 or -1.
int wide_load(int start_page, int native);
// Runs frames with the pad held.
void wide_run(int frames, uint8_t pad);
// Runs frames until the area is built and the game plays (game_mode 2). 0 or -1.
int wide_until_play(int max_frames);
// The level x of the screen's left edge and of the player.
int wide_screen_left();
int wide_player_x();
// The same ROM without being known: loads it with the identity row removed.
int wide_load_unknown();
// Forgets the hooks, native mode and everything the view kept, for the next test.
void wide_reset();
