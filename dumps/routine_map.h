// The routine map of the game's program and its reading of a dump: the map's reader, the
// walk that partitions the program into routines, and the cross-check of what the walk found
// against what the map states. The translator (tools/recomp/) builds its units on them, and
// the program's fit of a dump (dumps/gamefit.h) is their cross-check.
#pragma once
#include <cstdint>
#include "core/cpu_map.h"
#include <string>
#include <vector>

// ---- the dump ----

struct rt_rom {
    std::vector<uint8_t> prg;     // PRG image; the last 32 KiB are $8000-$FFFF
    std::vector<uint8_t> chr;
    std::string sha1_hex;         // SHA-1 of PRG + CHR
    std::string sha1_masked_hex;  // the same with the operand bytes zeroed
    std::string sha1_masked_swapped_hex;  // from a MAME set: the same with the two CHR chips swapped
    std::string path;
    uint8_t byte(uint16_t addr) const;  // CPU view of $8000-$FFFF
};

// ---- the routine map ----

struct rt_range {
    uint16_t lo, hi;
    bool open;                    // end not stated
};

struct rt_stated_routine {
    std::string name;
    int instructions = -1;        // -1: not stated
    std::vector<rt_range> ranges;
    std::vector<uint16_t> entries;
    int line = 0;
};

struct rt_table_site {
    uint16_t site;                // address of the JSR to the jump-table routine
    int count;
    std::string note;
    bool room = false;            // count is the table's room, not a stated number of entries
    int alt = -1;                 // another address the call is named at, or -1
    std::vector<uint16_t> named;  // entries stated to be reached through this table
};

struct rt_hook {
    uint16_t addr;
    bool exec;                    // exec hook (sys.pc_hook), else patch hook
    std::string routine;          // routine stated to hold it, or empty
};

struct rt_file {
    std::string name;
    uint16_t from;                // routines whose entry is at or above go to this file
};

struct rt_stated_insn {
    uint16_t addr;
    std::string mnemonic;
};

struct rt_map {
    std::string unit = "prg_8000";
    int engine = -1;              // the jump-table routine
    std::vector<rt_table_site> tables;
    std::vector<rt_hook> hooks;
    std::vector<uint16_t> operands;
    std::vector<std::pair<uint16_t, std::string>> labels;
    std::vector<rt_file> files;
    std::vector<rt_stated_routine> routines;
    std::vector<rt_stated_insn> insns;
    std::vector<rt_range> nocode;
    int routine_total = -1;       // stated number of routines
    int instruction_total = -1;   // stated number of instruction addresses
};

int rt_map_read(const char* path, rt_map& map);

// Where a table's call lies in this program: its site, or its other stated address when
// only that one holds the JSR to the jump-table routine; -1 when neither does.
int rt_table_at(const rt_rom& rom, const rt_map& map, const rt_table_site& t);
// Whether the table's entry pointing at target is one of its entries: always for a stated
// count; for a table given by its room only when target is an entry the map states (a
// routine's entry, one of its @ entries or a label), since a room's last words need not
// be entries at all.
bool rt_table_takes(const rt_map& map, const rt_table_site& t, uint16_t target);
// The same from the map's text; name is what the messages call it.
int rt_map_parse(const char* name, const char* text, rt_map& map);

// ---- the partition ----

struct rt_insn {
    uint16_t addr;
    uint8_t op;
    uint8_t len;
    uint8_t b1, b2;               // operand bytes (as in the dump)
};

struct rt_routine {
    std::string name;
    uint16_t entry;               // lowest instruction address
    std::vector<uint16_t> addrs;  // instruction addresses, ascending
};

struct rt_program {
    std::vector<int> owner;       // 65,536: routine index or -1
    std::vector<rt_routine> routines;
    std::vector<uint16_t> starts;
    std::vector<uint16_t> engine_sites;  // every JSR to the jump-table routine found
    std::vector<std::string> warnings;
};

bool rt_decode(const rt_rom& rom, uint32_t addr, rt_insn& out);
void rt_partition(const rt_rom& rom, const rt_map& map, rt_program& prog);

// ---- the cross-check ----

// The instruction as text, for the report and the generated code's comments.
std::string rt_disasm(const rt_rom& rom, const rt_insn& in);

// The cross-check of the partition against the stated map; returns the number of warnings.
int rt_crosscheck(const rt_rom& rom, const rt_map& map, const rt_program& prog, std::string& report);
