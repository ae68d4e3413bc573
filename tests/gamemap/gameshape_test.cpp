// The game-shaped test program (game_shape.nes, written by tools/gameshape from the routine
// map): its partition against the map, and that it really runs as the game does, on the
// interpreter: frames, NMIs, every jump table, every hook and patch site, every routine.
#include <gtest/gtest.h>
#include "dumps/routine_map.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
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

struct shape_program {
    rt_rom rom;
    rt_program prog;
};

shape_program partition_with(const rt_map& m) {
    shape_program sp;
    EXPECT_EQ(cart_load(shape_path), 0);
    sp.rom.path = "game_shape.nes";
    sp.rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
    sp.rom.chr.assign(cart.chr, cart.chr + cart.chr_size);
    rt_partition(sp.rom, m, sp.prog);
    return sp;
}

uint16_t word_at(const rt_rom& rom, uint32_t a) { return (uint16_t)(rom.byte((uint16_t)a) | rom.byte((uint16_t)(a + 1)) << 8); }

// The entries the map states to be reached only through a jump table are words of their
// table and the target of no call, jump or branch of the program, so only the walk's start
// points from the tables find them: without the tables the walk misses every routine that
// such an entry begins.
TEST(GameShape, EntriesReachedOnlyThroughTheirTables) {
    const rt_map& m = game_map();
    shape_program sp = partition_with(m);
    std::set<uint16_t> targets;   // of every call, jump and branch the walk decodes
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++) {
        if (sp.prog.owner[a] < 0) continue;
        rt_insn in;
        rt_decode(sp.rom, a, in);
        const cpu_map::opcode op = cpu_map::at(in.op);
        if (op.kind == cpu_map::JSR || (op.kind == cpu_map::JMP && op.mode == cpu_map::ABS)) targets.insert((uint16_t)(in.b1 | in.b2 << 8));
        if (cpu_map::class_of(op.kind) == cpu_map::BRANCH) targets.insert((uint16_t)((a + 2 + (int8_t)in.b1) & 0xFFFF));
    }
    std::set<uint16_t> routine_entries;
    for (const rt_routine& r : sp.prog.routines) routine_entries.insert(r.entry);
    int named = 0, held = 0, begin_routines = 0;
    std::string not_held;
    std::set<uint16_t> held_entries;
    for (const rt_table_site& t : m.tables) {
        int site = rt_table_at(sp.rom, m, t);
        ASSERT_GE(site, 0) << hex4(t.site);
        std::set<uint16_t> words;
        for (int i = 0; i < t.count; i++) words.insert(word_at(sp.rom, site + 3u + 2u * i));
        for (uint16_t e : t.named) {
            named++;
            if (!words.count(e)) {
                not_held += " " + hex4(e);
                continue;
            }
            held++;
            held_entries.insert(e);
            EXPECT_FALSE(targets.count(e)) << hex4(e) << " is reached by a call, jump or branch";
            begin_routines += routine_entries.count(e) ? 1 : 0;
        }
    }
    // Two stand in hand-written tables that hold other words: the parser's tasks (the
    // program's own renderer tasks) and a VS. screen step the play mode's table holds.
    EXPECT_EQ(not_held, " $9A4E $8AAF");
    EXPECT_EQ(held, named - 2);
    EXPECT_GE(begin_routines, 60);

    rt_map no_tables = m;
    no_tables.tables.clear();
    shape_program walked = partition_with(no_tables);
    std::set<uint16_t> found;
    for (const rt_routine& r : walked.prog.routines) found.insert(r.entry);
    int missed = 0;
    for (uint16_t e : held_entries)
        if (routine_entries.count(e)) {
            EXPECT_FALSE(found.count(e)) << hex4(e) << " is found without its table";
            missed++;
        }
    EXPECT_EQ(missed, begin_routines);
}

// The program's data inside a stated range: the three tables of $D7AA-$D959 (3 bytes at
// $D7E9, 4 at $D8BC whose first decodes as the halt after the always-taken branch, 2 at
// $D929) are no instruction, and the cross-check counts their 8 bytes as holes of the range.
TEST(GameShape, DataInsideAStatedRangeAreHolesOfIt) {
    const rt_map& m = game_map();
    shape_program sp = partition_with(m);
    for (uint32_t a : {0xD7E9u, 0xD7EAu, 0xD7EBu, 0xD8BDu, 0xD8BEu, 0xD8BFu, 0xD929u, 0xD92Au}) {
        EXPECT_LT(sp.prog.owner[a], 0) << hex4(a) << " is an instruction";
    }
    ASSERT_GE(sp.prog.owner[0xD8BC], 0);
    EXPECT_EQ(cpu_map::at(sp.rom.byte(0xD8BC)).kind, cpu_map::JAM);
    EXPECT_EQ(sp.rom.byte(0xD8BA), 0xD0) << "BNE";
    EXPECT_EQ(sp.rom.byte(0xD8BB), 0x04) << "to $D8C0";
    std::string report;
    EXPECT_EQ(rt_crosscheck(sp.rom, m, sp.prog, report), 0) << report;
    EXPECT_NE(report.find("  r_prg_8000_CF2F $D7AA-$D959: covered, 8 bytes of it hold no instruction of the routine\n"),
              std::string::npos);
}

// Where the map's text is loose, the cross-check takes the reading the program bears out:
// a table given by its room takes only the words that point at stated entries (the screen
// steps' last word points at none), and a call named at two addresses is taken where it is.
TEST(GameShape, TheLooseStatementsTakeTheReadingTheCodeBearsOut) {
    const rt_map& m = game_map();
    enum change { none, count, both_named, other_only };
    struct {
        const char* name;
        change what;
        int warnings;
        const char* says;
    } cases[] = {
        {"as the map states them", none, 0, ""},
        {"the screen steps' room read as a count", count, 1, "jump table at $874B, entry 14: $0300 is no instruction"},
        {"the block contents' call named at $BCCB, or $BCC8", both_named, 0, ""},
        {"the block contents' call at $BCCB alone", other_only, 1, "jump table at $BCCB: the site is no JSR $90BB"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt_map v = m;
        for (rt_table_site& t : v.tables) {
            if (c.what == count && t.site == 0x874B) t.room = false;
            if ((c.what == both_named || c.what == other_only) && t.site == 0xBCC8) {
                t.site = 0xBCCB;
                t.alt = c.what == both_named ? 0xBCC8 : -1;
            }
        }
        shape_program sp = partition_with(v);
        std::string report;
        int w = rt_crosscheck(sp.rom, v, sp.prog, report);
        EXPECT_GE(w, c.warnings) << report;
        if (c.warnings == 0) {
            EXPECT_EQ(w, 0) << report;
        } else {
            EXPECT_NE(report.find(c.says), std::string::npos) << report;
        }
    }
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
