// The band walk on the game: the scripted game played with the walk on, interpreted and
// native, frame by frame. Both runs must agree on the machine, the bands and the patch hook's
// calls at every site, the game must go on (frames and NMIs), and the walk must act (change
// A, a flag or RAM) at the sites where the game hands it an object left of the screen.
// Built only in a tree given a dump.
#include <gtest/gtest.h>
#include "game_script.h"
#include "lockstep.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef QUILL_NATIVE_GAME
#error "built only in a tree given a dump"
#endif

namespace gr = game_ram;

namespace {

struct site_count {
    long calls = 0;
    long acted = 0;              // calls outside the sandbox that changed A, C, Z, N or RAM
    bool operator==(const site_count& o) const { return calls == o.calls && acted == o.acted; }
};

std::map<uint16_t, site_count> sites;
pc_hook_fn walk_patch;

void watch_patch(uint16_t pc) {
    site_count& s = sites[pc];
    s.calls++;
    const cpu_state before = cpu;
    static uint8_t ram_before[2048];
    memcpy(ram_before, ram, sizeof ram_before);
    walk_patch(pc);
    bool changed = cpu.a != before.a || cpu.c != before.c || cpu.z != before.z || cpu.n != before.n ||
                   memcmp(ram, ram_before, sizeof ram_before) != 0;
    EXPECT_EQ(cpu.pc, before.pc) << "the walk never moves the PC";
    if (changed && !sys.sandbox) s.acted++;
}

uint64_t fnv(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct walk_run {
    std::vector<uint64_t> states, bands;
    std::map<uint16_t, site_count> sites;
    int deepest = 0;             // how far the player went left of the screen's edge
    int play_frames = 0, ticking_frames = 0;
    int sprite0_hidden = 0;      // frames whose sprite 0 was hidden (the split waits for its hit)
    int largest_step = 0;        // the player's largest move in a frame of play
    int farthest_view = 0;       // the screen's left edge, farthest right
};

walk_run play(int native, int walk) {
    walk_run r;
    EXPECT_EQ(nes_load(QUILL_GAME_DUMP), 0);
    EXPECT_EQ(recomp_fits_cart(), 1);
    sys.native = (uint8_t)native;
    widescreen_attach();
    EXPECT_EQ(sys.patch_hook, bandwalk_patch) << "a known dump gets the band walk";
    walk_patch = sys.patch_hook;
    sys.patch_hook = watch_patch;
    widescreen_walk = walk;
    sites.clear();
    static uint8_t s[nes_state_bytes];
    static uint8_t px[512 * 240], masks[240];
    int last_x = -1;
    for (int f = 0; f < SCRIPT_END; f++) {
        nes_set_vs_coin(script_coin(f));
        nes_set_pad(0, script_pad(f));
        uint8_t tick = ram[gr::frame_tick];
        nes_run_frame();
        EXPECT_EQ(nes_state_save(s, sizeof s), 0);
        r.states.push_back(fnv(s, sizeof s));
        widescreen_render(px, masks, 0, 0, 512, 240);
        r.bands.push_back(fnv(px, sizeof px));
        if (ram[gr::game_mode] == 1) {
            r.play_frames++;
            r.ticking_frames += ram[gr::frame_tick] == (uint8_t)(tick + 1);
            int in_band = gr::view_left_of(ram) - (ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]]);
            if (in_band > r.deepest) r.deepest = in_band;
            r.sprite0_hidden += ram[gr::oam_buffer] >= 0xEF;
            if (gr::view_left_of(ram) > r.farthest_view) r.farthest_view = gr::view_left_of(ram);
            // the area's steps after its start
            int x = ram[gr::mode_step] == 1 ? ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]] : -1;
            if (last_x >= 0 && x >= 0 && abs(x - last_x) > r.largest_step) r.largest_step = abs(x - last_x);
            last_x = x;
        }
    }
    r.sites = sites;
    widescreen_walk = 0;
    sys.patch_hook = walk_patch;
    sys.native = 0;
    return r;
}

int first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return (int)i;
    return a.size() == b.size() ? -1 : (int)std::min(a.size(), b.size());
}

std::string hex4(unsigned a) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", a);
    return b;
}

