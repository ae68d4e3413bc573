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
