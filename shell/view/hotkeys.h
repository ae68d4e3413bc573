// The fixed keys of the game state and what each does. The main loop dispatches them from
// this one table, and a binding may take none of them: a game button bound to P would
// pause the game at every press.
#pragma once
#include <SDL.h>
#include <cstddef>

struct app_config;

enum hotkey {
    HOTKEY_NONE = -1,
    HOTKEY_MENU, HOTKEY_PAUSE, HOTKEY_RESET, HOTKEY_OVERSCAN, HOTKEY_SAVE_STATE, HOTKEY_SLOT_DOWN,
    HOTKEY_SLOT_UP, HOTKEY_LOAD_STATE, HOTKEY_FULLSCREEN, HOTKEY_SCREENSHOT,
};

// The hotkey of a key pressed with these modifiers (KMOD_ bits), or HOTKEY_NONE.
int hotkey_of_key(SDL_Keycode key, Uint16 mod);
// The hotkey of a controller button in the game state (Guide and LB open the menu), or
// HOTKEY_NONE. Takes pad codes (PAD_CODE_LT and PAD_CODE_RT are no buttons).
int hotkey_of_pad(int pad_code);
// What a hotkey does, for the player: "save state", "menu".
const char* hotkey_what(int hotkey);
// Bindings of the settings that hold a fixed key or pad button go back to their defaults.
// Each one writes a line into `note` (lines joined by a space, cut to `size`) and to the
// standard error. Returns how many bindings fell back.
int hotkeys_fall_back(app_config* c, char* note, size_t size);
