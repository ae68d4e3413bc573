// quill-gameshape: writes, from the game's routine map, a 6502 program laid out as the game
// is, so that the translator, the native runtime and the layers that hook into the game's
// addresses can be run on something shaped like it without the player's dump.
//
//   quill-gameshape --map native/prg_8000.map --ram native/game_ram.h --asm shape.asm
//                   --out game_shape.nes [--report FILE]
//
// The hand-written part (shape.asm) is the frame code and a small level at the game's own
// addresses. Every other stated routine is built here: each of its stated ranges covered by
// instructions from its entry (around the data stated inside a range, which the code jumps
// over), the stretches of routines with no stated range placed where their entries lie,
// jump tables after their JSR $90BB whose words are the entries the map states to be reached
// through them (then lone returns), the stated entries, hook sites and patch sites on
// instruction starts, and the stated instruction counts met exactly. An entry reached
// through a table is reached by nothing else: no call, jump or branch of the program leads
// to it, so only the walk's start points from the tables find it. The instructions touch
// only scratch memory (zero page $F2-$FF and work RAM $6700-$67FF) and read RAM and ROM, so
// any of them may run at any time; one routine (the exerciser) calls every other entry of
// them in turn, one group a frame, and every routine a table reaches through its table's
// call. The program's partition is then cross-checked against the map with the
// translator's own code, and the program checked to be the game by its facts; the image is
// written only when neither has anything to say.
#include "tools/gameshape/asm.h"
#include "dumps/routine_map.h"
#include "dumps/gamefacts.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    fprintf(stderr, "gameshape: %s\n", why.c_str());
    exit(1);
}

std::string hex4(uint32_t a) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", a);
    return b;
}

bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// ---- the image under construction ----

enum cell_kind : uint8_t { C_FREE, C_CODE, C_DATA, C_GAP };

struct image {
    uint8_t byte[0x10000] = {};
    cell_kind kind[0x10000] = {};
    bool start[0x10000] = {};         // an instruction begins here
    int owner[0x10000];               // routine of the instruction byte, -1
    image() { std::fill(owner, owner + 0x10000, -1); }
};

image img;

void put_code(uint16_t a, const uint8_t* b, int len, int routine) {
    for (int i = 0; i < len; i++) {
        uint32_t x = (uint32_t)a + i;
        if (x > 0xFFFF || img.kind[x] != C_FREE) fail("two things at " + hex4(x));
        img.kind[x] = C_CODE;
        img.byte[x] = b[i];
        img.owner[x] = routine;
    }
    img.start[a] = true;
}

void put_data(uint16_t a, uint8_t v) {
    if (img.kind[a] != C_FREE) fail("two things at " + hex4(a));
    img.kind[a] = C_DATA;
    img.byte[a] = v;
}

// ---- the map ----

struct routine_info {
    std::string name;
    uint16_t entry = 0;
    int n = -1;
    std::vector<rt_range> ranges;
    std::vector<uint16_t> entries;
    std::vector<std::pair<uint16_t, int>> tables;   // its jump tables: JSR $90BB site, entries
    bool at_site(uint32_t a) const {
        for (const auto& t : tables)
            if (t.first == a) return true;
        return false;
    }
    int table_count(uint32_t site) const {
        for (const auto& t : tables)
            if (t.first == site) return t.second;
        return 0;
    }
    bool live = false;                // has code of its own in shape.asm
    bool host = false;                // holds the exerciser
    int overlap_decodes = 0;          // decodes inside its own instructions (counted by the map)
};

std::vector<routine_info> routines;
std::map<std::string, int> by_name;
rt_map gmap;


// ---- pieces: the stretches of code each built routine gets ----

// How a built piece ends: RTS, a JMP to the routine's next piece, its jump table's JSR, or
// an instruction of the hand-written pins that ends the flow there (T_PINNED).
enum term_kind { T_LIVE, T_RTS, T_JMP, T_LEAF, T_PINNED };

struct fixed_insn {                   // an instruction the piece must hold at addr
    uint16_t addr;
    uint8_t b[3];
    uint8_t len;
    int branch_to = -1;               // a branch whose target is another piece's start (patched)
};

struct piece {
    int r;
    uint32_t lo, end;                 // [lo, end)
    uint32_t max_end;
    bool closed, live;
    std::set<uint32_t> bounds;        // instruction starts the piece must have
    int site = -1;
    bool entered = false;
    term_kind term = T_RTS;
    uint32_t jmp_to = 0;
    std::vector<fixed_insn> added;    // connectors and entries the layout adds
    std::vector<std::pair<uint32_t, uint32_t>> gaps;   // [a, b) to fill
};

std::vector<piece> pieces;

// A filler gap: bytes [a, a+len) of routine r with count instructions.
struct gap_plan {
    uint32_t a, len;
    int r;
    bool keep;
    int count = 0;
    int lo_count() const { return (int)((len + 2) / 3); }
    int hi_count() const { return (int)len; }
};

std::vector<gap_plan> gaps;

// Entries reached only through a jump table: no instruction of the program branches to one.
std::set<uint32_t> via_entries;

// ---- deterministic choices ----

uint32_t rng_state = 0x1234567u;
uint32_t rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

// ---- filler instructions ----

const uint8_t scratch_zp_lo = 0xF2, scratch_zp_hi = 0xFF;

uint8_t scratch_zp() { return (uint8_t)(scratch_zp_lo + rnd() % (scratch_zp_hi - scratch_zp_lo + 1)); }
uint16_t scratch_abs() { return (uint16_t)(0x6700 + rnd() % 0x100); }
uint16_t rom_base() { return (uint16_t)(0x8000 + rnd() % 0x7E00); }
uint16_t ram_any() { return (uint16_t)(rnd() % 0x800); }

int op(const char* m, cpu_map::address_mode md) {
    int o = asm_opcode(m, md);
    if (o < 0) fail(std::string("no opcode ") + m);
    return o;
}

