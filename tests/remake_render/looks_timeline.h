// Which look a player sees, picture by picture, across everything that makes the remake
// rebuild what it draws from: a power-on (the title's text screen, then the area start),
// state loads, a rewind step, a held rewind, fast-forward, and an intermission between
// two moments of the level. Each picture is kept as a digest of its pixels, 0 for the
// arcade's look (velmora_render gave 0), with the steps and time it took.
#pragma once
#include "render_world.h"
#include "core/state.h"
#include <chrono>

namespace looks {

using namespace render_world;
namespace gr = game_ram;

struct phase {
    std::string name;
    std::vector<uint64_t> pics;  // digest of each picture, 0: the arcade's look
    std::vector<double> ms;      // time each picture took
    int arcade() const {
        int n = 0;
        for (uint64_t p : pics) n += p == 0;
        return n;
    }
};

// The waste cells of the test image's routines in sb_base, about 1,000 steps a unit: $0F80
// the area set-up, $0F82 the column routine, $0F84 the intermission's graphics, $0F86 its
// other routines. At the limits each call runs close to its step limit (400,000, 200,000,
// 1,000,000 and 200,000).
inline void routines_at_limits(bool on) {
    const int units[4][2] = {{0x0F80, 380}, {0x0F82, 190}, {0x0F84, 950}, {0x0F86, 190}};
    for (const auto& u : units) {
        int v = on ? u[1] : 0;
        sb_base->wram[u[0]] = (uint8_t)v;
        sb_base->wram[u[0] + 1] = (uint8_t)(v >> 8);
    }
}

inline uint64_t digest(const std::vector<uint32_t>& px) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t p : px)
        for (int i = 0; i < 4; i++) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    return h | 1;  // never 0, which stands for the arcade's look
}

class runner {
public:
    std::vector<phase> phases;

    // The whole timeline, on the stand-in's level whose screen follows its parser (the
    // level picture in every frame from the area start on).
    void run() {
        uint8_t* flags = cart.prg + cart.prg_size - 12;  // the scenario record's flags at $FFF4
        uint8_t saved = *flags;
        *flags = 2;
        play_from_power_on(60);
        if (!testing::Test::HasFatalFailure()) {
            size_t last = states.size() - 1;
            playing_after("state load 30 frames back", states[last - 30], 20);
            playing_after("state load near the area start", states[near], 20);
            playing_after("one rewind step", states[last - 1], 20);
            held_rewind(last, 20);
            fast_forward(states[near], 40);
            intermission(states[last - 10]);
        }
        *flags = saved;
    }

    std::vector<std::vector<uint8_t>> states;  // after each frame of the first phase
    size_t near = 0;                           // a frame just after the area start

private:
    phase* cur = nullptr;
    std::vector<uint32_t> px = std::vector<uint32_t>(384 * 240);

    void begin(const std::string& name) {
        phases.push_back({name, {}, {}});
        cur = &phases.back();
    }
    void picture(bool level = true) {
        if (level) level_lines();
        auto t0 = std::chrono::steady_clock::now();
        int r = velmora_render(px.data(), 384, -64, 0, 384, 240);
        auto t1 = std::chrono::steady_clock::now();
        cur->ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cur->pics.push_back(r ? digest(px) : 0);
    }
    static int column() { return ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15); }
    static void restore(const std::vector<uint8_t>& s) {
        ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
        velmora_reset();
    }

    // Frames from power-on with a picture each, until the parser reaches the column: the
    // title's text screens, then the level from its area start on.
    void play_from_power_on(int col) {
        begin("power-on and area start");
        velmora_attach();
        nes_power();
        track_on();
        for (int i = 0; i < 600 && column() < col; i++) {
            nes_run_frame();
            picture();
            std::vector<uint8_t> s(nes_state_size());
            nes_state_save(s.data(), s.size());
            states.push_back(std::move(s));
            int32_t lo, hi;
            if (!near && widescreen_level_window(&lo, &hi)) near = states.size() + 12;
        }
        ASSERT_GE(column(), col);
        ASSERT_GT(near, 0u);
        ASSERT_GT(states.size(), near + 60);
    }
    void playing_after(const char* name, const std::vector<uint8_t>& s, int pictures) {
        begin(name);
        restore(s);
        for (int i = 0; i < pictures; i++) {
            picture();
            nes_run_frame();
        }
    }
    // A restored state before every picture, one frame further back each time.
    void held_rewind(size_t from, int steps) {
        begin("held rewind");
        restore(states[from]);
        for (int k = 1; k <= steps; k++) {
            restore(states[from - (size_t)k]);
            picture();
        }
    }
    // Three frames a picture.
    void fast_forward(const std::vector<uint8_t>& s, int pictures) {
        begin("fast-forward");
        restore(s);
        for (int k = 0; k < pictures; k++) {
            for (int f = 0; f < 3; f++) nes_run_frame();
            picture();
        }
    }
    // The intermission before a level (no level window, "WORLD" in row 10), one picture
    // for each of two lives counts, then a state load back into the level.
    void intermission(const std::vector<uint8_t>& back) {
        begin("intermission, then a state load");
        std::vector<uint8_t> nt(ppu.nt_ram, ppu.nt_ram + sizeof ppu.nt_ram);
        static const uint8_t world[5] = {0x20, 0x18, 0x1B, 0x15, 0x0D};
        for (int lives : {3, 2}) {
            memset(ram, 0, 2048);
            ram[gr::game_mode] = 2;
            ram[gr::lives] = (uint8_t)lives;
            memset(ppu.nt_ram, 0x24, 1024);
            memcpy(ppu.nt_ram + 10 * 32 + 12, world, 5);
            for (int i = 0; i < 3; i++) picture(false);
        }
        memcpy(ppu.nt_ram, nt.data(), nt.size());
        restore(back);
        for (int i = 0; i < 20; i++) {
            picture();
            nes_run_frame();
        }
    }
};

} // namespace looks
