// The routine map: a text file of one statement per line, '#' starts a comment.
//
//   unit NAME                      the unit's name (default prg_8000)
//   engine $ADDR                   the jump-table routine: a JSR to it ends fall-through
//   table $SITE COUNT              a JSR to the engine at SITE, COUNT words of targets after it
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
#include "tools/recomp/recomp_tool.h"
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
            map.tables.push_back({a, (int)v, ""});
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
