// The game's routine map (native/prg_8000.map), read with the translator's reader: the
// statements a build with the player's dump relies on, and the consistency of what the
// map says about each routine.
#include <gtest/gtest.h>
#include "dumps/routine_map.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const map_path = QUILL_SOURCE_DIR "/native/prg_8000.map";

// The map, read once; a statement the reader rejects fails every test.
const rt_map& game_map() {
    static rt_map m;
    static int rc = rt_map_read(map_path, m);
    EXPECT_EQ(rc, 0) << map_path << " has statements the translator rejects";
    return m;
}

// Entry address and label of a routine name r_prg_8000_XXXX[_label]; -1 when malformed.
int name_entry(const std::string& n, std::string& label) {
    const std::string prefix = "r_prg_8000_";
    if (n.compare(0, prefix.size(), prefix) != 0 || n.size() < prefix.size() + 4) return -1;
    std::string hex = n.substr(prefix.size(), 4);
    for (char c : hex)
        if (!isdigit((unsigned char)c) && (c < 'A' || c > 'F')) return -1;
    label.clear();
    if (n.size() > prefix.size() + 4) {
        if (n[prefix.size() + 4] != '_') return -1;
        label = n.substr(prefix.size() + 5);
        if (label.empty()) return -1;
    }
    return (int)strtol(hex.c_str(), nullptr, 16);
}

int entry_of(const rt_stated_routine& r) {
    std::string label;
    return name_entry(r.name, label);
}

const rt_stated_routine* find_routine(const rt_map& m, const std::string& name) {
    for (const rt_stated_routine& r : m.routines)
        if (r.name == name) return &r;
    return nullptr;
}

bool closed_only(const rt_stated_routine& r) {
    if (r.ranges.empty()) return false;
    for (const rt_range& g : r.ranges)
        if (g.open) return false;
    return true;
}

bool in_ranges(const rt_stated_routine& r, uint32_t a) {
    for (const rt_range& g : r.ranges)
        if (!g.open && g.lo <= a && a <= g.hi) return true;
    return false;
}

// a in a stated range, or in a stretch whose end is not known (up to the routine's next range)
bool in_stretch(const rt_stated_routine& r, uint32_t a) {
    for (size_t i = 0; i < r.ranges.size(); i++) {
        const rt_range& g = r.ranges[i];
        uint32_t end = i + 1 < r.ranges.size() ? r.ranges[i + 1].lo - 1u : 0xFFFFu;
        if (g.lo <= a && a <= (g.open ? end : g.hi)) return true;
    }
    return false;
}

// The routine whose stated code range holds a, or null.
const rt_stated_routine* holder(const rt_map& m, uint32_t a) {
    for (const rt_stated_routine& r : m.routines)
        if (in_ranges(r, a)) return &r;
    return nullptr;
}

std::string hex4(uint32_t a) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", a);
    return b;
}

TEST(GameMap, UnitTotalsAndLabels) {
    const rt_map& m = game_map();
    EXPECT_EQ(m.unit, "prg_8000");
    EXPECT_EQ(m.engine, 0x90BB);
    EXPECT_EQ(m.routine_total, 261);
    EXPECT_EQ(m.instruction_total, 12156);
    std::map<uint16_t, std::string> want = {
        {0x8000, "reset"}, {0x810A, "nmi"}, {0x81FE, "irq"}, {0x90BB, "JumpEngine"}, {0xA2D7, "AreaParserCore"}};
    std::map<uint16_t, std::string> got(m.labels.begin(), m.labels.end());
    EXPECT_EQ(m.labels.size(), 5u);
    EXPECT_EQ(got, want);
}

TEST(GameMap, RoutineNamesAscendingAndLabelled) {
    const rt_map& m = game_map();
    ASSERT_EQ(m.routines.size(), 261u);
    std::map<uint16_t, std::string> labels(m.labels.begin(), m.labels.end());
    std::set<std::string> names;
    int prev = -1, labelled = 0, prev_line = 0;
    for (const rt_stated_routine& r : m.routines) {
        std::string label;
        int e = name_entry(r.name, label);
        ASSERT_GE(e, 0x8000) << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
        EXPECT_GT(e, prev) << r.name << " out of order";
        EXPECT_GT(r.line, prev_line) << r.name;
        prev = e;
        prev_line = r.line;
        auto l = labels.find((uint16_t)e);
        EXPECT_EQ(label, l == labels.end() ? "" : l->second) << r.name;
        labelled += !label.empty();
    }
    EXPECT_EQ(labelled, 5);
}

