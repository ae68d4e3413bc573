// The game's own hook sites at work: the widescreen view and the band walk's patch hook,
// save states and the rewind history, natively and interpreted. Built only in a tree given
// a dump.
#include <gtest/gtest.h>
#include "game_script.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "shell/play/rewind.h"
#include "widescreen/widescreen.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef QUILL_NATIVE_GAME
#error "built only in a tree given a dump"
#endif

namespace gr = game_ram;

namespace {

using image = std::vector<uint8_t>;

std::map<uint16_t, long> exec_hits, patch_hits;
pc_hook_fn view_patch;

void count_exec(uint16_t pc) { exec_hits[pc]++; }
void count_patch(uint16_t pc) {
    patch_hits[pc]++;
    view_patch(pc);
}

// Loads the build's dump in one mode with the view attached and the hooks counted.
void load(int native, int walk) {
    ASSERT_EQ(nes_load(QUILL_GAME_DUMP), 0);
    ASSERT_EQ(recomp_fits_cart(), 1);
    sys.native = (uint8_t)native;
    widescreen_attach();
    ASSERT_EQ(sys.pc_hook, engine_hook) << "a known dump gets the view's hooks";
    ASSERT_NE(sys.patch_hook, nullptr) << "and the band walk's";
    widescreen_set_first_hook(count_exec);
    view_patch = sys.patch_hook;
    sys.patch_hook = count_patch;
    widescreen_walk = walk;
    exec_hits.clear();
    patch_hits.clear();
}

void unload() {
    widescreen_set_first_hook(nullptr);
    widescreen_walk = 0;
    sys.native = 0;
}

image state() {
    image s(nes_state_bytes);
    EXPECT_EQ(nes_state_save(s.data(), s.size()), 0);
    return s;
}

void frame(int f) {
    nes_set_vs_coin(script_coin(f));
    nes_set_pad(0, script_pad(f));
    nes_run_frame();
}

// Both bands and the picture as the 16:9 view draws them.
uint64_t bands(int* level) {
    static uint8_t px[512 * 240], masks[240];
    *level = widescreen_render(px, masks, 0, 0, 512, 240);
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct run_record {
    std::vector<uint64_t> bands;
    int level_frames = 0;
    int deepest = 0;  // how far the player went left of the screen's edge
    std::map<uint16_t, long> exec, patch;
    image end;
};

run_record play(int native, int walk) {
    run_record r;
    load(native, walk);
    for (int f = 0; f < SCRIPT_END; f++) {
        frame(f);
        int level = 0;
        r.bands.push_back(bands(&level));
        r.level_frames += level;
        if (ram[gr::game_mode] == 1) {
            int in_band = gr::view_left_of(ram) - (ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]]);
            if (in_band > r.deepest) r.deepest = in_band;
        }
    }
    r.exec = exec_hits;
    r.patch = patch_hits;
    r.end = state();
    unload();
    return r;
}

int first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return (int)i;
    return a.size() == b.size() ? -1 : (int)std::min(a.size(), b.size());
}

// The view's exec hooks and the band walk's patch hook are called at the game's own sites by
// the native code exactly as by the interpreter, and the bands come out the same each frame.
TEST(NativeGameViews, BandsAtTheGamesSites) {
    run_record interp = play(0, 0), native = play(1, 0);
    EXPECT_EQ(interp.exec.size(), 3u);
    for (auto& [pc, n] : interp.exec) EXPECT_GT(n, 0) << pc;
    EXPECT_FALSE(interp.patch.empty());
    EXPECT_EQ(native.exec, interp.exec);
    EXPECT_EQ(native.patch, interp.patch);
    EXPECT_EQ(first_difference(native.bands, interp.bands), -1);
    EXPECT_GT(interp.level_frames, 100) << "the bands show the level while the game plays";
    EXPECT_EQ(native.level_frames, interp.level_frames);
    EXPECT_TRUE(native.end == interp.end) << "the machine at the end";
    EXPECT_LE(native.deepest, 0) << "without the walk the player stays right of the screen's edge";
}

// A state saved natively in play, loaded and played on interpreted and native, and the
// rewind history popped back and played on: the same states and bands as the first run.
void states_and_rewind(int walk) {
    const int saved = SCRIPT_START + 400, back = 40;
    // the run natively, a state every frame
    load(1, walk);
    std::vector<image> states;
    std::vector<uint64_t> pictures;
    int deepest = 0;
    ASSERT_EQ(rewind_init(nes_state_bytes, 8u << 20), 1);
    for (int f = 0; f < SCRIPT_END; f++) {
        frame(f);
        states.push_back(state());
        int level = 0;
        pictures.push_back(bands(&level));
        if (f % 2 == 0) rewind_push(states.back().data());
        int in_band = gr::view_left_of(ram) - (ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]]);
        if (f > saved && in_band > deepest) deepest = in_band;
    }
    ASSERT_GT(exec_hits.size(), 0u);
    if (walk) ASSERT_GT(deepest, 8) << "the player walks into the band after the state is saved";
    else ASSERT_LE(deepest, 0);
    for (int native : {0, 1}) {
        SCOPED_TRACE(native ? "native" : "interpreted");
        ASSERT_EQ(nes_state_load(states[saved].data(), nes_state_bytes), 0);
        ASSERT_EQ(ram[gr::game_mode], 1) << "saved in play";
        sys.native = (uint8_t)native;
        for (int f = saved + 1; f < SCRIPT_END; f++) {
            frame(f);
            ASSERT_TRUE(state() == states[f]) << "frame " << f;
            if (f > saved + 4) {
                int level = 0;
                ASSERT_EQ(bands(&level), pictures[f]) << "bands of frame " << f;
            }
        }
    }
    // rewound by the history: back through the pushes, then on again natively
    sys.native = 1;
    image s(nes_state_bytes);
    int f = SCRIPT_END - 1;
    f -= f % 2 + 2;  // a pop gives the state before the last one pushed
    for (int i = 0; i < back; i++, f -= 2) {
        ASSERT_EQ(rewind_pop(s.data()), 1);
        ASSERT_TRUE(s == states[f]) << "pop " << i;
    }
    f += 2;
    ASSERT_EQ(nes_state_load(s.data(), nes_state_bytes), 0);
    for (int g = f + 1; g < SCRIPT_END; g++) {
        frame(g);
        ASSERT_TRUE(state() == states[g]) << "frame " << g << " after the rewind";
    }
    rewind_shutdown();
    unload();
}

TEST(NativeGameViews, StatesAndRewindAcrossTheSites) { states_and_rewind(0); }

// The same with the player walking into the band.
TEST(NativeGameViews, StatesAndRewindWithTheWalkOn) { states_and_rewind(64); }

}  // namespace
