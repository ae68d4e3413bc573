// The game-shaped test program (game_shape.nes, written by tools/gameshape from the routine
// map): its partition against the map, and that it really runs as the game does, on the
// interpreter: frames, NMIs, every jump table, every hook and patch site, every routine.
#include <gtest/gtest.h>
#include "tools/recomp/recomp_tool.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace gr = game_ram;

namespace {

const char* const shape_path = QUILL_ROM_DIR "/game_shape.nes";
const char* const map_path = QUILL_SOURCE_DIR "/native/prg_8000.map";

const rt_map& game_map() {
    static rt_map m;
    static int rc = rt_map_read(map_path, m);
    EXPECT_EQ(rc, 0);
    return m;
}

std::string hex4(unsigned a) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", a);
    return b;
}

TEST(GameShape, PartitionIsTheMapsExactly) {
    const rt_map& m = game_map();
    ASSERT_EQ(cart_load(shape_path), 0);
    rt_rom rom;
    rom.path = "game_shape.nes";
    rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
    rom.chr.assign(cart.chr, cart.chr + cart.chr_size);
    rt_program prog;
    rt_partition(rom, m, prog);
    std::string report;
    EXPECT_EQ(rt_crosscheck(rom, m, prog, report), 0) << report;
    // the figures the map states, found by the translator's own walk
    EXPECT_EQ(prog.routines.size(), 261u);
    size_t total = 0;
    for (const rt_routine& r : prog.routines) total += r.addrs.size();
    EXPECT_EQ(total, 12156u);
    std::set<std::string> found;
    for (const rt_routine& r : prog.routines) found.insert(r.name);
    for (const rt_stated_routine& s : m.routines) EXPECT_TRUE(found.count(s.name)) << s.name;
    // the two operands are immediates of LDA, read from the dump
    for (uint16_t a : m.operands) {
        rt_insn in;
        ASSERT_TRUE(rt_decode(rom, a - 1u, in));
        EXPECT_STREQ(cpu_map::at(in.op).name, "LDA") << hex4(a);
        EXPECT_EQ(cpu_map::at(in.op).mode, cpu_map::IMM) << hex4(a);
    }
    EXPECT_EQ(cart.prg_size, 0x8000u);
    EXPECT_EQ(cart.chr_size, 0x4000u);
}

// Counts the instructions run at chosen addresses: the interpreter calls the patch hook
// before every instruction whose address is marked in sys_patch_map.
std::map<uint16_t, long> hits;
void count_hit(uint16_t pc) { hits[pc]++; }

void mark(uint16_t a) { sys_patch_map[a >> 3] |= (uint8_t)(1 << (a & 7)); }

TEST(GameShape, RunsAsTheGameDoes) {
    const rt_map& m = game_map();
    ASSERT_EQ(nes_load(shape_path), 0);
    memset(sys_patch_map, 0, sizeof sys_patch_map);
    hits.clear();
    std::vector<uint16_t> entries;
    for (const rt_stated_routine& r : m.routines) {
        uint16_t e = (uint16_t)strtol(r.name.substr(11, 4).c_str(), nullptr, 16);
        entries.push_back(e);
        mark(e);
        for (uint16_t x : r.entries) mark(x);
    }
    for (const rt_table_site& t : m.tables) mark(t.site);
    for (const rt_hook& h : m.hooks) mark(h.addr);
    sys.patch_hook = count_hit;
    sys.native = 0;

    // the title, a coin, Start (the cabinet wires it to the Select line), then play to the
    // right, Start again for the next area
    const int frames = 2400;
    long ticks_before = -1;
    for (int f = 0; f < frames; f++) {
        nes_set_vs_coin(f >= 200 && f < 204 ? 1 : 0);
        uint8_t pad = 0;
        if ((f >= 300 && f < 304) || (f >= 1500 && f < 1504)) pad = 0x04;
        if (f > 400) pad |= (f / 300) % 4 == 3 ? 0x40 : 0x80;
        nes_set_pad(0, pad);
        if (f == 100) ticks_before = ram[gr::frame_tick];
        nes_run_frame();
    }
    sys.patch_hook = nullptr;
    memset(sys_patch_map, 0, sizeof sys_patch_map);

    // a frame is an NMI: the handler's entry ran once a frame, but while an area start
    // builds its first screen with the NMI held off (a few frames each time)
    EXPECT_GE(hits[0x810A], frames - 64);
    EXPECT_LE(hits[0x810A], frames);
    EXPECT_NE(ticks_before, -1);
    EXPECT_EQ(ram[gr::game_mode], 1) << "the game was started";
    // every routine entered but the IRQ's (the program never clears I)
    std::string missing;
    for (uint16_t e : entries)
        if (!hits.count(e) && e != 0x81FE) missing += " " + hex4(e);
    EXPECT_EQ(missing, "") << "routines never entered";
    EXPECT_EQ(hits.count(0x81FE), 0u);
    // every jump table dispatched, every exec hook and patch site run
    for (const rt_table_site& t : m.tables) EXPECT_GT(hits[t.site], 0) << "table " << hex4(t.site);
    for (const rt_hook& h : m.hooks) EXPECT_GT(hits[h.addr], 0) << (h.exec ? "exec " : "patch ") << hex4(h.addr);
    // the level timer counted with the dump's tick length, and the screen scrolled
    EXPECT_NE(ram[gr::time_digits[0]] * 100 + ram[gr::time_digits[1]] * 10 + ram[gr::time_digits[2]], 400);
    EXPECT_GT(ram[gr::view_left_page] * 256 + ram[gr::view_left_x], 256);
}

}  // namespace
