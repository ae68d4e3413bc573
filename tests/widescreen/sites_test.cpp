// The hook and band-walk addresses against the translated code: each must be an
// instruction of a generated routine, and the routine map must list exactly these sites, or
// the native code would pass by without calling the hooks. Checked on the test program's
// unit, on the game's map, and on the game's unit when the build was given a dump.
#include <gtest/gtest.h>
#include "core/recomp.h"
#include "widescreen/widescreen_internal.h"
#include "widescreen_unit/prg_8000_routines.h"
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

const uint16_t exec_sites[3] = {0xADAB, 0x965C, 0xA2D7};

std::set<uint16_t> patch_sites() {
    std::set<uint16_t> s;
    for (const uint16_t* p = bandwalk_sites(); *p; p++) s.insert(*p);
    return s;
}

// Addresses that the entry table does not give to a routine.
std::string missing(const uint16_t* entry) {
    std::string out;
    char buf[16];
    std::set<uint16_t> all = patch_sites();
    all.insert(exec_sites, exec_sites + 3);
    for (uint16_t a : all)
        if (!entry[a - 0x8000]) {
            snprintf(buf, sizeof buf, " $%04X", a);
            out += buf;
        }
    return out;
}

TEST(HookSites, TestProgramUnitHoldsEverySite) {
    EXPECT_EQ(patch_sites().size(), 34u);
    EXPECT_EQ(missing(wide::entry_prg_8000), "");
}

// The game's routine map, read as the translator reads its hook statements.
bool read_map(const char* path, std::set<uint16_t>& exec, std::set<uint16_t>& patch) {
    FILE* f = fopen(path, "r");
    if (!f) return false;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        if (char* h = strchr(line, '#')) *h = 0;
        char kind[16];
        unsigned a;
        if (sscanf(line, " %15s $%x", kind, &a) != 2) continue;
        if (!strcmp(kind, "exec")) exec.insert((uint16_t)a);
        else if (!strcmp(kind, "patch")) patch.insert((uint16_t)a);
    }
    fclose(f);
    return true;
}

TEST(HookSites, GameMapListsEverySite) {
    std::set<uint16_t> exec, patch;
    ASSERT_TRUE(read_map(QUILL_SOURCE_DIR "/native/prg_8000.map", exec, patch)) << "cannot read native/prg_8000.map";
    EXPECT_EQ(exec, std::set<uint16_t>(exec_sites, exec_sites + 3));
    EXPECT_EQ(patch, patch_sites());
}

#ifdef QUILL_NATIVE_GAME
// Only a tree given a dump has the game's unit.
TEST(HookSites, GameUnitHoldsEverySite) { EXPECT_EQ(missing(entry_prg_8000), ""); }
#endif

}  // namespace
