// The settings record: what the player chose, read by the play layer and the view alike.
// The view owns it: it reads the settings file "quillport.ini" into it and writes every
// change (shell/view/config_file.h); the play layer only reads it and tells the view of a
// choice through its listener (shell/play/notify.h).
#pragma once
#include <cstdint>

// Binding slots, in the order of the settings file and of pad_mask for the first eight.
enum {
    BIND_A, BIND_B, BIND_COIN, BIND_START, BIND_UP, BIND_DOWN, BIND_LEFT, BIND_RIGHT,
    BIND_START_2P, BIND_REWIND, BIND_FAST_FORWARD, BIND_COUNT
};

// Pad codes: 0-20 the game controller's buttons in SDL's order, then the two triggers.
enum { PAD_CODE_NONE = -1, PAD_CODE_LT = 100, PAD_CODE_RT = 101 };

// The default keys as SDL key codes, which need none of SDL's headers: a key that types a
// character has that character's code, any other key its scancode with bit 30 set. The
// view checks each against SDL's own name for it.
enum : int32_t {
    KEYCODE_FROM_SCANCODE = 1 << 30,
    DEFAULT_KEY_A = 'x', DEFAULT_KEY_B = 'z', DEFAULT_KEY_COIN = KEYCODE_FROM_SCANCODE | 229,   // right shift
    DEFAULT_KEY_START = '\r', DEFAULT_KEY_UP = KEYCODE_FROM_SCANCODE | 82, DEFAULT_KEY_DOWN = KEYCODE_FROM_SCANCODE | 81,
    DEFAULT_KEY_LEFT = KEYCODE_FROM_SCANCODE | 80, DEFAULT_KEY_RIGHT = KEYCODE_FROM_SCANCODE | 79,
    DEFAULT_KEY_START_2P = '2', DEFAULT_KEY_REWIND = '\b', DEFAULT_KEY_FAST_FORWARD = '\t',
};
// The default pad buttons: A, X, Back, Start and the d-pad for the game's eight, RB to
// rewind, the right trigger to run fast.
enum { DEFAULT_PAD_REWIND = 10 };
extern const int32_t default_pad_bindings[BIND_COUNT];

struct app_config {
    int32_t key_bindings[BIND_COUNT];   // SDL keycodes
    int32_t pad_bindings[BIND_COUNT];   // pad codes: 0-20 buttons, 100/101 triggers, -1 none
    int32_t window_size;                // 1-6
    int32_t display_mode;               // 0 windowed, 1 fullscreen, 2 exclusive
    int32_t res_index;                  // index into the resolution list (not stored)
    int32_t res_w, res_h;               // 0 x 0 automatic
    int32_t scaling;                    // 0 integer, 1 fit, 2 stretch
    int32_t aspect;                     // 0 square, 1 4:3, 2 16:9, 3 16:10
    int32_t colors;                     // 0 arcade RGB, 1 NES composite
    int32_t filter;                     // 0 nearest, 1 linear, 2 sharp
    int32_t shader;                     // 0 off, 1 scanlines, 2 CRT, 3 CRT curved, 4 glow
    int32_t shader_strength;            // 0 light, 1 medium, 2 strong
    int32_t overscan;
    int32_t no_sprite_limit;
    int32_t walk_to_edge;
    int32_t volume;                     // 0-100
    int32_t low_latency;
    int32_t runahead;                   // 0-3
    int32_t audio_latency;              // 0-2
    int32_t rewind_enabled;
    int32_t state_slot;                 // 1-9
    int32_t coinage;                    // 0-7
    int32_t lives;
    int32_t extra_life;                 // 0-3
    int32_t fast_timer;
    int32_t continue_lives;
    int32_t velmora;
    int32_t music;                      // 0-2
    int32_t touch_controls;
    char rom[4096];                     // any path the system takes
    char velmora_rom[4096];
};

extern app_config cfg;
extern const char* const binding_names[BIND_COUNT];

// The record's defaults (the initial value of cfg).
void config_defaults(app_config* c);
