// Fuzz target for the snapshot loader: a state file is outside input. Inputs
// of a whole image or more are loaded as they are; shorter ones are patches
// (offset low, offset high, byte) over a valid image of a running program, so
// the checks behind the tag are reached. An accepted image must run a frame
// cleanly; a refused one must leave the machine exactly as it was.
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint8_t base[nes_state_bytes];
static uint8_t img[nes_state_bytes];
static uint8_t before[nes_state_bytes];
static uint8_t after[nes_state_bytes];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (nes_load(QUILL_ROM_DIR "/state_render.nes") != 0) {
        fprintf(stderr, "fuzz_state: cannot load the test program\n");
        abort();
    }
    for (int i = 0; i < 20; i++) nes_run_frame();
    nes_state_save(base, sizeof base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* in = img;
    size_t len = sizeof img;
    if (size >= nes_state_bytes) {
        in = data;
        len = size;
    } else {
        memcpy(img, base, sizeof img);
        for (size_t i = 0; i + 3 <= size; i += 3) img[(data[i] | data[i + 1] << 8) % nes_state_bytes] = data[i + 2];
    }
    nes_state_save(before, sizeof before);
    if (nes_state_load(in, len) == 0) {
        nes_run_frame();
        if (nes_state_load(base, sizeof base) != 0) abort();
    } else {
        nes_state_save(after, sizeof after);
        if (memcmp(before, after, sizeof before) != 0) {
            fprintf(stderr, "fuzz_state: a refused image changed the machine (%s)\n", nes_state_error());
            abort();
        }
    }
    return 0;
}
