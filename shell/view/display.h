// The one window and its renderer, for the whole run.
#pragma once
#include <SDL.h>

extern SDL_Window* window;
extern SDL_Renderer* renderer;

// Creates the centred window of that size (flags beside resizable and high-DPI), its icon
// and its renderer. 1, or 0 after SDL's error went to the standard error and a message
// box (nothing is left open then).
int display_open(int w, int h, Uint32 flags);
// Destroys the renderer and the window.
void display_close();
// "VS. Quillrun (native port)" with " [interpreter]" while a dump runs interpreted.
void update_window_title();
