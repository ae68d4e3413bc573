// The routine map: a text file of one statement per line, '#' starts a comment.
//
//   unit NAME                      the unit's name (default prg_8000)
//   engine $ADDR                   the jump-table routine: a JSR to it ends fall-through
//   table $SITE COUNT [room] [or $ALT]
//                                  a JSR to the engine at SITE, COUNT words of targets after it;
//                                  "room": COUNT is the room the table has, and only the words
//                                  that point at stated entries are taken as entries; "or $ALT":
//                                  the call is also named at ALT, and whichever holds it counts
//   via $SITE $ENTRY...            entries stated to be reached through the table at SITE
//   exec $ADDR [ROUTINE]           exec-hook site (and the routine stated to hold it)
//   patch $ADDR [ROUTINE]          patch-hook site
//   operand $ADDR                  operand byte read from the dump at run time
//   label $ADDR NAME               a routine entered at ADDR is named r_<unit>_ADDR_NAME
//   routines N / instructions N    stated totals
//   file NAME $ADDR                routines from ADDR on are written to <unit>_NAME.cpp
//   insn $ADDR [MNEMONIC]          a stated instruction of the translation
//   nocode $LO-$HI                 a stated stretch without translated instructions
//   routine NAME [n=COUNT] [$LO-$HI | $LO-? | $ADDR]... [@$ENTRY]...
//                                  a stated routine: instruction count, code ranges, entries
#include "dumps/routine_map.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

static bool parse_num(const std::string& s, long& v) {
    if (s.empty()) return false;
    const char* p = s.c_str();
    int base = 10;
    if (*p == '$') { p++; base = 16; }
    else if (s.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) { p += 2; base = 16; }
    if (!*p) return false;
    char* end = nullptr;
    v = strtol(p, &end, base);
    return end && *end == 0;
}

static bool parse_addr(const std::string& s, uint16_t& a) {
    long v;
    if (!parse_num(s, v) || v < 0 || v > 0xFFFF) return false;
    a = (uint16_t)v;
    return true;
}

int rt_map_read(const char* path, rt_map& map) {
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "recomp: cannot open the map %s\n", path);
        return -1;
    }
    std::string text;
    char buf[4096];
    for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
    fclose(f);
    return rt_map_parse(path, text.c_str(), map);
}

