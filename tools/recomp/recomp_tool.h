// The translator: a dump and a routine map in, the C++ source of a native unit out.
#pragma once
#include "dumps/routine_map.h"
#include <string>

struct rt_emit_options {
    std::string out_dir;
    std::string ns;               // namespace for test units, empty for the game
    int part_size = 400;          // instructions per function before a routine is split
};

// Writes a generated file through a temporary one, and only when its text changes, so that a
// rebuild after an unchanged run compiles nothing; false (and a message) when it cannot.
bool rt_write_file(const std::string& path, const std::string& text);

int rt_emit(const rt_rom& rom, const rt_map& map, const rt_program& prog, const rt_emit_options& opt);