// One instruction of length len at a (next = the address after it, after2 = the start of the
// instruction after that, or 0 when there is none in the gap).
void filler_insn(uint32_t a, int len, bool keep, uint32_t after2, uint8_t* b) {
    b[1] = b[2] = 0;
    if (len == 1) {
        static const char* const free1[] = {"TAX", "TAY", "TXA", "TYA", "INX", "INY", "DEX", "DEY",
                                            "CLC", "SEC", "CLV", "NOP"};
        static const char* const shift[] = {"ASL", "LSR", "ROL", "ROR"};
        static const char* const keep1[] = {"NOP", "CLC", "SEC", "CLV"};
        if (keep) b[0] = (uint8_t)op(keep1[rnd() % 4], cpu_map::IMP);
        else if (rnd() % 5 == 0) b[0] = (uint8_t)op(shift[rnd() % 4], cpu_map::ACC);
        else b[0] = (uint8_t)op(free1[rnd() % 12], cpu_map::IMP);
        return;
    }
    if (len == 2) {
        if (after2 && rnd() % 6 == 0) {
            static const char* const br[] = {"BCC", "BCS", "BNE", "BEQ", "BPL", "BMI", "BVC", "BVS"};
            b[0] = (uint8_t)op(br[rnd() % 8], cpu_map::REL);
            b[1] = (uint8_t)(after2 - (a + 2));
            return;
        }
        static const char* const rmw[] = {"INC", "DEC", "ASL", "LSR", "ROL", "ROR"};
        if (keep) {
            if (rnd() % 4 == 0) b[0] = (uint8_t)op("BIT", cpu_map::ZP0);
            else b[0] = (uint8_t)op(rmw[rnd() % 6], cpu_map::ZP0);
            b[1] = scratch_zp();
            return;
        }
        switch (rnd() % 6) {
        case 0: case 1: {
            static const char* const imm[] = {"LDA", "LDX", "LDY", "ADC", "SBC", "AND", "ORA", "EOR", "CMP", "CPX", "CPY"};
            b[0] = (uint8_t)op(imm[rnd() % 11], cpu_map::IMM);
            b[1] = (uint8_t)rnd();
            return;
        }
        case 2: {
            static const char* const rd[] = {"LDA", "ADC", "SBC", "AND", "ORA", "EOR", "CMP", "BIT", "LDX", "LDY", "CPX", "CPY"};
            b[0] = (uint8_t)op(rd[rnd() % 12], cpu_map::ZP0);
            b[1] = (uint8_t)rnd();              // any zero-page cell may be read
            return;
        }
        case 3: {
            static const char* const st[] = {"STA", "STX", "STY"};
            b[0] = (uint8_t)op(st[rnd() % 3], cpu_map::ZP0);
            b[1] = scratch_zp();
            return;
        }
        case 4:
            b[0] = (uint8_t)op(rmw[rnd() % 6], cpu_map::ZP0);
            b[1] = scratch_zp();
            return;
        default:
            if (rnd() % 2) {
                b[0] = (uint8_t)op("LDA", cpu_map::ZPX);
                b[1] = (uint8_t)rnd();
            } else {
                b[0] = (uint8_t)op("LDA", cpu_map::IZY);
                b[1] = 0xF0;                    // $F0/$F1 stay 0: the read lands in RAM
            }
            return;
        }
    }
    // three bytes
    static const char* const rmw[] = {"INC", "DEC", "ASL", "LSR", "ROL", "ROR"};
    uint16_t w;
    if (keep) {
        b[0] = (uint8_t)op(rnd() % 4 == 0 ? "BIT" : rmw[rnd() % 6], cpu_map::ABS);
        w = scratch_abs();
    } else {
        switch (rnd() % 6) {
        case 0: {
            static const char* const rd[] = {"LDA", "ADC", "SBC", "AND", "ORA", "EOR", "CMP", "BIT", "LDX", "LDY"};
            b[0] = (uint8_t)op(rd[rnd() % 10], cpu_map::ABS);
            w = rnd() % 2 ? ram_any() : rom_base();
            break;
        }
        case 1: {
            static const char* const rd[] = {"LDA", "ADC", "AND", "ORA", "EOR", "CMP"};
            b[0] = (uint8_t)op(rd[rnd() % 6], rnd() % 2 ? cpu_map::ABX : cpu_map::ABY);
            w = rom_base();
            break;
        }
        case 2: {
            static const char* const st[] = {"STA", "STX", "STY"};
            b[0] = (uint8_t)op(st[rnd() % 3], cpu_map::ABS);
            w = scratch_abs();
            break;
        }
        case 3:
            b[0] = (uint8_t)op("STA", rnd() % 2 ? cpu_map::ABX : cpu_map::ABY);
            w = 0x6700;
            break;
        case 4:
            if (rnd() % 2) {
                b[0] = (uint8_t)op(rmw[rnd() % 6], cpu_map::ABS);
                w = scratch_abs();
            } else {
                b[0] = (uint8_t)op(rmw[rnd() % 6], cpu_map::ABX);
                w = 0x6700;                     // X keeps it within $6700-$67FF
            }
            break;
        default:
            b[0] = (uint8_t)op("LDA", cpu_map::ABS);
            w = ram_any();
            break;
        }
    }
    b[1] = (uint8_t)w;
    b[2] = (uint8_t)(w >> 8);
}

// Lengths of count instructions filling len bytes.
std::vector<int> split_lengths(int len, int count) {
    std::vector<int> l((size_t)count, 1);
    int extra = len - count;
    while (extra > 0) {
        int i = (int)(rnd() % (uint32_t)count);
        int add = std::min(extra, 3 - l[(size_t)i]);
        if (add <= 0) {
            // find any with room
            for (int k = 0; k < count && add <= 0; k++) {
                i = (i + 1) % count;
                add = std::min(extra, 3 - l[(size_t)i]);
            }
            if (add <= 0) fail("cannot split a gap");
        }
        add = 1 + (int)(rnd() % (uint32_t)add);
        l[(size_t)i] += add;
        extra -= add;
    }
    return l;
}

void fill_gap(const gap_plan& g) {
    if (g.len == 0) return;
    std::vector<int> l = split_lengths((int)g.len, g.count);
    uint32_t a = g.a;
    for (size_t i = 0; i < l.size(); i++) {
        uint32_t after2 = 0;
        if (i + 1 < l.size()) after2 = a + l[i] + l[i + 1];
        if (via_entries.count(after2)) after2 = 0;
        uint8_t b[3];
        filler_insn(a, l[i], g.keep, after2, b);
        for (int k = 0; k < l[i]; k++) img.kind[a + k] = C_FREE;
        put_code((uint16_t)a, b, l[i], g.r);
        a += (uint32_t)l[i];
    }
}

// ---- the area loader's tables and the lists they point at ----

// The tables from $AC77 as the game lays them out: four areas of each of the eight worlds,
// the area codes of kind row % 4 and sub-id row / 4, and for each kind its rows of the two
// address tables; the enemy lists and area lists they point at lie in CHR bank 1 where
// bank 0 holds no shape, so a latch left at 1 still shows the shapes.
const uint16_t enemy_list_chr = 0x0200, enemy_list_step = 16, area_list_chr = 0x1200, area_list_step = 32;
const int enemy_rows = 39, area_rows = (0xAD50 - GAME_AREA_ADDR_TABLE) / 2;

void put_level_tables() {
    uint16_t a = GAME_WORLD_AREA_START;
    for (int w = 0; w < 8; w++) put_data(a++, (uint8_t)(4 * w));
    for (int row = 0; row < GAME_AREA_CODE_ROWS; row++) put_data(a++, (uint8_t)((row % 4) << 5 | row / 4));
    for (int kind = 0; kind < 4; kind++) put_data(a++, (uint8_t)(9 * kind));
    for (int r = 0; r < enemy_rows; r++) {
        uint16_t at = (uint16_t)(enemy_list_chr + enemy_list_step * r);
        put_data(a++, (uint8_t)at);
        put_data(a++, (uint8_t)(at >> 8));
    }
    for (int kind = 0; kind < 4; kind++) put_data(a++, (uint8_t)(10 * kind));
    for (int r = 0; r < area_rows; r++) {
        uint16_t at = (uint16_t)(area_list_chr + area_list_step * r);
        put_data(a++, (uint8_t)at);
        put_data(a++, (uint8_t)(at >> 8));
    }
    while (a < 0xAD50) put_data(a++, 0);
}

// Bank 1's lists: an enemy list of a few entries ended by $FF, an area list of its two
// header bytes and an object or two ended by $FD.
void put_level_lists(uint8_t* bank1) {
    for (int r = 0; r < enemy_rows; r++) {
        uint8_t* l = bank1 + enemy_list_chr + enemy_list_step * r;
        const uint8_t list[] = {(uint8_t)(0x10 + r), 0x26, 0x05, 0xFF};
        memcpy(l, list, sizeof list);
    }
    for (int r = 0; r < area_rows; r++) {
        uint8_t* l = bank1 + area_list_chr + area_list_step * r;
        const uint8_t list[] = {0x50, (uint8_t)(0x01 + r % 12), 0x0B, (uint8_t)(0x20 + r), 0x3C, 0x44, 0xFD};
        memcpy(l, list, sizeof list);
    }
}

// ---- symbols of game_ram.h ----

void read_ram_names(const std::string& path, std::map<std::string, long>& syms) {
    std::string text;
    if (!read_text(path, text)) fail("cannot read " + path);
    std::regex cell(R"(constexpr\s+uint16_t\s+(\w+)\s*=\s*0x([0-9A-Fa-f]+))");
    std::regex arr(R"(constexpr\s+game_array\s+(\w+)\s*\{\s*0x([0-9A-Fa-f]+))");
    for (auto re : {cell, arr})
        for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
            syms[(*it)[1]] = strtol((*it)[2].str().c_str(), nullptr, 16);
}

// ---- CHR: abstract tiles ----

void tile(uint8_t* chr, int index, const char* rows_lo[8], const char* rows_hi[8]) {
    for (int y = 0; y < 8; y++) {
        uint8_t lo = 0, hi = 0;
        for (int x = 0; x < 8; x++) {
            if (rows_lo[y][x] == '#') lo |= (uint8_t)(0x80 >> x);
            if (rows_hi && rows_hi[y][x] == '#') hi |= (uint8_t)(0x80 >> x);
        }
        chr[index * 16 + y] = lo;
        chr[index * 16 + 8 + y] = hi;
    }
}