int rt_map_parse(const char* name, const char* text, rt_map& map) {
    const char* path = name;
    char line[4096];
    int n = 0, errors = 0;
    auto bad = [&](const char* what) {
        fprintf(stderr, "recomp: %s:%d: %s\n", path, n, what);
        errors++;
    };
    // One line at a time, as long as a line buffer holds.
    auto next_line = [&]() {
        if (!*text) return false;
        size_t len = strcspn(text, "\n");
        size_t keep = len < sizeof line - 1 ? len : sizeof line - 1;
        memcpy(line, text, keep);
        line[keep] = 0;
        text += len + (text[len] == '\n');
        return true;
    };
    while (next_line()) {
        n++;
        if (char* h = strchr(line, '#')) *h = 0;
        std::istringstream in(line);
        std::vector<std::string> t;
        for (std::string w; in >> w;) t.push_back(w);
        if (t.empty()) continue;
        const std::string& k = t[0];
        uint16_t a = 0;
        long v = 0;
        if (k == "unit" && t.size() == 2) {
            map.unit = t[1];
        } else if (k == "engine" && t.size() == 2 && parse_addr(t[1], a)) {
            map.engine = a;
        } else if (k == "table" && t.size() >= 3 && parse_addr(t[1], a) && parse_num(t[2], v) && v > 0 && v <= 128) {
            rt_table_site ts;
            ts.site = a;
            ts.count = (int)v;
            bool ok = true;
            for (size_t i = 3; i < t.size() && ok; i++) {
                uint16_t alt;
                if (t[i] == "room") ts.room = true;
                else if (t[i] == "or" && i + 1 < t.size() && parse_addr(t[i + 1], alt)) ts.alt = alt, i++;
                else ok = false;
            }
            if (ok) map.tables.push_back(ts);
            else bad("bad table statement");
        } else if (k == "via" && t.size() >= 3 && parse_addr(t[1], a)) {
            rt_table_site* ts = nullptr;
            for (rt_table_site& x : map.tables)
                if (x.site == a) ts = &x;
            if (!ts) {
                bad("via: no table stated at that site");
                continue;
            }
            for (size_t i = 2; i < t.size(); i++) {
                uint16_t e;
                if (parse_addr(t[i], e)) ts->named.push_back(e);
                else bad("via: bad entry");
            }
        } else if ((k == "exec" || k == "patch") && (t.size() == 2 || t.size() == 3) && parse_addr(t[1], a)) {
            map.hooks.push_back({a, k == "exec", t.size() == 3 ? t[2] : ""});
        } else if (k == "operand" && t.size() == 2 && parse_addr(t[1], a) && a >= 0x8000) {
            map.operands.push_back(a);
        } else if (k == "label" && t.size() == 3 && parse_addr(t[1], a)) {
            map.labels.push_back({a, t[2]});
        } else if (k == "routines" && t.size() == 2 && parse_num(t[1], v)) {
            map.routine_total = (int)v;
        } else if (k == "instructions" && t.size() == 2 && parse_num(t[1], v)) {
            map.instruction_total = (int)v;
        } else if (k == "file" && t.size() == 3 && parse_addr(t[2], a)) {
            map.files.push_back({t[1], a});
        } else if (k == "insn" && (t.size() == 2 || t.size() == 3) && parse_addr(t[1], a)) {
            map.insns.push_back({a, t.size() == 3 ? t[2] : ""});
        } else if (k == "nocode" && t.size() == 2 && t[1].find('-') != std::string::npos) {
            uint16_t lo, hi;
            size_t dash = t[1].find('-');
            if (parse_addr(t[1].substr(0, dash), lo) && parse_addr(t[1].substr(dash + 1), hi) && hi >= lo)
                map.nocode.push_back({lo, hi, false});
            else
                bad("bad range");
        } else if (k == "routine" && t.size() >= 2) {
            rt_stated_routine r;
            r.name = t[1];
            r.line = n;
            for (size_t i = 2; i < t.size(); i++) {
                const std::string& w = t[i];
                size_t dash = w.find('-');
                uint16_t lo, hi;
                if (w.compare(0, 2, "n=") == 0 && parse_num(w.substr(2), v)) {
                    r.instructions = (int)v;
                } else if (w[0] == '@' && parse_addr(w.substr(1), a)) {
                    r.entries.push_back(a);
                } else if (dash != std::string::npos && parse_addr(w.substr(0, dash), lo)) {
                    std::string e = w.substr(dash + 1);
                    if (e == "?") r.ranges.push_back({lo, lo, true});
                    else if (parse_addr(e, hi) && hi >= lo) r.ranges.push_back({lo, hi, false});
                    else bad("bad range");
                } else if (parse_addr(w, a)) {
                    r.ranges.push_back({a, a, false});
                } else {
                    bad("bad routine field");
                }
            }
            // Statements of one routine on several lines add up.
            bool merged = false;
            for (rt_stated_routine& o : map.routines)
                if (o.name == r.name) {
                    if (r.instructions >= 0) o.instructions = r.instructions;
                    o.ranges.insert(o.ranges.end(), r.ranges.begin(), r.ranges.end());
                    o.entries.insert(o.entries.end(), r.entries.begin(), r.entries.end());
                    merged = true;
                }
            if (!merged) map.routines.push_back(r);
        } else {
            bad("unknown or malformed statement");
        }
    }
    return errors ? -1 : 0;
}

int rt_table_at(const rt_rom& rom, const rt_map& map, const rt_table_site& t) {
    for (int a : {(int)t.site, t.alt}) {
        rt_insn in;
        if (a >= 0 && map.engine >= 0 && rt_decode(rom, (uint32_t)a, in) && in.op == 0x20 &&
            (in.b1 | in.b2 << 8) == map.engine)
            return a;
    }
    return -1;
}

bool rt_table_takes(const rt_map& map, const rt_table_site& t, uint16_t target) {
    if (!t.room) return true;
    std::string prefix = "r_" + map.unit + "_";
    for (const rt_stated_routine& r : map.routines) {
        unsigned e = 0;
        if (r.name.compare(0, prefix.size(), prefix) == 0 && sscanf(r.name.c_str() + prefix.size(), "%4x", &e) == 1 &&
            e == target)
            return true;
        for (uint16_t x : r.entries)
            if (x == target) return true;
    }
    for (const auto& l : map.labels)
        if (l.first == target) return true;
    return false;
}
