// What the program takes from the system beyond files: the console, the timer period,
// the renderer choice and the display's vertical blank.
#pragma once

// Attaches to a parent console when the output is not redirected (nothing to do where
// a program started from a terminal already writes to it).
void plat_attach_console();
// The name of the renderer driver to ask SDL for, or nullptr for SDL's default.
const char* plat_render_driver();

// Frame pacing services of the graphics device. The handles are the SDL renderer and
// window, passed untyped so this layer needs no SDL header.
// Sets the device's maximum frame latency to 1; 1 when that was done.
int gpu_sync_init(void* sdl_renderer);
// Finds the output showing the window for vertical-blank waits; 1 when one is held.
// Always 0 on Linux: no such source there, so pacing never locks to the vertical blank.
int gpu_sync_vblank_init(void* sdl_window, int flag);
// Blocks until the next vertical blank of that output; 1 on success.
int gpu_sync_wait_vblank();
// The system timer's 1 ms period around the main loop.
void gpu_sync_timer_begin();
void gpu_sync_timer_end();
// Never reports a present deadline: returns 0, outputs untouched.
int gpu_sync_deadline(double* a, double* b, double* c);
