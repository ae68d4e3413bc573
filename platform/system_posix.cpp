// POSIX system layer: a terminal is already the console, the scheduler's timer is fine
// grained, and there is no DXGI output to wait on, so pacing falls back to a vsynced
// present or its own timer.
#ifndef _WIN32
#include "platform/system.h"

void plat_attach_console() {}
const char* plat_render_driver() { return nullptr; }

int gpu_sync_init(void*) { return 0; }
int gpu_sync_vblank_init(void*, int) { return 0; }
int gpu_sync_wait_vblank() { return 0; }
void gpu_sync_timer_begin() {}
void gpu_sync_timer_end() {}
int gpu_sync_deadline(double*, double*, double*) { return 0; }
#endif
