// The partition of the program into routines.
//
// Start points are the three vectors, every JSR target and every entry of the map's jump
// tables (of a table given by its room, the words that point at stated entries). From each, the walk follows fall-through (also past a conditional branch that is
// always taken: the translation does not judge conditions), branch targets and JMP absolute
// targets, wherever they land, even inside another instruction's bytes; it stops at RTS,
// RTI, JMP indirect, BRK, a jam, and after a JSR to the jump-table routine (its table
// follows). Walks that reach a common instruction form one routine, named by its lowest
// instruction address.
#include "dumps/routine_map.h"
#include <algorithm>
#include <cstdio>
#include <deque>
#include <numeric>

uint8_t rt_rom::byte(uint16_t addr) const {
    size_t n = prg.size();
    if (n <= 0x8000) return prg[(addr - 0x8000u) % n];
    return prg[n - 0x8000 + (addr - 0x8000u)];
}

bool rt_decode(const rt_rom& rom, uint32_t addr, rt_insn& out) {
    if (addr < 0x8000 || addr > 0xFFFF) return false;
    uint8_t op = rom.byte((uint16_t)addr);
    int len = cpu_map::length(cpu_map::at(op).mode);
    // An instruction whose operand would run past $FFFF is read from RAM by the CPU:
    // the interpreter keeps it.
    if (addr + len - 1 > 0xFFFF) return false;
    out.addr = (uint16_t)addr;
    out.op = op;
    out.len = (uint8_t)len;
    out.b1 = len > 1 ? rom.byte((uint16_t)(addr + 1)) : 0;
    out.b2 = len > 2 ? rom.byte((uint16_t)(addr + 2)) : 0;
    return true;
}

static int uf_find(std::vector<int>& p, int x) {
    while (p[x] != x) x = p[x] = p[p[x]];
    return x;
}

void rt_partition(const rt_rom& rom, const rt_map& map, rt_program& prog) {
    prog.owner.assign(65536, -1);
    std::vector<int> parent;
    std::deque<uint16_t> queue;
    std::vector<uint8_t> queued(65536, 0);
    auto add_start = [&](uint32_t a) {
        if (a < 0x8000 || a > 0xFFFF || queued[a]) return;
        queued[a] = 1;
        queue.push_back((uint16_t)a);
        prog.starts.push_back((uint16_t)a);
    };
    add_start(rom.byte(0xFFFC) | rom.byte(0xFFFD) << 8);
    add_start(rom.byte(0xFFFA) | rom.byte(0xFFFB) << 8);
    add_start(rom.byte(0xFFFE) | rom.byte(0xFFFF) << 8);
    for (const rt_table_site& t : map.tables) {
        int site = rt_table_at(rom, map, t);
        if (site < 0) {
            char w[160];
            snprintf(w, sizeof w, "jump table $%04X: no JSR $%04X there, its %d entries are not start points",
                     t.site, map.engine & 0xFFFF, t.count);
            prog.warnings.push_back(w);
            continue;
        }
        for (int i = 0; i < t.count; i++) {
            uint32_t p = (uint32_t)site + 3u + 2u * i;
            if (p + 1 > 0xFFFF) break;
            uint16_t target = (uint16_t)(rom.byte((uint16_t)p) | rom.byte((uint16_t)(p + 1)) << 8);
            if (rt_table_takes(map, t, target)) add_start(target);
        }
    }

    std::vector<uint8_t> engine_site(65536, 0);
    while (!queue.empty()) {
        uint16_t s = queue.front();
        queue.pop_front();
        if (prog.owner[s] >= 0) continue;
        rt_insn probe;
        if (!rt_decode(rom, s, probe)) continue;
        int id = (int)parent.size();
        parent.push_back(id);
        std::vector<uint16_t> stack{s};
        while (!stack.empty()) {
            uint16_t a = stack.back();
            stack.pop_back();
            int o = prog.owner[a];
            if (o == id) continue;
            if (o >= 0) {
                int r1 = uf_find(parent, o), r2 = uf_find(parent, id);
                if (r1 != r2) parent[r1] = r2;
                continue;
            }
            rt_insn in;
            if (!rt_decode(rom, a, in)) continue;
            prog.owner[a] = id;
            const cpu_map::opcode op = cpu_map::at(in.op);
            uint32_t next = a + in.len;
            uint16_t w = (uint16_t)(in.b1 | in.b2 << 8);
            auto follow = [&](uint32_t t) {
                rt_insn x;
                if (rt_decode(rom, t, x)) stack.push_back((uint16_t)t);
            };
            switch (op.kind) {
            case cpu_map::RTS: case cpu_map::RTI: case cpu_map::BRK: case cpu_map::JAM:
                break;
            case cpu_map::JMP:
                if (op.mode == cpu_map::ABS) follow(w);
                break;
            case cpu_map::JSR:
                add_start(w);
                if (map.engine >= 0 && w == map.engine) {
                    if (!engine_site[a]) prog.engine_sites.push_back(a);
                    engine_site[a] = 1;
                } else {
                    follow(next);
                }
                break;
            default:
                if (cpu_map::class_of(op.kind) == cpu_map::BRANCH) follow((a + 2 + (int8_t)in.b1) & 0xFFFF);
                follow(next);
                break;
            }
        }
    }

    // Components by their lowest address, in ascending order.
    std::vector<int> comp_of(parent.size(), -1);
    std::vector<uint16_t> lowest;
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++) {
        int o = prog.owner[a];
        if (o < 0) continue;
        int r = uf_find(parent, o);
        if (comp_of[r] < 0) {
            comp_of[r] = (int)prog.routines.size();
            rt_routine rt;
            rt.entry = (uint16_t)a;
            prog.routines.push_back(rt);
        }
        int k = comp_of[r];
        prog.owner[a] = k;
        prog.routines[k].addrs.push_back((uint16_t)a);
    }
    for (rt_routine& r : prog.routines) {
        char name[64];
        snprintf(name, sizeof name, "r_%s_%04X", map.unit.c_str(), r.entry);
        r.name = name;
        for (const auto& l : map.labels)
            if (l.first == r.entry) r.name += "_" + l.second;
    }
    std::sort(prog.engine_sites.begin(), prog.engine_sites.end());
}
