// What the widescreen view costs inside a frame: the frame run (with the band walk and the
// rebuild of the previous page at an area start), the widened picture with its two sprite
// replays, interpreted and native; and the sandbox's speed, from which the worst case the
// instruction limits allow follows. Prints its figures; fails only if the work does not run.
#include <gtest/gtest.h>
#include "wide_fixture.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/sandbox.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include <chrono>
#include <cstring>
#include <cstdio>
#include <vector>

namespace gr = game_ram;

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct figures {
    double frame_max = 0, frame_sum = 0, render_max = 0, render_sum = 0, start_frame = 0;
    int frames = 0;
};

figures play(int native) {
    figures f;
    widescreen_walk = 42;
    EXPECT_EQ(wide_load(1, native), 0);
    std::vector<uint8_t> px(341 * 240);
    uint8_t masks[240];
    for (int i = 0; i < 400; i++) {
        // Right, left into the band, then Start: a new area and a new rebuild in the frame.
        uint8_t pad = i < 200 ? PAD_RIGHT : i < 300 ? PAD_LEFT : i == 320 ? PAD_START : 0;
        int32_t gen = widescreen_area_copy()->gen;
        double t0 = now_ms();
        nes_set_pad(0, pad);
        nes_run_frame();
        double t1 = now_ms();
        widescreen_render(px.data(), masks, (512 - 341) / 2, 0, 341, 240);
        double t2 = now_ms();
        if (i < 10) continue;  // the first area's start and the caches warming
        if (widescreen_area_copy()->gen != gen) f.start_frame = std::max(f.start_frame, t1 - t0);
        f.frame_max = std::max(f.frame_max, t1 - t0);
        f.frame_sum += t1 - t0;
        f.render_max = std::max(f.render_max, t2 - t1);
        f.render_sum += t2 - t1;
        f.frames++;
    }
    EXPECT_EQ(widescreen_fill_state()->valid, 1);
    EXPECT_EQ(widescreen_sprite_check(), 1);
    return f;
}

TEST(WidescreenCost, FrameFigures) {
    for (int native = 0; native < 2; native++) {
        figures f = play(native);
        ASSERT_GT(f.start_frame, 0) << "no area start measured";
        printf("%-11s frame run: mean %.3f ms, worst %.3f ms (area start with rebuild %.3f ms); "
               "widened picture with replays: mean %.3f ms, worst %.3f ms\n",
               native ? "native" : "interpreted", f.frame_sum / f.frames, f.frame_max, f.start_frame,
               f.render_sum / f.frames, f.render_max);
    }
    wide_reset();
}

TEST(WidescreenCost, RebuildAndReplayAlone) {
    widescreen_walk = 0;
    ASSERT_EQ(wide_load(1, 0), 0);
    ASSERT_EQ(wide_until_play(20), 0);
    const int n = 200;
    double t0 = now_ms();
    for (int i = 0; i < n; i++) make_fill();
    double fill_ms = (now_ms() - t0) / n;
    ASSERT_EQ(widescreen_fill_state()->valid, 1);
    uint8_t oam[256];
    t0 = now_ms();
    int ok = 0;
    uint64_t frame = ppu.frame;
    for (int i = 0; i < n; i++) {
        // A fresh copy of the frame before each time, so the cache does not answer.
        engine_hook(0xADAB);
        ppu.frame++;
        ok += engine_oam(i & 1 ? 112 : -112, oam, 1);
    }
    double replay_ms = (now_ms() - t0) / n;
    ppu.frame = frame;
    EXPECT_EQ(ok, n);

    // The sandbox's speed on the game's own parser code, steps as the rebuild runs them.
    const engine_snapshot* a = widescreen_area_copy();
    static uint8_t r[2048], w[2048];
    memcpy(r, a->ram, sizeof r);
    memcpy(w, a->wram, sizeof w);
    long steps = 0;
    t0 = now_ms();
    for (int i = 0; i < 20000; i++) {
        cpu_state c = a->cpu;
        r[0x100 | c.s] = 0xFF;
        r[0x100 | (uint8_t)(c.s - 1)] = 0xFF;
        c.s = (uint8_t)(c.s - 2);
        c.pc = 0xA18B;
        int k = cpu_sandbox_run(&c, 0x0000, r, w, 100000);
        ASSERT_GT(k, 0);
        steps += k;
    }
    double ms = now_ms() - t0;
    double rate = steps / ms;  // instructions per millisecond
    printf("rebuild of the previous page %.3f ms, one sprite replay %.3f ms; sandbox %.1f M instructions/s\n",
           fill_ms, replay_ms, rate / 1000);
    printf("worst the limits allow: rebuild 6,700,000 instructions = %.1f ms, two replays 400,000 = %.1f ms\n",
           6700000 / rate, 400000 / rate);
    wide_reset();
}

}  // namespace
