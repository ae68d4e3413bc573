// quill-recomp: translates the 6502 program of a dump into a native unit.
//
//   quill-recomp --dump FILE --map FILE --out DIR [--namespace NS] [--report FILE]
//                [--identity FILE] [--part-size N] [--list FILE]
//
// The dump is anything the cartridge loader accepts, or a MAME set zip of the game: its
// program is then assembled by the facts its chips hold, and its two character chips are
// put in the order their contents tell (when they do not, the unit fits the dump with the
// two either way round). The unit's sources go to DIR; the cross-check against the map is
// printed and written to the report file; --identity writes the identity rows of the dump
// for the cartridge module; --list writes the routines found as `routine` statements of a
// map.
//
// With --identity the dump must be the game (its program holds the game's facts). When the
// map does not fit it exactly, the build says which statements did not fit and makes a
// unit without routines: the program then plays the dump on the interpreter.
#include "tools/recomp/recomp_tool.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "dumps/gamefacts.h"
#include "dumps/gamefit.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void usage() {
    fprintf(stderr,
            "usage: quill-recomp --dump FILE --map FILE --out DIR [--namespace NS] [--report FILE]\n"
            "                    [--identity FILE] [--part-size N] [--list FILE]\n");
}

static std::string base_name(const std::string& p) {
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}

static std::string sha1_text(const uint8_t* data, size_t n) {
    uint8_t d[20];
    char t[41];
    rom_sha1(data, n, d);
    rom_hex(d, 20, t);
    return t;
}

// The masked digest of PRG + CHR: the operand bytes zeroed.
static std::string masked_sha1(const rt_map& map, const std::vector<uint8_t>& prg, const std::vector<uint8_t>& chr) {
    std::vector<uint8_t> buf = prg;
    buf.insert(buf.end(), chr.begin(), chr.end());
    for (uint16_t a : map.operands) buf[a - 0x8000] = 0;
    return sha1_text(buf.data(), buf.size());
}

// A MAME set of the game (a clone set's zip with the parent's beside it too): its program
// assembled by the facts of its chips, its two character chips in the order they tell, or
// the zip's order when they do not (*told says which). 1 done, 0 not a zip, -1 a zip that
// is not the game's set (why).
static int load_mame_set(const char* path, const rt_map& map, rt_rom& rom, bool* told, std::string& why) {
    std::vector<std::vector<uint8_t>> rest;
    char msg[240];
    int r = gamefit_set_program_file(path, rom.prg, rest, msg, sizeof msg);
    if (r != 1) {
        why = msg;
        rom.prg.clear();
        return r;
    }
    if (rest.size() != 2) {
        snprintf(msg, sizeof msg, "it holds %zu chips of 8 KiB beside its program, not two", rest.size());
        why = msg;
        rom.prg.clear();
        return -1;
    }
    int order = gamefit_set_chr_order(rom.prg, rest, msg, sizeof msg);
    *told = order >= 0;
    if (order == 1) std::swap(rest[0], rest[1]);
    rom.chr = rest[0];
    rom.chr.insert(rom.chr.end(), rest[1].begin(), rest[1].end());
    std::vector<uint8_t> img = rom.prg;
    img.insert(img.end(), rom.chr.begin(), rom.chr.end());
    rom.sha1_hex = sha1_text(img.data(), img.size());
    rom.sha1_masked_hex = masked_sha1(map, rom.prg, rom.chr);
    if (!*told) {
        std::vector<uint8_t> swapped = rest[1];
        swapped.insert(swapped.end(), rest[0].begin(), rest[0].end());
        rom.sha1_masked_swapped_hex = masked_sha1(map, rom.prg, swapped);
    }
    return 1;
}

// The partition as map statements: each routine with its count and its runs of code.
static std::string list_routines(const rt_rom& rom, const rt_program& prog) {
    std::string t;
    for (const rt_routine& r : prog.routines) {
        char buf[64];
        snprintf(buf, sizeof buf, "routine %s n=%zu", r.name.c_str(), r.addrs.size());
        t += buf;
        size_t i = 0;
        while (i < r.addrs.size()) {
            uint16_t lo = r.addrs[i], last = lo;
            rt_insn in;
            rt_decode(rom, last, in);
            while (i + 1 < r.addrs.size() && r.addrs[i + 1] == last + in.len) {
                last = r.addrs[++i];
                rt_decode(rom, last, in);
            }
            i++;
            if (lo == last) snprintf(buf, sizeof buf, " $%04X", lo);
            else snprintf(buf, sizeof buf, " $%04X-$%04X", lo, last);
            t += buf;
        }
        t += "\n";
    }
    return t;
}

