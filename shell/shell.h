// The program's shared state: folders, window, renderer and the run state.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <cstdio>

extern SDL_Texture* bg_tex;
extern int bg_w, bg_h;
extern FILE* stats_file;
extern int running;                     // cleared to end the main loop
extern int restart_after_quit;
extern int state;                       // 0 menu, 1 game
extern int handheld, deck_mode;         // always 0 in this build (the trigger test aside)
extern int trigger_test_flag;

extern char osd_text[200];
extern uint64_t osd_until;              // SDL_GetTicks64 milliseconds
// Sets the on-screen message for 2.2 s and prints it.
void osd(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
