/*
 * Supplies the starting settings and the tables that name and bind the controls. cfg is filled
 * through config_defaults by a static initialiser, so it holds usable values when main begins.
 */
#include "shell/settings/config.h"
#include <cstring>

// Indexed by the BIND_ slots: a new slot needs its entry at the same place here and in both
// default tables, or it is left null here and 0 there.
const char* const binding_names[BIND_COUNT] = {
    "a", "b", "coin", "start", "up", "down", "left", "right", "start_2p", "rewind", "fast_forward",
};

const int32_t default_pad_bindings[BIND_COUNT] = {0, 2, 4, 6, 11, 12, 13, 14, PAD_CODE_NONE, DEFAULT_PAD_REWIND,
                                                  PAD_CODE_RT};

void config_defaults(app_config* c) {
    static const int32_t keys[BIND_COUNT] = {
        DEFAULT_KEY_A, DEFAULT_KEY_B, DEFAULT_KEY_COIN, DEFAULT_KEY_START, DEFAULT_KEY_UP, DEFAULT_KEY_DOWN,
        DEFAULT_KEY_LEFT, DEFAULT_KEY_RIGHT, DEFAULT_KEY_START_2P, DEFAULT_KEY_REWIND, DEFAULT_KEY_FAST_FORWARD,
    };
    // Must come first, as it wipes the bindings too; a field not set below stays 0 or an empty
    // path.
    memset(c, 0, sizeof *c);
    memcpy(c->key_bindings, keys, sizeof keys);
    memcpy(c->pad_bindings, default_pad_bindings, sizeof default_pad_bindings);
    c->window_size = 3;
    c->scaling = 1;
    c->aspect = 1;
    c->filter = 2;
    c->shader_strength = 1;
    c->overscan = 1;
    c->walk_to_edge = 1;
    c->volume = 100;
    c->low_latency = 1;
    c->runahead = 1;
    c->audio_latency = 1;
    c->rewind_enabled = 1;
    c->state_slot = 1;
    c->velmora = 1;
    c->touch_controls = 1;
}

static app_config make_defaults() {
    app_config c;
    config_defaults(&c);
    return c;
}

app_config cfg = make_defaults();