int main(int argc, char** argv) {
    const char *dump = nullptr, *map_path = nullptr, *report_path = nullptr, *identity = nullptr, *list = nullptr;
    rt_emit_options opt;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) { usage(); return 2; }
        if (a == "--dump") dump = v;
        else if (a == "--map") map_path = v;
        else if (a == "--out") opt.out_dir = v;
        else if (a == "--namespace") opt.ns = v;
        else if (a == "--report") report_path = v;
        else if (a == "--identity") identity = v;
        else if (a == "--part-size") opt.part_size = atoi(v);
        else if (a == "--list") list = v;
        else { usage(); return 2; }
        i++;
    }
    if (!dump || !map_path || opt.out_dir.empty() || opt.part_size < 1) {
        usage();
        return 2;
    }

    rt_map map;
    if (rt_map_read(map_path, map) != 0) return 1;
    rt_rom rom;
    rom.path = base_name(dump);
    // A zip is first tried as the set: the cartridge loader knows no set before the dump.
    std::string set_why;
    bool chr_told = false;
    int set = load_mame_set(dump, map, rom, &chr_told, set_why);
    bool from_set = set == 1;
    if (!from_set && cart_load(dump) != 0) {
        if (set < 0)
            fprintf(stderr, "recomp: %s is not a MAME set of VS. Quillrun: %s\n", rom.path.c_str(), set_why.c_str());
        else
            fprintf(stderr, "recomp: cannot load the dump %s\n", dump);
        return 1;
    }
    if (!from_set) {
        rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
        if (cart.chr && cart.chr_size) rom.chr.assign(cart.chr, cart.chr + cart.chr_size);
        rom.sha1_hex = cart.sha1_hex;
    }
    if (rom.prg.empty()) {
        fprintf(stderr, "recomp: the dump %s has no program\n", dump);
        return 1;
    }
    if (rom.prg.size() > 0x8000)
        fprintf(stderr, "recomp: warning: %s has %zu KiB of program; the last 32 KiB are taken as $8000-$FFFF\n",
                rom.path.c_str(), rom.prg.size() / 1024);
    // The masked digest exists only for a 32 KiB program, as the fit test checks it.
    if (rom.prg.size() == 0x8000 && !from_set) rom.sha1_masked_hex = masked_sha1(map, rom.prg, rom.chr);
    // The game's own unit is made only from the game: a dump of other sizes, or one whose
    // program is not the game's, is not it (the reasons the program gives for it).
    char facts_why[200] = "";
    if (identity && !gamefacts_image(rom.prg.data(), rom.prg.size(), rom.chr.data(), rom.chr.size(), facts_why,
                                     sizeof facts_why)) {
        fprintf(stderr, "recomp: %s is not VS. Quillrun: %s\n", rom.path.c_str(), facts_why);
        return 1;
    }

    rt_program prog;
    rt_partition(rom, map, prog);
    std::string report;
    int warnings = rt_crosscheck(rom, map, prog, report);
    fputs(report.c_str(), stdout);
    fflush(stdout);
    if (report_path && !rt_write_file(report_path, report)) return 1;
    // The game, but the map does not fit it exactly: native code is not built from it. The
    // unit has no routines, so the program plays the dump on the interpreter.
    bool native = !(identity && warnings);
    if (!native) {
        fprintf(stderr, "recomp: %s is VS. Quillrun, but %d statement%s of the routine map do%s not fit it:\n",
                rom.path.c_str(), warnings, warnings == 1 ? "" : "s", warnings == 1 ? "es" : "");
        for (size_t at = report.find("warning: "); at != std::string::npos; at = report.find("warning: ", at + 1))
            fprintf(stderr, "recomp:   %s\n", report.substr(at + 9, report.find('\n', at) - at - 9).c_str());
        fprintf(stderr, "recomp: this build has no native code; the program plays the dump on the interpreter\n");
        rt_rom none = rom;
        none.sha1_hex.clear();
        none.sha1_masked_hex.clear();
        none.sha1_masked_swapped_hex.clear();
        rt_program empty;
        empty.owner.assign(65536, -1);
        if (rt_emit(none, map, empty, opt) != 0) return 1;
    } else if (rt_emit(rom, map, prog, opt) != 0) {
        return 1;
    }
    if (list && !rt_write_file(list, list_routines(rom, prog))) return 1;

    if (identity) {
        std::string t = "// Generated by quill-recomp from " + rom.path + "; do not edit.\n";
        if (from_set && !chr_told) {
            // Which character chip comes first is not known: no digest row can be made.
            t += "// A MAME set: no rows until the program has seen the dump.\n";
            fprintf(stderr, "recomp: %s is a MAME set of VS. Quillrun: native code built from its program chips; "
                            "open your .nes dump once in the program so that the set is known\n", rom.path.c_str());
        } else {
            t += "QUILL_KNOWN_ROM(\"" + rom.sha1_hex + "\", \"VS. Quillrun\")\n";
            // The arcade board's six 8 KiB chips in image order: four PRG, two CHR.
            std::vector<uint8_t> img = rom.prg;
            img.insert(img.end(), rom.chr.begin(), rom.chr.end());
            char row[160];
            uint32_t c[6];
            for (int j = 0; j < 6; j++) c[j] = rom_crc32(img.data() + j * 0x2000, 0x2000);
            snprintf(row, sizeof row, "QUILL_CHIP_CRC(0, 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X)\n", c[0], c[1],
                     c[2], c[3], c[4], c[5]);
            t += row;
        }
        if (!rt_write_file(identity, t)) return 1;
    }
    printf("recomp: %zu routines written to %s (%d warning%s)\n", native ? prog.routines.size() : (size_t)0,
           opt.out_dir.c_str(), warnings, warnings == 1 ? "" : "s");
    return 0;
}