void make_chr(uint8_t* chr) {
    memset(chr, 0, 0x4000);
    // background patterns ($1000 of bank 0): digits 0-9 as seven-segment shapes
    static const uint8_t seg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    for (int d = 0; d < 10; d++) {
        uint8_t* t = chr + 0x1000 + d * 16;
        uint8_t s = seg[d];
        t[0] = (s & 1) ? 0x7C : 0;
        t[1] = (uint8_t)(((s & 32) ? 0x40 : 0) | ((s & 2) ? 0x04 : 0));
        t[2] = t[1];
        t[3] = (s & 64) ? 0x7C : 0;
        t[4] = (uint8_t)(((s & 16) ? 0x40 : 0) | ((s & 4) ? 0x04 : 0));
        t[5] = t[4];
        t[6] = (s & 8) ? 0x7C : 0;
        t[7] = 0;
        for (int y = 0; y < 8; y++) t[8 + y] = t[y];
    }
    const char* square[8] = {"########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########"};
    const char* dot[8] = {"########", "#......#", "#......#", "#..##..#", "#..##..#", "#......#", "#......#", "########"};
    const char* ring[8] = {"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."};
    const char* disc[8] = {"..####..", ".######.", "########", "########", "########", "########", ".######.", "..####.."};
    const char* bars[8] = {"##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "##..##.."};
    const char* stripes[8] = {"########", "........", "########", "........", "########", "........", "########", "........"};
    const char* checks[8] = {"####....", "####....", "####....", "####....", "....####", "....####", "....####", "....####"};
    const char* solid[8] = {"########", "########", "########", "########", "########", "########", "########", "########"};
    const char* tri[8] = {"#.......", "##......", "###.....", "####....", "#####...", "######..", "#######.", "########"};
    const char* cross[8] = {"...##...", "...##...", "...##...", "########", "########", "...##...", "...##...", "...##..."};
    uint8_t* bg = chr + 0x1000;
    tile(bg, 0x0A, square, nullptr);
    tile(bg, 0x0B, ring, nullptr);
    tile(bg, 0x0C, bars, nullptr);
    tile(bg, 0x0D, stripes, nullptr);
    tile(bg, 0x0E, tri, nullptr);
    tile(bg, 0x0F, cross, nullptr);
    tile(bg, 0x10, checks, checks);
    tile(bg, 0x11, square, solid);
    tile(bg, 0x12, ring, disc);
    tile(bg, 0x13, bars, nullptr);
    tile(bg, 0x14, dot, square);
    tile(bg, 0x15, stripes, stripes);
    tile(bg, 0x16, solid, stripes);
    tile(bg, 0x17, solid, nullptr);
    // sprite patterns ($0000 of bank 0): a disc of four tiles, and a solid square for sprite 0
    const char* q0[8] = {".....###", "...#####", "..######", ".#######", ".#######", "########", "########", "########"};
    const char* q1[8] = {"###.....", "#####...", "######..", "#######.", "#######.", "########", "########", "########"};
    const char* q2[8] = {"########", "########", "########", ".#######", ".#######", "..######", "...#####", ".....###"};
    const char* q3[8] = {"########", "########", "########", "#######.", "#######.", "######..", "#####...", "###....."};
    tile(chr, 0x00, q0, q0);
    tile(chr, 0x01, q1, q1);
    tile(chr, 0x02, q2, nullptr);
    tile(chr, 0x03, q3, nullptr);
    tile(chr, 0x0E, solid, solid);
    // the area header at $1FF0: the ground metatile
    chr[0x1FF0] = 0x40;
    // bank 1: the bytes the reset copies to work RAM $6674-$66FF; the best score at $1E46
    uint8_t* b1 = chr + 0x2000;
    for (int i = 0; i < 0x8C; i++) b1[0x1E00 + i] = (uint8_t)(i % 10);
    static const uint8_t best[6] = {0, 0, 1, 0, 0, 0};
    memcpy(b1 + GAME_BEST_SCORE_CHR, best, 6);
    // the rest of bank 1 as bank 0, so a latch left at 1 still shows shapes, but for the
    // area loader's lists
    memcpy(b1, chr, 0x1E00);
    put_level_lists(b1);
    // Bank 0 in the second bank's place is not the game's: no area list of it ends.
    for (int i = 0; i < 0x2000; i++)
        if (chr[i] == 0xFD) fail("bank 0 holds the area lists' end marker");
}

// ---- exerciser ----

struct ref {
    uint16_t addr;
    bool set_a;                       // the entry is a JSR $90BB: A must hold an entry number
    bool clear_carry;                 // a dispatcher's: called with the carry clear
    uint8_t a_value = 0;              // the entry number A holds
};

// An entry stated to be reached only through a jump table, and the word of which table
// holds it: the exerciser reaches it through that table alone.
struct table_word {
    uint16_t site;
    int index;
};

}  // namespace