TEST(NativeGameWalk, TheWalkActsAtTheGamesSites) {
    for (int walk : {64, 128}) {
        SCOPED_TRACE("widescreen_walk " + std::to_string(walk));
        walk_run interp = play(0, walk);
        walk_run native = play(1, walk);
        // the game went on: a frame (an NMI) every frame of play, sprite 0 kept for the split
        EXPECT_GT(interp.play_frames, 800);
        EXPECT_GE(interp.ticking_frames, interp.play_frames - 16) << "frames without an NMI's tick";
        EXPECT_EQ(interp.sprite0_hidden, 0);
        // the player walked into the band, no farther than the walk's limit
        EXPECT_GT(interp.deepest, 8);
        EXPECT_LE(interp.deepest, walk < 104 ? walk : 104);
        EXPECT_LE(interp.largest_step, 3) << "the player walks, it is never put elsewhere";
        EXPECT_GT(interp.farthest_view, 512) << "the screen follows the player to the right";
        // every site called, the same number of times natively
        const uint16_t* list = bandwalk_sites();
        std::string missing, differ, quiet;
        for (const uint16_t* p = list; *p; p++) {
            const site_count& i = interp.sites[*p];
            if (i.calls == 0) missing += " " + hex4(*p);
            if (!(native.sites[*p] == i))
                differ += " " + hex4(*p) + " (" + std::to_string(i.calls) + "/" + std::to_string(i.acted) + " against " +
                          std::to_string(native.sites[*p].calls) + "/" + std::to_string(native.sites[*p].acted) + ")";
        }
        EXPECT_EQ(missing, "") << "sites never called";
        EXPECT_EQ(differ, "") << "calls/acts interpreted against native";
        // the game hands the walk an object left of the screen at every site in the script
        for (const uint16_t* p = list; *p; p++)
            if (interp.sites[*p].acted == 0) quiet += " " + hex4(*p);
        EXPECT_EQ(quiet, "") << "sites where the walk never acted";
        std::string acted;
        int n = 0;
        for (const uint16_t* p = list; *p; p++)
            if (interp.sites[*p].acted) acted += " " + hex4(*p), n++;
        printf("walk %d: the walk acted at %d of 34 sites:%s; deepest %d\n", walk, n, acted.c_str(), interp.deepest);
        // the same machine and the same bands, frame by frame
        EXPECT_EQ(first_difference(native.states, interp.states), -1) << "first frame whose machine differs";
        EXPECT_EQ(first_difference(native.bands, interp.bands), -1) << "first frame whose bands differ";
    }
}

// With widescreen_walk 0 the same sites hand the walk the same kind of objects, and it
// changes nothing: the player stays right of the screen's edge.
TEST(NativeGameWalk, OffItChangesNothing) {
    walk_run off = play(0, 0);
    std::string acted;
    for (const uint16_t* p = bandwalk_sites(); *p; p++) {
        EXPECT_GT(off.sites[*p].calls, 0) << hex4(*p);
        if (off.sites[*p].acted) acted += " " + hex4(*p);
    }
    EXPECT_EQ(acted, "") << "sites where the walk acted while off";
    EXPECT_LE(off.deepest, 0);
    EXPECT_GE(off.ticking_frames, off.play_frames - 16);
    EXPECT_GT(off.farthest_view, 512);
}

// The walk alone (no view: nothing kept between the two runs of a frame), every native
// instruction stopped at its sync and compared with the interpreter's, the walk acting.
TEST(NativeGameWalk, EverySyncComparedWithTheWalkOn) {
    ASSERT_EQ(nes_load(QUILL_GAME_DUMP), 0);
    ASSERT_EQ(recomp_fits_cart(), 1);
    widescreen_attach();
    machine_hook_set({HOOK_EXEC, engine_hook, nullptr, {0xADAB, 0x965C, 0xA2D7}}, 0);
    ASSERT_EQ(sys.pc_hook, nullptr) << "the view's hooks are off";
    ASSERT_EQ(sys.patch_hook, bandwalk_patch);
    walk_patch = sys.patch_hook;
    sys.patch_hook = watch_patch;
    widescreen_walk = 64;
    sites.clear();
    lockstep_stats st;
    int deepest = 0;
    for (int f = 0; f < SCRIPT_END; f++) {
        nes_set_vs_coin(script_coin(f));
        nes_set_pad(0, script_pad(f));
        std::string err = lockstep_frame(LOCKSTEP_STEP, st);
        ASSERT_EQ(err, "") << "frame " << f << ", after " << st.checks << " comparisons";
        if (ram[gr::game_mode] == 1) {
            int in_band = gr::view_left_of(ram) - (ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]]);
            if (in_band > deepest) deepest = in_band;
        }
    }
    widescreen_walk = 0;
    sys.patch_hook = walk_patch;
    EXPECT_EQ(st.checks, st.instructions) << "a comparison after every instruction";
    EXPECT_GT(deepest, 8) << "the player walked into the band";
    // all but the area's start page, whose collision comes from the view's rebuilt page
    std::string quiet;
    for (const uint16_t* p = bandwalk_sites(); *p; p++)
        if (sites[*p].acted == 0 && *p != 0x9687) quiet += " " + hex4(*p);
    EXPECT_EQ(quiet, "") << "sites where the walk never acted";
    EXPECT_GT(sites[0x9687].calls, 0);
}

}  // namespace
