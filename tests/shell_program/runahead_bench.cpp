// Developer benchmark: what run-ahead of three frames costs per displayed frame on the
// test cartridge, natively built and interpreted (the picture's drawing is the same either
// way and is left out).
#include "native/testcart.h"
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/identity.h"
#include "core/state.h"
#include "core/sys.h"
#include <chrono>
#include <cstdio>
#include <vector>

static double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times three loops on one freshly powered machine and prints their averages. A cartridge that
// fails to load prints nothing, and main still returns 0.
static void run(const char* name, int native) {
    if (cart_load(testcart_rom_path()) != 0) return;
    sys.native = (uint8_t)native;
    nes_power();
    // These 300 frames run untimed, so the work after power-on stays out of the averages.
    for (int i = 0; i < 300; i++) nes_run_frame();
    std::vector<uint8_t> snap(nes_state_size());
    const int frames = 3000;
    double t0 = now_ms();
    for (int i = 0; i < frames; i++) {
        nes_run_frame();
        apu_flush_samples();
    }
    double plain = (now_ms() - t0) / frames;
    t0 = now_ms();
    for (int i = 0; i < frames; i++) {
        nes_run_frame();
        apu_flush_samples();
        nes_state_save(snap.data(), snap.size());
        // The three frames ahead are undone by the load that follows, so each pass moves the game
        // on by one frame but emulates four.
        for (int k = 0; k < 3; k++) nes_run_frame();
        nes_state_load(snap.data(), snap.size());
        apu_flush_samples();
    }
    double ahead = (now_ms() - t0) / frames;
    // Save and load with no frame between them, to show how much of the extra cost is the
    // snapshot.
    t0 = now_ms();
    for (int i = 0; i < frames; i++) {
        nes_state_save(snap.data(), snap.size());
        nes_state_load(snap.data(), snap.size());
    }
    double snaps = (now_ms() - t0) / frames;
    // With plain at 0.5 and ahead at 2.2 this prints +1.700 ms and 4.4x.
    printf("%s: %.3f ms per frame; with run-ahead 3 %.3f ms per displayed frame (+%.3f ms, %.1fx); "
           "snapshot save + load %.4f ms\n",
           name, plain, ahead, ahead - plain, ahead / plain, snaps);
}

int main() {
    testcart_native_install();
    run("native", 1);
    run("interpreter", 0);
    return 0;
}