int main(int argc, char** argv) {
    std::string map_path, ram_path, asm_path, out_path, report_path;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--map") map_path = argv[i + 1];
        else if (a == "--ram") ram_path = argv[i + 1];
        else if (a == "--asm") asm_path = argv[i + 1];
        else if (a == "--out") out_path = argv[i + 1];
        else if (a == "--report") report_path = argv[i + 1];
        else fail("unknown option " + a);
    }
    if (map_path.empty() || ram_path.empty() || asm_path.empty() || out_path.empty())
        fail("usage: quill-gameshape --map FILE --ram FILE --asm FILE --out FILE [--report FILE]");

    // ---- the map ----
    if (rt_map_read(map_path.c_str(), gmap) != 0) fail("cannot read the map");
    std::string map_text;
    read_text(map_path, map_text);
    for (const rt_stated_routine& s : gmap.routines) {
        routine_info ri;
        ri.name = s.name;
        ri.entry = (uint16_t)strtol(s.name.substr(11, 4).c_str(), nullptr, 16);
        ri.n = s.instructions;
        ri.ranges = s.ranges;
        ri.entries = s.entries;
        by_name[ri.name] = (int)routines.size();
        routines.push_back(ri);
    }
    // Each table's dispatcher is named in its line's comment.
    {
        std::istringstream in(map_text);
        std::regex table_line(R"(^\s*table\s+\$([0-9A-Fa-f]{4})\s+(\d+).*(r_prg_8000_[0-9A-F]{4}\w*))");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, table_line)) continue;
            auto it = by_name.find(m[3]);
            if (it == by_name.end()) fail("table " + m[1].str() + ": no routine " + m[3].str());
            routines[(size_t)it->second].tables.push_back(
                {(uint16_t)strtol(m[1].str().c_str(), nullptr, 16), atoi(m[2].str().c_str())});
        }
    }

    // ---- the hand-written part ----
    std::map<std::string, long> syms;
    read_ram_names(ram_path, syms);
    std::string asm_text;
    if (!read_text(asm_path, asm_text)) fail("cannot read " + asm_path);
    asm_result live;
    if (asm_assemble(asm_text, asm_path, syms, live) != 0) fail("the hand-written part does not assemble");

    auto routine_of = [&](const std::string& n) {
        auto it = by_name.find(n);
        if (it == by_name.end()) fail("not a routine of the map: " + n);
        return it->second;
    };
    std::vector<std::vector<fixed_insn>> pins(routines.size());
    for (const asm_insn& in : live.insns) {
        int r = in.routine.empty() ? -1 : routine_of(in.routine);
        if (in.pin) {
            fixed_insn f{in.addr, {in.bytes[0], in.bytes[1], in.bytes[2]}, in.len};
            pins[(size_t)r].push_back(f);
            for (int k = 0; k < in.len; k++) img.kind[in.addr + k] = C_GAP;   // reserved
            continue;
        }
        if (r < 0) fail("code outside a routine at " + hex4(in.addr));
        routines[(size_t)r].live = true;
        put_code(in.addr, in.bytes, in.len, r);
    }
    for (const auto& d : live.data) put_data(d.first, d.second);
    put_level_tables();
    // Bytes stated to hold no code inside a routine's stated range are data there (a
    // table between its instructions): the walk must not reach them.
    for (const rt_range& g : gmap.nocode) {
        bool inside = false;
        for (const routine_info& ri : routines)
            for (const rt_range& r : ri.ranges)
                inside = inside || (!r.open && g.lo >= r.lo && g.hi <= r.hi);
        if (!inside) continue;
        for (uint32_t a = g.lo; a <= g.hi; a++) put_data((uint16_t)a, (uint8_t)(0x10 + (a - g.lo)));
    }
    for (const asm_gap& g : live.gaps) {
        int r = routine_of(g.routine);
        routines[(size_t)r].live = true;
        for (uint32_t a = g.addr; a < (uint32_t)g.addr + g.len; a++) {
            if (img.kind[a] != C_FREE) fail("two things at " + hex4(a));
            img.kind[a] = C_GAP;
            img.owner[a] = r;
        }
    }
    // pins' bytes back to free for the placement below; kept in pins[]
    for (auto& pr : pins)
        for (const fixed_insn& f : pr)
            for (int k = 0; k < f.len; k++) img.kind[f.addr + k] = C_FREE;
    // a branch inside a pinned instruction: the map counts that decode as an instruction
    for (size_t r = 0; r < routines.size(); r++)
        for (const fixed_insn& f : pins[r]) {
            const cpu_map::opcode o = cpu_map::at(f.b[0]);
            if (o.mode != cpu_map::REL) continue;
            uint32_t t = (uint32_t)(f.addr + 2 + (int8_t)f.b[1]) & 0xFFFF;
            for (const fixed_insn& g : pins[r])
                if (t > g.addr && t < (uint32_t)g.addr + g.len) routines[r].overlap_decodes++;
        }

    // ---- what is claimed ----
    std::vector<uint8_t> claimed(0x10000, 0);   // 1: a stated range of some routine, 2: data
    std::vector<int> range_owner(0x10000, -1);
    for (size_t r = 0; r < routines.size(); r++)
        for (const rt_range& g : routines[r].ranges)
            if (!g.open)
                for (uint32_t a = g.lo; a <= g.hi; a++) {
                    claimed[a] = 1;
                    range_owner[a] = (int)r;
                }
    for (const rt_table_site& t : gmap.tables)
        for (uint32_t a = t.site + 3u; a < t.site + 3u + 2u * t.count; a++) claimed[a] = 2;
    for (const rt_range& g : gmap.nocode)
        for (uint32_t a = g.lo; a <= g.hi; a++) claimed[a] = 2;
    for (uint32_t a = 0xFFFA; a <= 0xFFFF; a++) claimed[a] = 2;
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++)
        if (img.kind[a] != C_FREE && range_owner[a] < 0) claimed[a] = 2;

    // ---- pieces ----
    // Closed pieces: a routine's stated ranges, touching or overlapping ones as one, split
    // where data stands inside them.
    auto data_at = [&](uint32_t a) { return img.kind[a] == C_DATA && range_owner[a] >= 0; };
    for (size_t r = 0; r < routines.size(); r++) {
        std::vector<rt_range> rs;
        for (const rt_range& g : routines[r].ranges)
            if (!g.open) rs.push_back(g);
        std::sort(rs.begin(), rs.end(), [](const rt_range& a, const rt_range& b) { return a.lo < b.lo; });
        for (size_t i = 0; i < rs.size();) {
            uint32_t lo = rs[i].lo, hi = rs[i].hi;
            std::set<uint32_t> starts;
            size_t j = i + 1;
            while (j < rs.size() && rs[j].lo <= hi + 1) {
                starts.insert(rs[j].lo);
                hi = std::max<uint32_t>(hi, rs[j].hi);
                j++;
            }
            for (uint32_t a = lo; a <= hi;) {
                if (data_at(a)) {
                    a++;
                    continue;
                }
                piece p;
                p.r = (int)r;
                p.closed = true;
                p.lo = a;
                uint32_t e = a;
                while (e <= hi && !data_at(e)) e++;
                p.end = p.max_end = e;
                for (uint32_t b : starts)
                    if (b > a && b < e) p.bounds.insert(b);
                // live when the hand-written part has its own code there
                p.live = false;
                for (uint32_t x = p.lo; x < p.end; x++)
                    if (img.owner[x] == (int)r && (img.kind[x] == C_CODE || img.kind[x] == C_GAP)) p.live = true;
                pieces.push_back(p);
                a = e;
            }
            i = j;
        }
    }
    // Free pieces: from the required points of built routines outside stated ranges.
    struct point { uint32_t a; int r; };
    std::vector<point> pts;
    for (size_t r = 0; r < routines.size(); r++) {
        const routine_info& ri = routines[r];
        auto outside = [&](uint32_t a) { return range_owner[a] < 0; };
        std::vector<uint32_t> want;
        want.push_back(ri.entry);
        for (const rt_range& g : ri.ranges)
            if (g.open) want.push_back(g.lo);
        for (uint16_t e : ri.entries) want.push_back(e);
        for (const auto& t : ri.tables) want.push_back(t.first);
        for (const fixed_insn& f : pins[r]) want.push_back(f.addr);
        for (uint32_t a : want) {
            if (!outside(a)) continue;
            if (ri.live) {
                if (!img.start[a] || img.owner[a] != (int)r)
                    fail(ri.name + ": " + hex4(a) + " is no instruction of its hand-written code");
                continue;
            }
            pts.push_back({a, (int)r});
        }
    }
    std::sort(pts.begin(), pts.end(), [](const point& a, const point& b) { return a.a < b.a; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const point& a, const point& b) { return a.a == b.a && a.r == b.r; }),
              pts.end());
    for (size_t i = 0; i < pts.size();) {
        piece p;
        p.r = pts[i].r;
        p.closed = false;
        p.live = false;
        p.lo = pts[i].a;
        size_t j = i;
        while (j < pts.size() && pts[j].r == p.r) {
            p.bounds.insert(pts[j].a);
            j++;
        }
        uint32_t limit = j < pts.size() ? pts[j].a : 0x10000;
        uint32_t e = p.lo;
        auto own_pin = [&](uint32_t a) {
            for (const fixed_insn& f : pins[(size_t)p.r])
                if (a >= f.addr && a < (uint32_t)f.addr + f.len) return true;
            return false;
        };
        while (e < limit && (!claimed[e] || own_pin(e)) && img.kind[e] == C_FREE) e++;
        for (uint32_t b : p.bounds)
            if (b >= e) fail(routines[(size_t)p.r].name + ": no room for " + hex4(b));
        p.max_end = e;
        p.end = e;
        p.bounds.erase(p.lo);
        pieces.push_back(p);
        i = j;
    }
    std::sort(pieces.begin(), pieces.end(), [](const piece& a, const piece& b) { return a.lo < b.lo; });
    std::vector<std::vector<int>> pieces_of(routines.size());
    for (size_t i = 0; i < pieces.size(); i++) pieces_of[(size_t)pieces[i].r].push_back((int)i);

    // required starts inside closed pieces: entries, the table site, pins
    for (piece& p : pieces) {
        const routine_info& ri = routines[(size_t)p.r];
        auto inside = [&](uint32_t a) { return a >= p.lo && a < p.end; };
        for (uint16_t e : ri.entries)
            if (inside(e) && e != p.lo) p.bounds.insert(e);
        if (inside(ri.entry) && ri.entry != p.lo) p.bounds.insert(ri.entry);
        for (const auto& t : ri.tables)
            if (inside(t.first)) p.site = t.first;
        for (const fixed_insn& f : pins[(size_t)p.r])
            if (inside(f.addr)) {
                if (p.live) fail(ri.name + ": a pin in its hand-written code at " + hex4(f.addr));
                p.bounds.insert(f.addr);
            }
        for (const rt_hook& h : gmap.hooks)
            if (inside(h.addr) && h.addr != p.lo) p.bounds.insert(h.addr);
        for (const rt_stated_insn& si : gmap.insns)
            if (inside(si.addr) && si.addr != p.lo) p.bounds.insert(si.addr);
    }

    // a pinned branch lands on an instruction start
    for (piece& p : pieces)
        for (const fixed_insn& f : pins[(size_t)p.r]) {
            if (cpu_map::at(f.b[0]).mode != cpu_map::REL || f.addr < p.lo || f.addr >= p.max_end) continue;
            uint32_t t = (uint32_t)(f.addr + 2 + (int8_t)f.b[1]) & 0xFFFF;
            if (t >= p.lo && t < p.max_end) p.bounds.insert(t);
        }
    // a start inside a pinned instruction is a decode of its operand bytes, not a start of its own
    for (piece& p : pieces)
        for (const fixed_insn& f : pins[(size_t)p.r])
            for (uint32_t a = f.addr + 1u; a < (uint32_t)f.addr + f.len; a++) p.bounds.erase(a);

    // ---- entries reached only through jump tables ----
    // The routine a stated entry belongs to, or -1.
    auto owner_of_entry = [&](uint16_t e) {
        for (size_t r = 0; r < routines.size(); r++) {
            if (routines[r].entry == e) return (int)r;
            for (uint16_t x : routines[r].entries)
                if (x == e) return (int)r;
        }
        return -1;
    };
    // The entries the map names for a table that the generator can lay out: those in the
    // stretches it builds, but the exerciser's first host, which the hand-written frame calls.
    const int root_host = routine_of("r_prg_8000_9B38");
    auto via_built = [&](uint16_t e) {
        int r = owner_of_entry(e);
        if (r < 0 || r == root_host) return false;
        for (int pi : pieces_of[(size_t)r])
            if (!pieces[(size_t)pi].live && e >= pieces[(size_t)pi].lo && e < pieces[(size_t)pi].max_end) return true;
        return false;
    };
    std::set<int> via_routines;
    for (const rt_table_site& t : gmap.tables)
        for (uint16_t e : t.named)
            if (via_built(e)) via_routines.insert(owner_of_entry(e));

    // ---- exerciser hosts ----
    // 9B38 first (the hand-written frame calls it), then the largest single stretches of
    // routines that have nothing else to hold (and are reached through no table).
    std::vector<int> hosts;
    {
        auto can_host = [&](int r) {
            const routine_info& ri = routines[(size_t)r];
            return !ri.live && ri.ranges.empty() && ri.entries.empty() && ri.tables.empty() && pins[(size_t)r].empty() &&
                   pieces_of[(size_t)r].size() == 1 && !via_routines.count(r);
        };
        int root = root_host;
        if (!can_host(root)) fail("9B38 cannot hold the exerciser");
        hosts.push_back(root);
        std::vector<int> cand;
        for (size_t r = 0; r < routines.size(); r++)
            if ((int)r != root && can_host((int)r)) cand.push_back((int)r);
        std::sort(cand.begin(), cand.end(), [&](int a, int b) {
            const piece& pa = pieces[(size_t)pieces_of[(size_t)a][0]];
            const piece& pb = pieces[(size_t)pieces_of[(size_t)b][0]];
            return pa.max_end - pa.lo > pb.max_end - pb.lo;
        });
        // how many refs: every entry of the built routines
        size_t refs = 0, cleared = 0;
        for (size_t r = 0; r < routines.size(); r++)
            if (!routines[r].live) {
                refs += 1 + routines[r].entries.size();
                if (!routines[r].tables.empty()) cleared += 1 + routines[r].entries.size();   // their CLC
            }
        size_t via = 0;
        for (const rt_table_site& t : gmap.tables)
            for (uint16_t e : t.named) via += owner_of_entry(e) >= 0 && routines[(size_t)owner_of_entry(e)].entry == e;
        size_t need = refs * 3 + cleared + via * 5 + 32 * 6 + 64, have = 0;
        have += pieces[(size_t)pieces_of[(size_t)root][0]].max_end - pieces[(size_t)pieces_of[(size_t)root][0]].lo;
        for (int c : cand) {
            if (have >= need + hosts.size() * 16) break;
            hosts.push_back(c);
            const piece& p = pieces[(size_t)pieces_of[(size_t)c][0]];
            have += p.max_end - p.lo - 8;
        }
        for (int h : hosts) routines[(size_t)h].host = true;
    }

    // ---- the words of the jump tables ----
    // A table the hand-written part holds keeps its words: a named entry among them is
    // reached through it. A table the generator builds takes the entries the map names for
    // it, routines' own entries first, then lone returns (the routines of one RTS that the
    // game's tables point at where an index does nothing).
    std::map<uint16_t, table_word> via_placed;
    std::map<uint16_t, std::vector<uint16_t>> built_words;   // site -> its words
    std::vector<uint16_t> lone_returns;
    for (size_t r = 0; r < routines.size(); r++)
        if (routines[r].n == 1 && routines[r].ranges.size() == 1 && routines[r].entries.empty() && !routines[r].live &&
            routines[r].tables.empty())
            lone_returns.push_back(routines[r].entry);
    if (lone_returns.empty()) fail("no lone return to fill a jump table with");
    {
        size_t filler = 0;
        for (const rt_table_site& t : gmap.tables) {
            bool hand_written = img.kind[t.site + 3u] == C_DATA;
            if (hand_written) {
                for (int k = 0; k < t.count; k++) {
                    uint16_t w = (uint16_t)(img.byte[t.site + 3u + 2u * k] | img.byte[t.site + 4u + 2u * k] << 8);
                    if (std::find(t.named.begin(), t.named.end(), w) != t.named.end() && via_built(w) && !via_placed.count(w))
                        via_placed[w] = {t.site, k};
                }
                continue;
            }
            std::vector<uint16_t> named;
            for (int own = 1; own >= 0; own--)
                for (uint16_t e : t.named) {
                    if (!via_built(e) || via_placed.count(e)) continue;
                    if ((routines[(size_t)owner_of_entry(e)].entry == e) != (own == 1)) continue;
                    if (std::find(named.begin(), named.end(), e) == named.end()) named.push_back(e);
                }
            std::vector<uint16_t>& words = built_words[t.site];
            for (int k = 0; k < t.count; k++) {
                if (k < (int)named.size()) {
                    words.push_back(named[(size_t)k]);
                    via_placed[named[(size_t)k]] = {t.site, k};
                } else if (t.room && k == t.count - 1 && t.count > (int)named.size()) {
                    // The last word of a table given by its room points at no entry: the
                    // walk takes the words that do, as it must for the game's own.
                    words.push_back(0x0300);
                } else {
                    words.push_back(lone_returns[filler++ % lone_returns.size()]);
                }
            }
        }
    }

    for (const auto& v : via_placed) via_entries.insert(v.first);

    // ---- the references the exerciser calls ----
    std::vector<ref> refs;
    for (size_t r = 0; r < routines.size(); r++) {
        const routine_info& ri = routines[r];
        if (ri.host) continue;
        bool built_entry = !ri.live;
        std::vector<uint16_t> es;
        if (built_entry) es.push_back(ri.entry);
        for (uint16_t e : ri.entries) {
            // an entry inside a built piece
            bool in_built = false;
            for (int pi : pieces_of[r])
                if (!pieces[(size_t)pi].live && e >= pieces[(size_t)pi].lo && e < pieces[(size_t)pi].max_end) in_built = true;
            if (in_built) es.push_back(e);
        }
        for (uint16_t e : es) {
            if (via_placed.count(e)) continue;   // reached through its table alone
            bool at_site = ri.at_site(e);
            refs.push_back({e, at_site, !ri.tables.empty()});
        }
    }
    // Each routine reached through a table: its table's call with the word's index in A (the
    // other entries reached through tables are left to the walk, for room).
    for (const auto& v : via_placed) {
        int r = owner_of_entry(v.first);
        bool dispatcher = false;   // its own table follows it in its stretch
        for (int pi : pieces_of[(size_t)r])
            if (v.first >= pieces[(size_t)pi].lo && v.first < pieces[(size_t)pi].max_end && pieces[(size_t)pi].site >= 0)
                dispatcher = true;
        if (routines[(size_t)r].entry == v.first || dispatcher)
            refs.push_back({v.second.site, true, false, (uint8_t)v.second.index});
    }
    std::sort(refs.begin(), refs.end(), [](const ref& a, const ref& b) { return a.addr < b.addr; });

    // ---- shape of each built piece: the table, the chain, connectors ----

    // union-find over pieces
    std::vector<int> uf(pieces.size());
    std::iota(uf.begin(), uf.end(), 0);
    std::function<int(int)> find = [&](int x) { return uf[(size_t)x] == x ? x : uf[(size_t)x] = find(uf[(size_t)x]); };
    auto unite = [&](int a, int b) { uf[(size_t)find(a)] = find(b); };
    auto piece_at = [&](int r, uint32_t a) -> int {
        for (int pi : pieces_of[(size_t)r])
            if (a >= pieces[(size_t)pi].lo && a < pieces[(size_t)pi].max_end) return pi;
        return -1;
    };

    // transfers of the hand-written code between pieces of its routine
    for (const asm_insn& in : live.insns) {
        if (in.routine.empty()) continue;
        int r = routine_of(in.routine);
        const cpu_map::opcode o = cpu_map::at(in.bytes[0]);
        uint32_t t;
        if (o.kind == cpu_map::JMP && o.mode == cpu_map::ABS) t = (uint32_t)(in.bytes[1] | in.bytes[2] << 8);
        else if (o.mode == cpu_map::REL) t = (uint32_t)(in.addr + 2 + (int8_t)in.bytes[1]) & 0xFFFF;
        else continue;
        int from = piece_at(r, in.addr), to = piece_at(r, t);
        if (from < 0 || to < 0 || from == to) continue;
        unite(from, to);
        if (t == pieces[(size_t)to].lo) pieces[(size_t)to].entered = true;
    }
    for (const asm_link& l : live.links) {
        if (l.target < 0) continue;
        int r = routine_of(l.routine);
        int from = piece_at(r, l.addr), to = piece_at(r, (uint32_t)l.target);
        if (from >= 0 && to >= 0) {
            unite(from, to);
            if ((uint32_t)l.target == pieces[(size_t)to].lo) pieces[(size_t)to].entered = true;
        }
    }
    std::vector<asm_link> free_links;
    for (const asm_link& l : live.links)
        if (l.target < 0) free_links.push_back(l);
    std::vector<std::pair<uint16_t, uint16_t>> link_targets;   // link address, target

    for (size_t r = 0; r < routines.size(); r++) {
        routine_info& ri = routines[r];
        std::vector<int>& ps = pieces_of[r];
        if (ps.empty()) continue;
        for (int pi : ps) {
            piece& p = pieces[(size_t)pi];
            if (p.lo == ri.entry) p.entered = true;
            for (const ref& x : refs)
                if (x.addr == p.lo) p.entered = true;
            if (via_placed.count((uint16_t)p.lo)) p.entered = true;
        }
        if (ri.host) continue;
        // built pieces in address order
        std::vector<int> built;
        for (int pi : ps)
            if (!pieces[(size_t)pi].live) built.push_back(pi);
        for (size_t k = 0; k < built.size(); k++) {
            piece& p = pieces[(size_t)built[k]];
            if (p.site >= 0) {
                p.term = T_LEAF;
                if (!p.closed) p.end = (uint32_t)p.site + 3;
                else if ((uint32_t)p.site + 3 < p.end && (uint32_t)p.site != p.end - 1)
                    fail(ri.name + ": its jump table's JSR does not end its stretch");
                continue;
            }
            // A stretch whose pins end it with an instruction that does not fall through (a
            // halt after an always-taken branch) needs no ending of its own.
            bool pinned_end = false;
            for (const fixed_insn& f : pins[r]) {
                cpu_map::operation kind = cpu_map::at(f.b[0]).kind;
                if (p.closed && (uint32_t)f.addr + f.len == p.end &&
                    (kind == cpu_map::JAM || kind == cpu_map::RTS || kind == cpu_map::RTI || kind == cpu_map::JMP))
                    pinned_end = true;
            }
            if (pinned_end) {
                p.term = T_PINNED;
                continue;
            }
            p.term = T_RTS;
            // The next stretch is joined by a jump, unless only its table may reach it (it
            // is then joined from itself, below).
            if (k + 1 < built.size() && !via_placed.count((uint16_t)pieces[(size_t)built[k + 1]].lo)) {
                p.term = T_JMP;
                p.jmp_to = pieces[(size_t)built[k + 1]].lo;
            }
        }
        // A stretch that would end in a JMP with no room for it ends in RTS instead.
        for (size_t k = 0; k < built.size(); k++) {
            piece& p = pieces[(size_t)built[k]];
            if (p.term != T_JMP || !p.closed) continue;
            uint32_t last = p.lo;
            for (uint32_t b : p.bounds) last = std::max(last, b);
            for (const fixed_insn& f : pins[r])
                if (f.addr >= p.lo && f.addr < p.end) last = std::max(last, (uint32_t)f.addr + f.len);
            if (p.end < last + 3 || (p.end - 3 > p.lo && p.bounds.count(p.end - 2)) || p.bounds.count(p.end - 1)) {
                p.term = T_RTS;
            }
        }
        for (size_t k = 0; k + 1 < built.size(); k++) {
            piece& p = pieces[(size_t)built[k]];
            if (p.term == T_JMP) {
                unite(built[k], built[k + 1]);
                pieces[(size_t)built[k + 1]].entered = true;
            }
        }
    }

    // Where a block added to piece p would begin: at its last required start or after its
    // last fixed instruction, whichever is later.
    auto block_start = [&](const piece& p) {
        uint32_t at = p.lo;
        for (uint32_t b : p.bounds)
            if (p.term != T_LEAF || b < (uint32_t)p.site) at = std::max(at, b);
        for (const fixed_insn& f : pins[(size_t)p.r])
            if (f.addr >= p.lo && f.addr < p.max_end) at = std::max(at, (uint32_t)f.addr + f.len);
        for (const fixed_insn& f : p.added) at = std::max(at, (uint32_t)f.addr + f.len);
        return at;
    };
    // The last address a block may reach: before the ending (and the table index's AND).
    auto block_limit = [&](const piece& p) {
        if (p.term == T_LEAF) {
            uint32_t s = (uint32_t)p.site;
            if (s >= p.lo + 2 && !p.bounds.count(s - 1)) return s - 2;
            return s;
        }
        if (p.term == T_PINNED) {
            uint32_t at = p.lo;
            for (const fixed_insn& f : pins[(size_t)p.r])
                if (f.addr >= p.lo && f.addr < p.end) at = std::max(at, (uint32_t)f.addr);
            return at;
        }
        uint32_t tl = p.term == T_JMP ? 3 : 1;
        return (p.closed ? p.end : p.max_end) - tl;
    };
    // A jump from piece from_pi to the start of piece to_pi, never taken at run time (never)
    // or taken when the carry is set.
    auto add_connector = [&](int from_pi, int to_pi, bool never) -> bool {
        piece& p = pieces[(size_t)from_pi];
        uint32_t to = pieces[(size_t)to_pi].lo;
        // A stretch only its table may enter is joined at its ending instead, where that
        // is known already.
        piece& tp = pieces[(size_t)to_pi];
        if (via_entries.count(to) && !tp.live) {
            if (tp.closed && tp.term == T_RTS) to = tp.end - 1;
            else if (tp.closed && tp.term == T_JMP) to = tp.end - 3;
            else if (tp.term == T_LEAF) to = (uint32_t)tp.site;
            else {
                // Else just past a NOP that opens the stretch.
                bool pinned = false;
                for (const fixed_insn& f : pins[(size_t)tp.r]) pinned = pinned || f.addr == tp.lo;
                bool opened = false;
                for (const fixed_insn& f : tp.added) opened = opened || f.addr == tp.lo;
                if (pinned || tp.lo + 1 >= tp.max_end) return false;
                if (!opened) tp.added.push_back({(uint16_t)tp.lo, {0xEA, 0, 0}, 1});
                to = tp.lo + 1;
            }
        }
        uint32_t at = block_start(p);
        std::vector<fixed_insn> blk;
        if (never) blk.push_back({0, {0x18, 0, 0}, 1});          // CLC
        uint32_t br = at + (never ? 1 : 0);
        int32_t off = (int32_t)to - (int32_t)(br + 2);
        if (off >= -128 && off <= 127) {
            blk.push_back({0, {0xB0, (uint8_t)off, 0}, 2});     // BCS to
        } else {
            blk.push_back({0, {0x90, 0x03, 0}, 2});             // BCC over the JMP
            blk.push_back({0, {0x4C, (uint8_t)to, (uint8_t)(to >> 8)}, 3});
        }
        uint32_t size = 0;
        for (const fixed_insn& f : blk) size += f.len;
        if (at + size > block_limit(p)) return false;
        for (fixed_insn f : blk) {
            f.addr = (uint16_t)at;
            p.added.push_back(f);
            at += f.len;
        }
        unite(from_pi, to_pi);
        pieces[(size_t)to_pi].entered = true;
        return true;
    };

    for (size_t r = 0; r < routines.size(); r++) {
        routine_info& ri = routines[r];
        std::vector<int>& ps = pieces_of[r];
        if (ps.empty() || ri.host) continue;
        int entry_pi = piece_at((int)r, ri.entry);
        if (entry_pi < 0) fail(ri.name + ": no piece holds its entry");
        // built pieces not entered: a conditional entry from an earlier built piece
        for (size_t k = 0; k < ps.size(); k++) {
            piece& p = pieces[(size_t)ps[k]];
            if (p.live || p.entered) continue;
            bool done = false;
            for (int j = (int)k - 1; j >= 0 && !done; j--) {
                piece& q = pieces[(size_t)ps[(size_t)j]];
                if (q.live) continue;
                done = add_connector(ps[(size_t)j], ps[k], false);
            }
        }
        // every piece joined to the entry's; stretches a table enters are joined to last
        std::vector<int> order = ps;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return !via_entries.count(pieces[(size_t)a].lo) && via_entries.count(pieces[(size_t)b].lo);
        });
        // An entry stretch only its table enters first joins a stretch that others may enter.
        if (via_entries.count(pieces[(size_t)entry_pi].lo) && !pieces[(size_t)entry_pi].live)
            for (int qi : order)
                if (qi != entry_pi && !via_entries.count(pieces[(size_t)qi].lo) && find(qi) != find(entry_pi) &&
                    add_connector(entry_pi, qi, true))
                    break;
        for (int pass = 0; pass < 3; pass++) {
            for (size_t k = 0; k < ps.size(); k++) {
                int pi = ps[k];
                if (find(pi) == find(entry_pi) && (pieces[(size_t)pi].entered || pieces[(size_t)pi].live)) continue;
                bool done = false;
                // A stretch that a table word enters is joined from itself, so that nothing
                // but its table reaches its entry.
                if (via_placed.count((uint16_t)pieces[(size_t)pi].lo) && !pieces[(size_t)pi].live)
                    for (int qi : order) {
                        if (done) break;
                        if (find(qi) != find(entry_pi) || qi == pi) continue;
                        done = add_connector(pi, qi, true);
                    }
                // a never-taken connector from a built piece already joined
                for (int qi : order) {
                    if (done) break;
                    piece& q = pieces[(size_t)qi];
                    if (q.live || find(qi) != find(entry_pi) || qi == pi) continue;
                    done = add_connector(qi, pi, true);
                }
                // or one from this piece, when it is walked, back to a joined piece
                if (!done && !pieces[(size_t)pi].live && pieces[(size_t)pi].entered)
                    for (int qi : order) {
                        if (done) break;
                        if (find(qi) != find(entry_pi) || qi == pi) continue;
                        done = add_connector(pi, qi, true);
                    }
                // or a link of the hand-written code
                for (size_t li = 0; li < free_links.size() && !done; li++) {
                    if (free_links[li].routine != ri.name) continue;
                    int lp = piece_at((int)r, free_links[li].addr);
                    if (lp < 0 || find(lp) != find(entry_pi)) continue;
                    link_targets.push_back({free_links[li].addr, (uint16_t)pieces[(size_t)pi].lo});
                    free_links.erase(free_links.begin() + (long)li);
                    unite(lp, pi);
                    pieces[(size_t)pi].entered = true;
                    done = true;
                }
                if (!done && pass == 2)
                    fail(ri.name + ": nothing can join its stretch at " + hex4(pieces[(size_t)pi].lo));
            }
        }
    }
    for (const asm_link& l : free_links) link_targets.push_back({l.addr, (uint16_t)(l.addr + 6)});
    for (const auto& lt : link_targets) {
        img.byte[lt.first + 4] = (uint8_t)lt.second;
        img.byte[lt.first + 5] = (uint8_t)(lt.second >> 8);
    }

    // ---- the exerciser's code ----
    // groups of refs by frame_tick & 31; each host a run of groups.
    const int groups = 32;
    std::vector<std::vector<ref>> group((size_t)groups);
    for (size_t i = 0; i < refs.size(); i++) group[i % groups].push_back(refs[i]);
    std::vector<std::vector<uint8_t>> host_code(hosts.size());
    {
        size_t g = 0;
        for (size_t h = 0; h < hosts.size(); h++) {
            const piece& p = pieces[(size_t)pieces_of[(size_t)hosts[h]][0]];
            uint32_t cap = p.max_end - p.lo;
            std::vector<uint8_t>& c = host_code[h];
            if (h == 0)
                for (size_t k = 1; k < hosts.size(); k++) {
                    uint16_t e = routines[(size_t)hosts[k]].entry;
                    c.insert(c.end(), {0x20, (uint8_t)e, (uint8_t)(e >> 8)});
                }
            c.insert(c.end(), {0xA5, (uint8_t)syms["frame_tick"], 0x29, (uint8_t)(groups - 1)});
            while (g < group.size()) {
                std::vector<uint8_t> body;
                for (const ref& x : group[g]) {
                    // a dispatcher's stretch may leave for another on the carry: clear, so
                    // that its table is reached
                    if (x.clear_carry) body.push_back(0x18);
                    if (x.set_a) body.insert(body.end(), {0xA9, x.a_value});
                    body.insert(body.end(), {0x20, (uint8_t)x.addr, (uint8_t)(x.addr >> 8)});
                }
                body.push_back(0x60);
                if (body.size() > 127) fail("an exerciser group is too long for its branch");
                if (c.size() + 4 + body.size() + 1 > cap) break;
                c.insert(c.end(), {0xC9, (uint8_t)g, 0xD0, (uint8_t)body.size()});
                c.insert(c.end(), body.begin(), body.end());
                g++;
            }
            c.push_back(0x60);
            if (c.size() > cap) fail("the exerciser does not fit");
        }
        if (g < group.size()) fail("the exerciser needs more room (" + std::to_string(group.size() - g) + " groups left, " + std::to_string(hosts.size()) + " hosts)");
    }

    // ---- gaps and counts ----
    // hand-written gaps, cut at required starts inside them
    std::vector<gap_plan> live_gaps;
    for (const asm_gap& g : live.gaps) {
        int r = routine_of(g.routine);
        std::set<uint32_t> cut;
        for (uint16_t e : routines[(size_t)r].entries) cut.insert(e);
        for (const rt_hook& h : gmap.hooks) cut.insert(h.addr);
        uint32_t a = g.addr, end = (uint32_t)g.addr + g.len;
        for (uint32_t c : cut)
            if (c > a && c < end) {
                live_gaps.push_back({a, c - a, r, g.keep});
                a = c;
            }
        live_gaps.push_back({a, end - a, r, g.keep});
    }
    std::vector<int> fixed_count(routines.size(), 0);
    for (const asm_insn& in : live.insns)
        if (!in.pin) fixed_count[(size_t)routine_of(in.routine)]++;

    // Each built piece: its fixed instructions (pins, what the layout added, the ending).
    struct plan_piece {
        int pi;
        std::vector<fixed_insn> fixed;   // sorted; for a free piece that does not end in a table,
        uint32_t end_base = 0;           // the ending moves from end_base toward max_end
    };
    std::vector<plan_piece> plans;
    for (size_t pi = 0; pi < pieces.size(); pi++) {
        piece& p = pieces[pi];
        if (p.live || routines[(size_t)p.r].host) continue;
        plan_piece pp;
        pp.pi = (int)pi;
        for (const fixed_insn& f : pins[(size_t)p.r])
            if (f.addr >= p.lo && f.addr < p.max_end) pp.fixed.push_back(f);
        for (const fixed_insn& f : p.added) pp.fixed.push_back(f);
        if (p.term == T_LEAF) {
            uint32_t s = (uint32_t)p.site;
            int mask = 1;
            while (mask * 2 <= routines[(size_t)p.r].table_count(s)) mask *= 2;
            bool and_room = s >= p.lo + 2 && !p.bounds.count(s - 1);
            for (const fixed_insn& f : pp.fixed)
                if ((uint32_t)f.addr + f.len > s - 2 && f.addr < s) and_room = false;
            if (and_room) pp.fixed.push_back({(uint16_t)(s - 2), {0x29, (uint8_t)(mask - 1), 0}, 2});
            pp.fixed.push_back({(uint16_t)s, {0x20, 0xBB, 0x90}, 3});
            p.end = s + 3;
        } else if (p.term == T_PINNED) {
            // its pins end it
        } else {
            uint32_t tl = p.term == T_JMP ? 3 : 1;
            uint32_t last = p.lo;
            for (const fixed_insn& f : pp.fixed) last = std::max(last, (uint32_t)f.addr + f.len);
            uint32_t at;
            if (p.closed) {
                at = p.end - tl;
                for (uint32_t b : p.bounds)
                    if (b != at) last = std::max(last, b + 1);
                if (at < last) fail(routines[(size_t)p.r].name + ": no room to end its stretch at " + hex4(p.lo));
            } else {
                for (uint32_t b : p.bounds) last = std::max(last, b + 1);
                at = std::max(p.end - tl, last);
                if (at + tl > p.max_end) fail(routines[(size_t)p.r].name + ": its stretch at " + hex4(p.lo) + " is too short");
                pp.end_base = at;
            }
            if (p.term == T_JMP) pp.fixed.push_back({(uint16_t)at, {0x4C, (uint8_t)p.jmp_to, (uint8_t)(p.jmp_to >> 8)}, 3});
            else pp.fixed.push_back({(uint16_t)at, {0x60, 0, 0}, 1});
        }
        std::sort(pp.fixed.begin(), pp.fixed.end(), [](const fixed_insn& a, const fixed_insn& b) { return a.addr < b.addr; });
        plans.push_back(pp);
    }

    // The ending of a free piece at the share s of its spare room.
    auto place_ending = [&](plan_piece& pp, double s) {
        piece& p = pieces[(size_t)pp.pi];
        if (p.closed || p.term == T_LEAF) return;
        fixed_insn& t = pp.fixed.back();
        uint32_t room = p.max_end - (pp.end_base + t.len);
        t.addr = (uint16_t)(pp.end_base + (uint32_t)(room * s));
        p.end = t.addr + t.len;
    };
    auto built_gaps = [&]() {
        std::vector<gap_plan> out;
        for (plan_piece& pp : plans) {
            piece& p = pieces[(size_t)pp.pi];
            uint32_t a = p.lo;
            for (const fixed_insn& f : pp.fixed) {
                if ((uint32_t)f.addr < a)
                    fail(routines[(size_t)p.r].name + ": fixed instructions overlap at " + hex4(f.addr));
                for (uint32_t b : p.bounds)
                    if (b > a && b < f.addr) {
                        out.push_back({a, b - a, p.r, false});
                        a = b;
                    }
                if (f.addr > a) out.push_back({a, f.addr - a, p.r, false});
                for (uint32_t b : p.bounds)
                    if (b > f.addr && b < (uint32_t)f.addr + f.len)
                        fail(routines[(size_t)p.r].name + ": " + hex4(b) + " lies inside a fixed instruction");
                a = (uint32_t)f.addr + f.len;
            }
            if (a != p.end) fail(routines[(size_t)p.r].name + ": its stretch at " + hex4(p.lo) + " does not end at " + hex4(p.end - 1));
        }
        return out;
    };
    auto count_code = [&](const std::vector<uint8_t>& c) {
        int n = 0;
        for (size_t i = 0; i < c.size(); i += (size_t)cpu_map::length(cpu_map::at(c[i]).mode)) n++;
        return n;
    };
    int host_total = 0;
    for (const auto& c : host_code) host_total += count_code(c);
    std::vector<int> fixed_all = fixed_count;
    for (const plan_piece& pp : plans) fixed_all[(size_t)pieces[(size_t)pp.pi].r] += (int)pp.fixed.size();
    int fixed_total = host_total;
    for (size_t r = 0; r < routines.size(); r++) fixed_total += fixed_all[r] + routines[r].overlap_decodes;

    // Counts for the gaps at share s: stated counts exactly, the rest about two bytes an
    // instruction, then moved toward the stated total. Returns what is still missing.
    const int target_total = gmap.instruction_total;
    auto plan_counts = [&](double s, std::vector<gap_plan>& all) -> long {
        for (plan_piece& pp : plans) place_ending(pp, s);
        all = live_gaps;
        std::vector<gap_plan> b = built_gaps();
        all.insert(all.end(), b.begin(), b.end());
        std::vector<std::vector<size_t>> of(routines.size());
        for (size_t i = 0; i < all.size(); i++) {
            of[(size_t)all[i].r].push_back(i);
            all[i].count = std::max(all[i].lo_count(), std::min(all[i].hi_count(), (int)((all[i].len * 10 + 11) / 22)));
        }
        long total = fixed_total;
        for (size_t r = 0; r < routines.size(); r++) {
            int cur = 0, lo = 0, hi = 0;
            for (size_t i : of[r]) {
                cur += all[i].count;
                lo += all[i].lo_count();
                hi += all[i].hi_count();
            }
            if (routines[r].n >= 0) {
                int need = routines[r].n - fixed_all[r] - routines[r].overlap_decodes;
                if (need < lo || need > hi) return 1L << 40;
                for (size_t k = 0; cur != need; k = (k + 1) % of[r].size()) {
                    gap_plan& g = all[of[r][k]];
                    if (cur < need && g.count < g.hi_count()) { g.count++; cur++; }
                    else if (cur > need && g.count > g.lo_count()) { g.count--; cur--; }
                }
            }
            total += cur;
        }
        long diff = target_total - total;
        bool moved = true;
        while (diff != 0 && moved) {
            moved = false;
            for (gap_plan& g : all) {
                if (diff == 0) break;
                if (routines[(size_t)g.r].n >= 0) continue;
                if (diff > 0 && g.count < g.hi_count()) { g.count++; diff--; moved = true; }
                else if (diff < 0 && g.count > g.lo_count()) { g.count--; diff++; moved = true; }
            }
        }
        return diff;
    };
    // the smallest share of their room for the free pieces that meets the total
    double share = -1;
    {
        std::vector<gap_plan> all;
        double lo_s = 0, hi_s = 1;
        if (plan_counts(0, all) == 0) share = 0;
        for (int it = 0; it < 50 && share < 0; it++) {
            double mid = (lo_s + hi_s) / 2;
            long d = plan_counts(mid, all);
            if (d == 0) share = mid;
            else if (d > 0) lo_s = mid;
            else hi_s = mid;
        }
        if (share < 0) fail("the stated number of instructions cannot be met");
        if (plan_counts(share, gaps) != 0) fail("the stated number of instructions cannot be met");
    }

    // ---- write the code ----
    for (plan_piece& pp : plans) {
        piece& p = pieces[(size_t)pp.pi];
        for (const fixed_insn& f : pp.fixed) {
            for (int k = 0; k < f.len; k++)
                if (img.kind[f.addr + k] != C_FREE) fail("two things at " + hex4(f.addr + k));
            put_code(f.addr, f.b, f.len, p.r);
        }
    }
    for (size_t h = 0; h < hosts.size(); h++) {
        const piece& p = pieces[(size_t)pieces_of[(size_t)hosts[h]][0]];
        const std::vector<uint8_t>& c = host_code[h];
        for (size_t i = 0; i < c.size();) {
            int len = cpu_map::length(cpu_map::at(c[i]).mode);
            put_code((uint16_t)(p.lo + i), &c[i], len, hosts[h]);
            i += (size_t)len;
        }
    }
    for (const gap_plan& g : gaps) {
        for (uint32_t a = g.a; a < g.a + g.len; a++)
            if (img.kind[a] != C_FREE && img.kind[a] != C_GAP) fail("gap over code at " + hex4(a));
        fill_gap(g);
    }
    // tables of the built dispatchers
    for (const auto& bw : built_words)
        for (size_t i = 0; i < bw.second.size(); i++) {
            put_data((uint16_t)(bw.first + 3 + 2 * i), (uint8_t)bw.second[i]);
            put_data((uint16_t)(bw.first + 4 + 2 * i), (uint8_t)(bw.second[i] >> 8));
        }
    // the vectors
    put_data(0xFFFA, 0x0A);
    put_data(0xFFFB, 0x81);
    put_data(0xFFFC, 0x00);
    put_data(0xFFFD, 0x80);
    put_data(0xFFFE, 0xFE);
    put_data(0xFFFF, 0x81);

    // ---- the image ----
    std::vector<uint8_t> file(16 + 0x8000 + 0x4000, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 2, 0x31, 0x69, 0, 0, 0, 0, 0, 0x05, 0, 0};
    memcpy(file.data(), header, 16);
    memcpy(file.data() + 16, img.byte + 0x8000, 0x8000);
    make_chr(file.data() + 16 + 0x8000);

    // ---- the game's facts: the program is the game's, its character chips tell their order ----
    {
        char why[200] = "";
        const uint8_t* prg = file.data() + 16;
        if (!gamefacts_image(prg, 0x8000, prg + 0x8000, 0x4000, why, sizeof why)) fail(std::string("not the game: ") + why);
        if (!gamefacts_chr_bank1(prg, prg + 0xA000, why, sizeof why)) fail(std::string("CHR bank 1: ") + why);
        if (gamefacts_chr_bank1(prg, prg + 0x8000, why, sizeof why)) fail("CHR bank 0 passes as the second bank");
    }

    // ---- the cross-check, with the translator's own partition ----
    rt_rom rom;
    rom.path = "game_shape.nes";
    rom.prg.assign(file.begin() + 16, file.begin() + 16 + 0x8000);
    rom.chr.assign(file.begin() + 16 + 0x8000, file.end());
    rt_program prog;
    rt_partition(rom, gmap, prog);
    std::string report;
    int warnings = rt_crosscheck(rom, gmap, prog, report);
    if (!report_path.empty()) {
        FILE* f = fopen(report_path.c_str(), "wb");
        if (f) {
            fwrite(report.data(), 1, report.size(), f);
            fclose(f);
        }
    }
    if (warnings) {
        fputs(report.c_str(), stderr);
        fail(std::to_string(warnings) + " differences from the routine map");
    }
    std::string tmp = out_path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0 || rename(tmp.c_str(), out_path.c_str()) != 0)
        fail("cannot write " + out_path);
    printf("gameshape: %s: %zu routines, %d instructions, the cross-check passes\n", out_path.c_str(),
           prog.routines.size(), target_total);
    return 0;
}
