// POSIX system layer: a terminal is already the console and the scheduler's timer is fine
// grained. There is no vertical-blank source: SDL's renderer offers no wait for one and
// this layer uses none of the display system's own (DRM, GLX). So no output is ever found,
// the phase-lock pacing is never chosen, and low latency on Linux is a vsynced present.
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
