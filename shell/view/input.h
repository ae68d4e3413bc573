// Keyboard, game controllers and generic joysticks turned into the game's pad byte.
#pragma once
#include "shell/settings/config.h"   // the pad codes
#include <SDL.h>
#include <cstdint>
#include <cstdio>

enum { INPUT_MAX_PADS = 8, INPUT_MAX_STICKS = 8 };

void input_init();
void input_shutdown();
void input_handle_event(const SDL_Event* e);
// pad_mask of the eight game bindings over every device.
uint8_t input_read(const int32_t* key_bindings, const int32_t* pad_bindings);
// 1 when the key is down or any game controller holds the pad code.
int input_held(int32_t keycode, int32_t pad_code);
// The default pad bindings of the eight game buttons (the other three stay).
void input_default_pads(int32_t* pad_bindings);
int input_controller_count();
const char* input_controller_summary();
const char* input_pad_name(int code);
int input_pad_from_name(const char* name);
// The --list-controllers report.
void input_list_controllers(FILE* out);
