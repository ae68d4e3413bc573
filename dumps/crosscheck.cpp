// The cross-check: the partition found in the dump against what the map states. Every
// difference is reported as a warning; nothing in the translation is changed by it.
#include "dumps/routine_map.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Collects the report in memory. Plain lines go in through put and differences through warn, so
// the warning count matches the number of lines that carry the warning prefix, and that count
// becomes the result of rt_crosscheck.
struct reporter {
    std::string text;
    int warnings = 0;
    // Both entry points format here. A line longer than 1023 characters is cut by vsnprintf rather
    // than overrunning the buffer, and the newline is added afterwards, so callers leave it out of
    // their formats and a cut line still ends properly.
    void line(const char* prefix, const char* f, va_list ap) {
        char buf[1024];
        vsnprintf(buf, sizeof buf, f, ap);
        text += prefix;
        text += buf;
        text += "\n";
    }
    void put(const char* f, ...) {
        va_list ap;
        va_start(ap, f);
        line("", f, ap);
        va_end(ap);
    }
    void warn(const char* f, ...) {
        va_list ap;
        va_start(ap, f);
        line("  warning: ", f, ap);
        va_end(ap);
        warnings++;
    }
};

}  // namespace

// Returns the number of warnings and replaces report with the whole text. The order matters:
// owner_name and cover are set up first because the later sections look addresses up in them, and
// the engine call sites can be judged only after the listed tables have been walked.
int rt_crosscheck(const rt_rom& rom, const rt_map& map, const rt_program& prog, std::string& report) {
    reporter rp;
    // Names the routine that has an instruction starting at the address. An empty string means
    // that none does, which is also the answer for an operand byte or an address outside
    // $8000-$FFFF. The range test has to come first, since it guards the index into prog.owner.
    auto owner_name = [&](uint32_t a) -> std::string {
        if (a < 0x8000 || a > 0xFFFF || prog.owner[a] < 0) return "";
        return prog.routines[prog.owner[a]].name;
    };
    // Which instruction of the translation covers each byte (the last one written wins;
    // overlapping decodes are rare and reported below).
    std::vector<int32_t> cover(65536, -1);
    std::vector<int> overlaps;
    // The counter is wider than 16 bits because $FFFF is itself visited: a uint16_t would wrap to
    // 0 and the loop would never end.
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++) {
        if (prog.owner[a] < 0) continue;
        rt_insn in;
        rt_decode(rom, a, in);
        for (uint32_t b = a; b < a + in.len; b++) {
            // Addresses are walked upwards, so a first byte that is already covered belongs to an
            // instruction starting lower down. With a three-byte instruction at $8000 and another
            // start at $8001, the second is listed as an overlap and then takes over $8001 in
            // cover.
            if (cover[b] >= 0 && b == a) overlaps.push_back((int)a);
            cover[b] = (int32_t)a;
        }
    }
    size_t total = 0;
    for (const rt_routine& r : prog.routines) total += r.addrs.size();

    rp.put("cross-check of %s against the routine map", rom.path.c_str());

    // Routines.
    std::map<std::string, const rt_routine*> found;
    for (const rt_routine& r : prog.routines) found[r.name] = &r;
    std::set<std::string> stated;
    for (const rt_stated_routine& s : map.routines) stated.insert(s.name);
    // A negative routine_total means that the map gives no total. The number of distinct stated
    // names stands in for it, so a routine stated twice counts once.
    int expected = map.routine_total >= 0 ? map.routine_total : (int)stated.size();
    rp.put("routines: %zu found, %d expected (%zu named in the map)", prog.routines.size(), expected, stated.size());
    if ((int)prog.routines.size() != expected) rp.warn("the number of routines differs");
    for (const std::string& n : stated)
        if (!found.count(n)) {
            std::string where;
            // The stated entry may lie in a routine found under another name.
            unsigned a = 0;
            // A missing name of the form prefix plus hex digits still tells its entry address. For
            // unit "ab", r_ab_8123 yields $8123, and the routine that owns this address is added
            // to the warning, which shows a routine found under another name rather than one not
            // found at all.
            std::string prefix = "r_" + map.unit + "_";
            if (n.compare(0, prefix.size(), prefix) == 0 && sscanf(n.c_str() + prefix.size(), "%4x", &a) == 1 &&
                !owner_name(a).empty())
                where = ", its entry lies in " + owner_name(a);
            rp.warn("missing: %s%s", n.c_str(), where.c_str());
        }
    for (const rt_routine& r : prog.routines)
        if (!stated.count(r.name)) rp.warn("extra: %s (%zu instructions)", r.name.c_str(), r.addrs.size());

    rp.put("instructions: %zu found, %s expected", total,
           map.instruction_total >= 0 ? std::to_string(map.instruction_total).c_str() : "none");
    if (map.instruction_total >= 0 && (int)total != map.instruction_total) rp.warn("the number of instructions differs");
    for (int a : overlaps) rp.put("  overlapping decode: $%04X lies inside another instruction", a);

    // Stated ranges.
    int ranges = 0, covered = 0, first_byte = 0, last_byte = 0, counts = 0, counts_ok = 0;
    for (const rt_stated_routine& s : map.routines) {
        auto f = found.find(s.name);
        const rt_routine* r = f == found.end() ? nullptr : f->second;
        // Each range gets one verdict. The start is checked first, then the end, then the bytes
        // between, and the first failure ends the matter, so one wrong address does not produce a
        // string of warnings.
        for (const rt_range& g : s.ranges) {
            ranges++;
            char rs[32];
            if (g.open) snprintf(rs, sizeof rs, "$%04X-?", g.lo);
            else if (g.lo == g.hi) snprintf(rs, sizeof rs, "$%04X", g.lo);
            else snprintf(rs, sizeof rs, "$%04X-$%04X", g.lo, g.hi);
            std::string o = owner_name(g.lo);
            if (o.empty()) {
                rp.warn("%s %s: not covered, $%04X is no instruction", s.name.c_str(), rs, g.lo);
                continue;
            }
            if (o != s.name) {
                rp.warn("%s %s: not covered, $%04X is in %s", s.name.c_str(), rs, g.lo, o.c_str());
                continue;
            }
            // Without a stated end there is nothing more to compare: a start in the right routine
            // is enough to count the range as covered.
            if (g.open) {
                covered++;
                rp.put("  %s %s: covered from its start (its end is not stated)", s.name.c_str(), rs);
                continue;
            }
            // The end may be given in two ways, as the first byte of the last instruction or as
            // its last byte, and either is accepted. For a JSR at $8010 both $8010 and $8012 are
            // good ends, while $8011 is not.
            bool end_first = owner_name(g.hi) == s.name;
            bool end_last = false;
            // A 6502 instruction has one to three bytes, so one that ends at g.hi starts at most
            // two bytes before it. For the end $8012, back = 2 tries $8010, and a length of 3
            // gives $8010 + 3 - 1 = $8012.
            for (int back = 0; back < 3 && !end_last; back++) {
                uint32_t a = (uint32_t)g.hi - back;
                // An instruction that starts before the range must not vouch for its end.
                if (a < g.lo || owner_name(a) != s.name) continue;
                rt_insn in;
                rt_decode(rom, a, in);
                end_last = a + in.len - 1 == g.hi;
            }
            std::string foreign;
            int holes = 0;
            for (uint32_t a = g.lo; a <= g.hi; a++) {
                std::string w = owner_name(a);
                // Only the first foreign instruction is kept, as one is enough to reject the
                // range.
                if (!w.empty() && w != s.name && foreign.empty()) {
                    char b[96];
                    snprintf(b, sizeof b, "$%04X is in %s", a, w.c_str());
                    foreign = b;
                }
                // Going by cover rather than owner_name lets operand bytes count as filled. A hole
                // is a byte under no instruction or under another routine's. Holes alone do not
                // fail a range, so data may lie between a routine's instructions.
                if (cover[a] < 0 || owner_name((uint32_t)cover[a]) != s.name) holes++;
            }
            if (!end_first && !end_last) {
                rp.warn("%s %s: not covered, the end $%04X is neither an instruction nor the last byte of one",
                        s.name.c_str(), rs, g.hi);
            } else if (!foreign.empty()) {
                rp.warn("%s %s: not covered, %s", s.name.c_str(), rs, foreign.c_str());
            } else {
                covered++;
                // A one-address range ends where it starts and is counted under neither form of
                // ending. Open ranges are left out as well, so the two figures need not add up to
                // the covered total.
                if (end_first && g.hi != g.lo) first_byte++;
                if (end_last && !end_first) last_byte++;
                // The end may be stated as the last instruction's first byte: its bytes then
                // run past the range and are not holes.
                if (holes > 0)
                    rp.put("  %s %s: covered, %d byte%s of it hold no instruction of the routine", s.name.c_str(), rs,
                           holes, holes == 1 ? "" : "s");
                else
                    rp.put("  %s %s: covered", s.name.c_str(), rs);
            }
        }
        // A negative count means none was stated. When the routine was not found, the statement is
        // counted but not warned about here, because the missing name has already been reported.
        if (s.instructions >= 0) {
            counts++;
            if (r && (int)r->addrs.size() == s.instructions) {
                counts_ok++;
                rp.put("  %s: %d instructions, as stated", s.name.c_str(), s.instructions);
            } else if (r) rp.warn("%s: %d instructions stated, %zu found", s.name.c_str(), s.instructions, r->addrs.size());
        }
        if (r)
            for (uint16_t e : s.entries)
                if (owner_name(e) != s.name)
                    rp.warn("%s: stated entry $%04X is %s", s.name.c_str(), e,
                            owner_name(e).empty() ? "no instruction" : ("in " + owner_name(e)).c_str());
    }
    rp.put("stated ranges: %d, %d covered (%d ending on the last instruction's first byte, %d on its last byte)",
           ranges, covered, first_byte, last_byte);
    rp.put("instruction counts: %d stated, %d equal", counts, counts_ok);

    // Jump tables.
    int entries = 0, landing = 0;
    std::set<uint16_t> listed;
    for (const rt_table_site& t : map.tables) {
        int at = rt_table_at(rom, map, t);
        if (at < 0) {
            // The stated address is recorded even though the table is rejected, so that the check
            // of engine sites further down does not warn about the same address again.
            listed.insert(t.site);
            rp.warn("jump table at $%04X: the site is no JSR $%04X (bytes %02X %02X %02X)", t.site, map.engine & 0xFFFF,
                    rom.byte(t.site), rom.byte((uint16_t)(t.site + 1)), rom.byte((uint16_t)(t.site + 2)));
            continue;
        }
        uint16_t site = (uint16_t)at;
        listed.insert(site);
        if (site != t.site) rp.put("  jump table at $%04X: its call is at $%04X, the other address it is named at", t.site, site);
        if (owner_name(site).empty()) rp.warn("jump table at $%04X: the JSR is not reached by the translation", site);
        // landing runs over all tables, so its value on entry is kept and subtracted to give this
        // table's own share.
        int here = landing, taken = 0;
        std::set<uint16_t> words;
        for (int i = 0; i < t.count; i++) {
            // The words follow the three-byte JSR, low byte first. For a site at $8100, word 2 is
            // read from $8100 + 3 + 4 = $8107 and $8108.
            uint32_t p = site + 3u + 2u * i;
            uint16_t target = (uint16_t)(rom.byte((uint16_t)p) | rom.byte((uint16_t)(p + 1)) << 8);
            // Recorded before the test below, so a word that is not taken as an entry can still
            // match one of the named entries.
            words.insert(target);
            if (!rt_table_takes(map, t, target)) {
                rp.put("  jump table at $%04X, word %d: $%04X is no stated entry, so no entry of a table given by its "
                       "room", site, i, target);
                continue;
            }
            taken++;
            entries++;
            if (owner_name(target).empty()) {
                rp.warn("jump table at $%04X, entry %d: $%04X is no instruction", site, i, target);
                continue;
            }
            landing++;
            if (cover[target] >= 0 && cover[target] != target)
                rp.put("  jump table at $%04X, entry %d: $%04X lies inside the instruction at $%04X", site, i,
                       target, cover[target]);
        }
        rp.put("  jump table at $%04X: %d entries%s, %d landing on instructions", site, taken,
               t.room ? " in its room" : "", landing - here);
        // Which entry a word holds is the dump's: those the map names are counted, not required.
        if (!t.named.empty()) {
            int held = 0;
            for (uint16_t e : t.named) held += words.count(e) ? 1 : 0;
            rp.put("  jump table at $%04X: %d of the %zu entries stated to be reached through it are among its words",
                   site, held, t.named.size());
        }
    }
    rp.put("jump tables: %zu listed, %d entries, %d landing on instructions", map.tables.size(), entries, landing);
    // Looks from the other side: calls of the engine found by the translation that no table in the
    // map accounts for. It relies on listed being complete, hence its place after the table loop.
    for (uint16_t s : prog.engine_sites)
        if (!listed.count(s)) rp.warn("JSR $%04X at $%04X has no table in the map", map.engine & 0xFFFF, s);

    // Hooks and operands.
    int hooks_ok = 0;
    for (const rt_hook& h : map.hooks) {
        std::string o = owner_name(h.addr);
        const char* kind = h.exec ? "exec" : "patch";
        // A hook stated without a routine only has to sit on an instruction; one with a routine
        // must sit in that routine too.
        if (o.empty()) rp.warn("%s hook $%04X is no instruction", kind, h.addr);
        else if (!h.routine.empty() && o != h.routine)
            rp.warn("%s hook $%04X is in %s, stated %s", kind, h.addr, o.c_str(), h.routine.c_str());
        else {
            hooks_ok++;
            rp.put("  %s hook $%04X: an instruction of %s", kind, h.addr, o.c_str());
        }
    }
    rp.put("hooks: %zu listed, %d at instructions where stated", map.hooks.size(), hooks_ok);
    for (uint16_t a : map.operands) {
        int holder = cover[a];
        // A holder equal to the address means that the byte is an opcode, not an operand. For an
        // instruction at $8010, $8011 passes and is reported as byte 1 of it.
        if (holder < 0 || holder == a) {
            rp.warn("operand $%04X is no operand byte of a translated instruction", a);
            continue;
        }
        rt_insn in;
        rt_decode(rom, (uint32_t)holder, in);
        rp.put("operand $%04X: byte %d of %s at $%04X", a, a - holder, rt_disasm(rom, in).c_str(), holder);
    }
    for (const rt_stated_insn& si : map.insns) {
        rt_insn in;
        if (owner_name(si.addr).empty() || !rt_decode(rom, si.addr, in)) {
            rp.warn("$%04X: stated %s, no instruction of the translation", si.addr,
                    si.mnemonic.empty() ? "an instruction" : si.mnemonic.c_str());
            continue;
        }
        std::string d = rt_disasm(rom, in);
        // Only the leading characters are compared, so the operand text after the mnemonic plays
        // no part. An empty mnemonic matches whatever is there, and the statement then just
        // requires an instruction at the address.
        if (d.compare(0, si.mnemonic.size(), si.mnemonic) != 0)
            rp.warn("$%04X: stated %s, the translation holds %s", si.addr, si.mnemonic.c_str(), d.c_str());
        else
            rp.put("$%04X: %s in %s", si.addr, d.c_str(), owner_name(si.addr).c_str());
    }
    for (const rt_range& g : map.nocode)
        for (uint32_t a = g.lo; a <= g.hi; a++)
            if (!owner_name(a).empty()) {
                rp.warn("$%04X-$%04X: stated without code, $%04X is an instruction of %s", g.lo, g.hi, a,
                        owner_name(a).c_str());
                // One warning per range is enough, even if it is full of instructions.
                break;
            }
    // A label must name the entry of its routine, not just an instruction within it. The emptiness
    // test comes first because it keeps a negative owner from being used as an index.
    for (const auto& l : map.labels)
        if (owner_name(l.first).empty() || prog.routines[prog.owner[l.first]].entry != l.first)
            rp.warn("label %s: $%04X is no routine entry", l.second.c_str(), l.first);

    // The translation's own warnings join the report and the count, so they have to be added
    // before the total is written.
    for (const std::string& w : prog.warnings) rp.warn("%s", w.c_str());
    rp.put("%d warning%s", rp.warnings, rp.warnings == 1 ? "" : "s");
    report = rp.text;
    return rp.warnings;
}