// Each routine's ranges lie in the program, start at its entry, reach into no other
// routine's ranges and hold its other entries; a stated count fits in its ranges.
TEST(GameMap, RangesWellFormed) {
    const rt_map& m = game_map();
    struct span {
        uint32_t lo, hi;
        const std::string* name;
    };
    std::vector<span> all;
    long counted = 0;
    int with_count = 0;
    for (const rt_stated_routine& r : m.routines) {
        uint32_t entry = (uint32_t)entry_of(r);
        uint32_t lowest = 0x10000, prev_lo = 0, bytes = 0;
        for (const rt_range& g : r.ranges) {
            EXPECT_GE(g.lo, 0x8000) << r.name;
            EXPECT_LE(g.lo, g.hi) << r.name;
            EXPECT_GE(g.lo, prev_lo) << r.name << ": ranges out of order at " << hex4(g.lo);
            prev_lo = g.lo;
            lowest = std::min<uint32_t>(lowest, g.lo);
            if (!g.open) {
                all.push_back({g.lo, g.hi, &r.name});
                bytes += g.hi - g.lo + 1;
            }
        }
        if (!r.ranges.empty()) {
            EXPECT_EQ(lowest, entry) << r.name << ": the lowest range is not the entry";
        }
        if (const rt_stated_routine* h = holder(m, entry)) {
            EXPECT_EQ(h->name, r.name) << r.name << ": its entry lies in the code of " << h->name;
        }
        for (uint16_t e : r.entries) {
            EXPECT_NE(e, entry) << r.name << ": the entry repeated";
            EXPECT_GE(e, 0x8000) << r.name;
            if (!r.ranges.empty()) {
                EXPECT_TRUE(in_stretch(r, e)) << r.name << ": entry " << hex4(e) << " outside its code";
            }
            if (const rt_stated_routine* h = holder(m, e)) {
                EXPECT_EQ(h->name, r.name) << r.name << ": entry " << hex4(e);
            }
        }
        EXPECT_EQ(std::set<uint16_t>(r.entries.begin(), r.entries.end()).size(), r.entries.size()) << r.name;
        if (r.instructions >= 0) {
            with_count++;
            counted += r.instructions;
            EXPECT_GT(r.instructions, 0) << r.name;
            ASSERT_TRUE(closed_only(r)) << r.name << ": a count needs its ranges";
            // every instruction address lies in a range, whichever end convention it uses
            EXPECT_LE((uint32_t)r.instructions, bytes) << r.name;
        }
    }
    EXPECT_EQ(with_count, 73);
    EXPECT_EQ(counted, 4665);
    EXPECT_LE(counted, m.instruction_total);
    std::sort(all.begin(), all.end(), [](const span& a, const span& b) { return a.lo < b.lo; });
    for (size_t i = 0; i < all.size(); i++)
        for (size_t j = i + 1; j < all.size() && all[j].lo <= all[i].hi; j++)
            EXPECT_EQ(*all[i].name, *all[j].name)
                << hex4(all[i].lo) << "-" << hex4(all[i].hi) << " of " << *all[i].name << " overlaps "
                << hex4(all[j].lo) << "-" << hex4(all[j].hi) << " of " << *all[j].name;

    // single instructions lie in stated code; a stretch without code in none, or wholly in
    // one routine's range that is stated to enclose data between its instructions
    for (const rt_stated_insn& si : m.insns) EXPECT_NE(holder(m, si.addr), nullptr) << hex4(si.addr);
    int enclosed = 0;
    for (const rt_range& g : m.nocode) {
        const rt_stated_routine* first = holder(m, g.lo);
        for (uint32_t a = g.lo; a <= g.hi; a++)
            if (holder(m, a) != first) {
                ADD_FAILURE() << hex4(a) << " is stated without code, and the stretch is not wholly in one range";
                break;
            }
        enclosed += first != nullptr;
    }
    // the three tables inside $D7AA-$D959 (the first byte of the one at $D8BC decodes as a halt)
    EXPECT_EQ(enclosed, 3);
}

