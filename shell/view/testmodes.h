// The command-line test modes; each ends the process with its own result.
#pragma once
#include "shell/view/cmdline.h"
#include <cstddef>
#include <cstdint>

// Runs the first test mode the command line asks for, after the full start-up (window,
// renderer, settings, dump loaded; no audio device, no pacing). Returns 1 with its exit
// code in *code when one ran, 0 when none was asked for. The caller then destroys the
// font, renderer and window and quits SDL.
int run_test_modes(const cmdline* opt, int* code);
// 1 when the command line asks for a test mode (which needs no window anyone sees).
int test_mode_asked(const cmdline* opt);
uint64_t machine_hash(uint8_t* buf, size_t size);
