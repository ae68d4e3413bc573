// The fixed keys of the game state, and the bindings that may not take them.
#include "shell/view/hotkeys.h"
#include "shell/settings/config.h"
#include "shell/view/input.h"
#include <cstdio>
#include <cstring>

// Looks keys and pad buttons up among the fixed hotkeys and takes those out of the player's
// bindings. hotkey_of_key scans the keys table, hotkey_of_pad tests two buttons, and
// hotkeys_fall_back runs both over each binding, putting a clashing one back to its
// config_defaults value and reporting it through add_line. The texts in what are indexed by the
// hotkey enum, so both must keep the same order.
struct fixed_key {
    SDL_Keycode key;
    Uint16 with;                 // a modifier that must be held (KMOD_ bits), or 0
    int hotkey;
};

// In the order the main loop has always tried them.
static const fixed_key keys[] = {
    {SDLK_ESCAPE, 0, HOTKEY_MENU},       {SDLK_AC_BACK, 0, HOTKEY_MENU},       {SDLK_p, 0, HOTKEY_PAUSE},
    {SDLK_r, KMOD_CTRL, HOTKEY_RESET},   {SDLK_F2, 0, HOTKEY_OVERSCAN},        {SDLK_F5, 0, HOTKEY_SAVE_STATE},
    {SDLK_F6, 0, HOTKEY_SLOT_DOWN},      {SDLK_F7, 0, HOTKEY_SLOT_UP},         {SDLK_F8, 0, HOTKEY_LOAD_STATE},
    {SDLK_F11, 0, HOTKEY_FULLSCREEN},    {SDLK_RETURN, KMOD_ALT, HOTKEY_FULLSCREEN},
    {SDLK_KP_ENTER, KMOD_ALT, HOTKEY_FULLSCREEN}, {SDLK_F12, 0, HOTKEY_SCREENSHOT},
};

static const char* const what[] = {
    "the menu", "pause", "reset", "the overscan crop", "save state", "the previous save slot", "the next save slot",
    "load state", "fullscreen", "screenshot",
};

int hotkey_of_key(SDL_Keycode key, Uint16 mod) {
    // The first matching entry wins. A modifier entry needs just one bit of its mask, so either
    // Ctrl key works with R; an entry with 0 ignores the modifiers, so Ctrl+P still pauses.
    for (const fixed_key& k : keys)
        if (k.key == key && (!k.with || (mod & k.with))) return k.hotkey;
    return HOTKEY_NONE;
}

int hotkey_of_pad(int pad_code) {
    return pad_code == SDL_CONTROLLER_BUTTON_GUIDE || pad_code == SDL_CONTROLLER_BUTTON_LEFTSHOULDER ? HOTKEY_MENU
                                                                                                      : HOTKEY_NONE;
}

const char* hotkey_what(int hotkey) {
    return hotkey >= 0 && hotkey < (int)(sizeof what / sizeof what[0]) ? what[hotkey] : "";
}

static void add_line(char* note, size_t size, const char* line) {
    size_t n = strlen(note);
    // Appends after what note already holds, so it must come in terminated. A full note takes no
    // more, but standard error still gets the line.
    if (n + 1 < size) snprintf(note + n, size - n, "%s%s", n ? " " : "", line);
    fprintf(stderr, "settings: %s\n", line);
}

int hotkeys_fall_back(app_config* c, char* note, size_t size) {
    app_config d;
    config_defaults(&d);
    int fell = 0;
    char line[300];
    for (int i = 0; i < BIND_COUNT; i++) {
        // With no modifiers given, Ctrl+R and Alt+Return do not match, so plain R and Return stay
        // free for bindings.
        int hk = hotkey_of_key(c->key_bindings[i], 0);
        if (hk != HOTKEY_NONE) {
            char fixed[64];
            // Copied because SDL_GetKeyName's text is only valid until its next call, which
            // follows below for the default key.
            snprintf(fixed, sizeof fixed, "%s", SDL_GetKeyName(c->key_bindings[i]));
            c->key_bindings[i] = d.key_bindings[i];
            snprintf(line, sizeof line, "%s=%s is the fixed key for %s: %s is %s again (choose another key on the "
                     "Controls tab).", binding_names[i], fixed, hotkey_what(hk), binding_names[i],
                     SDL_GetKeyName(c->key_bindings[i]));
            add_line(note, size, line);
            fell++;
        }
        hk = hotkey_of_pad(c->pad_bindings[i]);
        if (hk != HOTKEY_NONE) {
            const char* fixed = input_pad_name(c->pad_bindings[i]);
            c->pad_bindings[i] = d.pad_bindings[i];
            snprintf(line, sizeof line, "pad_%s=%s is the fixed pad button for %s: pad_%s is %s again (choose "
                     "another button on the Controls tab).", binding_names[i], fixed, hotkey_what(hk),
                     binding_names[i], input_pad_name(c->pad_bindings[i]));
            add_line(note, size, line);
            fell++;
        }
    }
    return fell;
}