TEST(GameMap, JumpTables) {
    const rt_map& m = game_map();
    const std::map<uint16_t, int> want = {
        {0x8261, 5},  {0x829A, 9},  {0x83A6, 11}, {0x874B, 15}, {0x9421, 4},  {0x98CD, 6},  {0x98DF, 8},
        {0x98F5, 5},  {0xA1A3, 8},  {0xA585, 47}, {0xA669, 3},  {0xAD53, 5},  {0xAEF9, 13}, {0xB1FB, 4},
        {0xBCC8, 9},  {0xC1C8, 55}, {0xC6EB, 6},  {0xC7D2, 34}, {0xC84A, 21}, {0xC8CA, 7},  {0xD228, 5}};
    std::map<uint16_t, int> got;
    for (const rt_table_site& t : m.tables) {
        EXPECT_TRUE(got.emplace(t.site, t.count).second) << hex4(t.site);
    }
    EXPECT_EQ(m.tables.size(), 21u);
    EXPECT_EQ(got, want);
    for (const rt_table_site& t : m.tables) {
        EXPECT_LE(t.site + 2u + 2u * t.count, 0xFFFFu);
        // the words after the JSR are data: no stated code range covers them
        for (uint32_t a = t.site + 3u; a < t.site + 3u + 2u * t.count; a++)
            if (const rt_stated_routine* h = holder(m, a)) {
                ADD_FAILURE() << "table of " << hex4(t.site) << ": " << hex4(a) << " is code of " << h->name;
                break;
            }
    }
}

TEST(GameMap, HooksAndOperands) {
    const rt_map& m = game_map();
    const std::map<uint16_t, std::string> want_exec = {
        {0x965C, "r_prg_8000_9651"}, {0xA2D7, "r_prg_8000_A2D7_AreaParserCore"}, {0xADAB, "r_prg_8000_AD6E"}};
    const std::set<uint16_t> want_patch = {
        0x9687, 0xADC6, 0xADD9, 0xAE52, 0xAEB2, 0xB007, 0xB51B, 0xB593, 0xB83C, 0xB878, 0xB87C, 0xCC87,
        0xCCC8, 0xCD29, 0xCD49, 0xCD87, 0xCD94, 0xD4E8, 0xD66A, 0xD673, 0xD676, 0xD734, 0xD7B7, 0xD7C8,
        0xD7CB, 0xD7F4, 0xD978, 0xD9A5, 0xD9C6, 0xD9CF, 0xD9D2, 0xDACA, 0xDAF6, 0xDE13};
    std::map<uint16_t, std::string> exec;
    std::set<uint16_t> patch;
    for (const rt_hook& h : m.hooks) {
        if (h.exec) {
            EXPECT_TRUE(exec.emplace(h.addr, h.routine).second) << hex4(h.addr);
        } else {
            EXPECT_TRUE(patch.insert(h.addr).second) << hex4(h.addr);
        }
        // the holder named is a routine of the map; where its code is stated the site is in
        // it, and no other routine's stated code holds the site
        ASSERT_FALSE(h.routine.empty()) << hex4(h.addr);
        const rt_stated_routine* r = find_routine(m, h.routine);
        ASSERT_NE(r, nullptr) << hex4(h.addr) << ": " << h.routine;
        if (!r->ranges.empty() && entry_of(*r) != h.addr) {
            EXPECT_TRUE(in_ranges(*r, h.addr)) << hex4(h.addr) << " outside the ranges of " << r->name;
        }
        if (const rt_stated_routine* other = holder(m, h.addr)) {
            EXPECT_EQ(other->name, r->name) << hex4(h.addr);
        }
    }
    EXPECT_EQ(exec, want_exec);
    EXPECT_EQ(patch, want_patch);

    std::vector<uint16_t> ops = m.operands;
    std::sort(ops.begin(), ops.end());
    EXPECT_EQ(ops, (std::vector<uint16_t>{0xB634, 0xB63B}));
    for (uint16_t a : ops) {
        const rt_stated_routine* h = holder(m, a);
        ASSERT_NE(h, nullptr) << hex4(a);
        EXPECT_EQ(h->name, "r_prg_8000_91BE") << hex4(a);
    }
}

// One generated source file per part of the program, each with routines to hold.
TEST(GameMap, FileSplit) {
    const rt_map& m = game_map();
    const std::vector<uint16_t> want = {0x8000, 0x9FC1, 0xAD50, 0xC000, 0xD000, 0xE392, 0xF236};
    ASSERT_EQ(m.files.size(), want.size());
    std::set<std::string> names;
    for (size_t i = 0; i < m.files.size(); i++) {
        EXPECT_EQ(m.files[i].from, want[i]) << m.files[i].name;
        EXPECT_TRUE(names.insert(m.files[i].name).second) << m.files[i].name;
        // the translator writes <unit>_tables.cpp and <unit>_routines.h itself
        EXPECT_NE(m.files[i].name, "tables");
        EXPECT_NE(m.files[i].name, "routines");
        uint32_t hi = i + 1 < m.files.size() ? m.files[i + 1].from : 0x10000;
        int held = 0;
        for (const rt_stated_routine& r : m.routines) {
            int e = entry_of(r);
            held += e >= m.files[i].from && (uint32_t)e < hi;
        }
        EXPECT_GT(held, 0) << m.files[i].name;
    }
}

}  // namespace
