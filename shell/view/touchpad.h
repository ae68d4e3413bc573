// On-screen touch controls (the --touch mode).
#pragma once
#include <SDL.h>
#include <cstdint>

void touchpad_enable(int flag);
int touchpad_enabled();
void touchpad_set_controls(int on);
int touchpad_controls();
int touchpad_visible();
void touchpad_release_all();
uint8_t touchpad_buttons();
// What a touch did: TOUCH_MENU (MENU tapped), TOUCH_CONTROLS_TOGGLED (the corner button), or 0.
enum { TOUCH_NOTHING, TOUCH_MENU, TOUCH_CONTROLS_TOGGLED };
int touchpad_handle_event(const SDL_Event* e, int width, int height, int playing);
void touchpad_draw(SDL_Renderer* r, int width, int height);
int touchpad_selftest();
