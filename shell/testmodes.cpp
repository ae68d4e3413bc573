// Stand-in until the test modes are built: a mode that is asked for reports so and fails.
#include "shell/testmodes.h"
#include <cstdio>

static int not_built(const char* name) {
    fprintf(stderr, "%s: not built yet\n", name);
    return 1;
}

int run_test_modes(const cmdline* o, int* code) {
    const char* name = nullptr;
    if (o->touch_test) name = "touch-test";
    else if (o->trigger_test) name = "trigger-test";
    else if (o->chord_test) name = "chord-test";
    else if (o->rewind_test > 0) name = "rewind-test";
    else if (o->reset_test > 0) name = "reset-test";
    else if (o->game_shot) name = "game-shot";
    else if (o->ui_shot) name = "ui-shot";
    else if (o->selftest_frames > 0) name = "selftest";
    if (!name) return 0;
    *code = not_built(name);
    return 1;
}

uint64_t machine_hash(uint8_t*, size_t) { return 0; }
