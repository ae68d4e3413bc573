// The settings record and the settings file "quillport.ini".
#pragma once
#include <cstdint>

// Binding slots, in the order of the settings file and of pad_mask for the first eight.
enum {
    BIND_A, BIND_B, BIND_COIN, BIND_START, BIND_UP, BIND_DOWN, BIND_LEFT, BIND_RIGHT,
    BIND_START_2P, BIND_REWIND, BIND_FAST_FORWARD, BIND_COUNT
};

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
extern int window_size_idx;             // window_size - 1, the menu's row index
extern const char* const binding_names[BIND_COUNT];

// What the last load put back to its defaults because it held a fixed key or pad button
// (the lines it also printed), until a binding is changed; empty when nothing.
extern char config_binding_note[1024];

// The record's defaults (the initial value of cfg).
void config_defaults(app_config* c);
// Reads the settings file at ini_path into cfg; a missing file leaves cfg as it is. A
// binding that holds a fixed key or pad button falls back to its default, and says so.
void load_config();
void load_config_from(const char* path);
// Writes the whole record to ini_path through a temporary file. 0, or -1 when it could
// not be written (the old file is then left as it was).
int write_config();
int write_config_to(const char* path);
// Skips leading and cuts trailing white space in place; returns the first non-blank.
char* trim(char* s);
