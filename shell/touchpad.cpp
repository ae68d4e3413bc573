// Stand-in until the touch controls are built: the mode can be switched on, but no
// control is drawn or reacts.
#include "shell/touchpad.h"
#include <cstdio>

static int enabled;
static int controls_on = 1;

void touchpad_enable(int flag) { enabled = flag != 0; }
int touchpad_enabled() { return enabled; }
void touchpad_set_controls(int on) { controls_on = on != 0; }
int touchpad_controls() { return controls_on; }
int touchpad_visible() { return 0; }
void touchpad_release_all() {}
uint8_t touchpad_buttons() { return 0; }
int touchpad_handle_event(const SDL_Event*, int, int, int) { return 0; }
void touchpad_draw(SDL_Renderer*, int, int) {}
int touchpad_selftest() {
    fprintf(stderr, "touch-test: not built yet\n");
    return 1;
}
