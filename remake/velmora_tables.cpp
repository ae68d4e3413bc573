// The correspondence tables between the arcade game and the remake: areas, metatiles,
// decorations, enemy tiles and palettes, all found by comparing what the two ROMs hold.
#include "remake/velmora_tables.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_track.h"
#include "core/cart.h"
#include "native/game_ram.h"
#include <cstring>

namespace grom = game_rom;
namespace rd = remake_data;
namespace rc = remake_code;

// Fills lookup tables once per ROM pairing, so that later code can translate arcade numbers by
// plain indexing. velmora_attach runs four builders, each comparing arcade data read through
// vs_prg or cart.chr, or known code sites, with bytes of the remake ROM. Areas are paired by
// scoring their object lists, metatiles by aligning their tile numbers, and the rest by reading
// matching positions. Without both ROMs the tables keep their earlier contents.
uint8_t tables_area_map[4][32];
uint8_t tables_mt_static[256];
uint8_t tables_deco[27];
uint8_t tables_deco_bound[4];
uint8_t tables_deco_ok;
uint8_t tables_enemy_tile[256][6];
uint8_t tables_powerup_tile[256][4];
uint8_t tables_enemy_pal[64][4];

// Each address is that of an immediate operand, and the opcode expected one byte before it is LDA
// (0xA9) or CMP (0xC9). The row number is also the index into tables_deco.
const deco_site deco_at[27] = {
    {0x04904D, 0xA9}, {0x049058, 0xA9}, {0x049065, 0xA9}, {0x04906F, 0xA9}, {0x049084, 0xA9},
    {0x04908E, 0xC9}, {0x049092, 0xC9}, {0x0490AA, 0xA9}, {0x0490B3, 0xC9}, {0x0490B7, 0xA9},
    {0x0490CF, 0xC9}, {0x0490D3, 0xA9}, {0x0490DC, 0xC9}, {0x0490E0, 0xA9}, {0x0490FA, 0xA9},
    {0x0490FF, 0xA9}, {0x049109, 0xC9}, {0x04910D, 0xA9}, {0x049111, 0xA9}, {0x049116, 0xA9},
    {0x04911B, 0xA9}, {0x049137, 0xA9}, {0x04913B, 0xA9}, {0x049140, 0xA9}, {0x049151, 0xA9},
    {0x049156, 0xA9}, {0x049166, 0xA9},
};

// Unlike deco_at, these addresses point at the opcode itself, and the replacement metatile is the
// byte after it.
const code_site metatile_fixups[3] = {
    {rc::fix_metatile_23, 0xA9, 0x23}, {rc::fix_metatile_c4, 0xA0, 0xC4}, {rc::fix_metatile_26, 0xA9, 0x26}};

// Gives 0 for addresses below 0x8000 or with no program loaded. With 16 KiB, 0xC000 reads offset
// 0x4000 % 0x4000 = 0.
uint8_t vs_prg(uint16_t addr) {
    if (addr < 0x8000 || !cart.prg || !cart.prg_size) return 0;
    // A 16 KiB program appears twice, as on the board.
    return cart.prg[(uint32_t)(addr - 0x8000) % cart.prg_size];
}

uint8_t vs_chr(uint32_t offset) { return (cart.chr && offset < cart.chr_size) ? cart.chr[offset] : 0; }

namespace {

bool arcade_full() { return cart.prg && cart.chr && cart.chr_size >= 16384 && cart.prg_size >= 32768; }

// A remake area's object list from bank $04 (running on into bank $05), with its $FD.
int remake_area_list(int r, uint8_t out[1536]) {
    uint32_t addr = 0x040000u | velmora_byte(rd::area_list_lo + (uint32_t)r) | (velmora_byte(rd::area_list_hi + (uint32_t)r) << 8);
    // A list without an end mark is cut at 1536 bytes, the size of the buffer.
    for (int n = 0; n < 1536; n++) {
        out[n] = vm_rom_byte(addr + (uint32_t)n);
        if (out[n] == 0xFD) return n + 1;
    }
    return 1536;
}

// For each arcade area of the four kinds, scores every remake area of the same kind and keeps the
// best. The working buffers are static, so this must not run on two threads at once.
void build_area_map() {
    int starts[5];
    for (int k = 0; k < 4; k++) starts[k] = velmora_byte(rd::area_first + (uint32_t)k);
    // The last kind has no following start to measure against, so its end is fixed: 34 on the
    // remake side here, 39 on the arcade side below.
    starts[4] = 34;
    memset(tables_area_map, 0, sizeof tables_area_map);
    static uint8_t vs_list[1024], vs_conv[1536], vm_list[1536];
    static uint16_t vs_keys[512], vm_keys[512];
    static area_candidate cand[256];
    for (int k = 0; k < 4; k++) {
        int first = vs_prg((uint16_t)(grom::area_tables_first + k));
        int n = k < 3 ? vs_prg((uint16_t)(grom::area_tables_first + 1 + k)) - first : 39 - first;
        if (n > 32) n = 32;
        for (int i = 0; i < n; i++) {
            int na = 0, h_a = 0;
            // Without a full arcade ROM there are no keys and the header key stays 0, so the
            // choice rests on the grade and on equal position.
            int got = arcade_full() ? vs_area_data(k, i, vs_list) : 0;
            if (got >= 2) {
                int len = to_velmora_format(vs_list, got, vs_conv);
                na = object_keys(vs_conv, len, vs_keys);
                h_a = area_header_key(vs_list[0], vs_list[1]);
            }
            int lo = starts[k], hi = starts[k + 1];
            int fallback = i < hi - lo ? lo + i : lo;
            int count = 0;
            for (int r = lo; r < hi && count < 256; r++) {
                int len = remake_area_list(r, vm_list);
                int nr = object_keys(vm_list, len, vm_keys);
                int h_r = len >= 2 ? area_header_key(vm_list[0], vm_list[1]) : 0;
                cand[count].area = r;
                cand[count].grade = area_grade(len, h_r, h_a);
                // Equal position within the kind is passed on so that it can settle weak
                // comparisons.
                cand[count].similarity = area_similarity(vs_keys, na, vm_keys, nr, r - lo == i);
                count++;
            }
            tables_area_map[k][i] = (uint8_t)area_pick(cand, count, fallback);
        }
    }
}

void build_metatile_map() {
    int p[4], na[4], nb[4];
    for (int g = 0; g < 4; g++)
        p[g] = vs_prg((uint16_t)(grom::metatile_gfx_ptrs_lo + g)) | (vs_prg((uint16_t)(grom::metatile_gfx_ptrs_hi + g)) << 8);
    for (int g = 0; g < 4; g++) {
        // A group's size is the distance to the next group's pointer, at 4 bytes per arcade
        // metatile and 8 per remake metatile. The last group has no successor and uses fixed
        // sizes. Clamping to 0-64 keeps odd pointers from overrunning the arrays below.
        na[g] = g < 3 ? (p[g + 1] - p[g]) / 4 : 6;
        nb[g] = g < 3 ? ((int)map16_addr((g + 1) * 64) - (int)map16_addr(g * 64)) / 8 : 64;
        na[g] = na[g] < 0 ? 0 : na[g] > 64 ? 64 : na[g];
        nb[g] = nb[g] < 0 ? 0 : nb[g] > 64 ? 64 : nb[g];
    }
    // Starts as the identity, so a metatile that finds no partner keeps its own number.
    for (int n = 0; n < 256; n++) tables_mt_static[n] = (uint8_t)n;
    for (int g = 0; g < 4; g++) {
        if (na[g] < 1 || nb[g] < 1) continue;
        uint8_t arcade[64][4];
        uint16_t remake[64][4];
        for (int i = 0; i < na[g]; i++)
            for (int t = 0; t < 4; t++) arcade[i][t] = vs_prg((uint16_t)(p[g] + 4 * i + t));
        uint32_t base = map16_addr(g * 64);
        for (int j = 0; j < nb[g]; j++)
            for (int t = 0; t < 4; t++) {
                uint32_t a = base + (uint32_t)(8 * j + 2 * t);
                remake[j][t] = (uint16_t)(vm_rom_byte(a) | (vm_rom_byte(a + 1) << 8));
            }
        int8_t map[64];
        align_group(arcade, na[g], remake, nb[g], map);
        for (int i = 0; i < na[g]; i++)
            if (map[i] >= 0) tables_mt_static[g * 64 + i] = (uint8_t)(g * 64 + map[i]);
    }
    // Runs after the alignment so that these three entries override it, and only where the
    // expected opcode is found.
    for (const code_site& f : metatile_fixups) {
        uint32_t a = velmora_reloc(f.addr);
        if (vm_rom_byte(a) == f.opcode) tables_mt_static[f.metatile] = vm_rom_byte(a + 1);
    }
}

// All or nothing: tables_deco_ok becomes 1 only after all 27 sites and the compare instruction
// have matched. An early return can leave tables_deco partly filled, so the flag must be tested
// before use.
void build_decorations() {
    tables_deco_ok = 0;
    for (int row = 0; row < 27; row++) {
        uint32_t a = velmora_reloc(deco_at[row].addr);
        if (vm_rom_byte(a - 1) != deco_at[row].opcode) return;
        tables_deco[row] = vm_rom_byte(a);
    }
    uint32_t a = velmora_reloc(rc::solid_bounds_cmp);
    // 0xD9 is CMP absolute,Y. Its operand is the address of the four bounds, read here from bank
    // $03.
    if (vm_rom_byte(a) == 0xD9) {
        uint16_t operand = (uint16_t)(vm_rom_byte(a + 1) | (vm_rom_byte(a + 2) << 8));
        for (int i = 0; i < 4; i++) tables_deco_bound[i] = vm_rom_byte(0x030000u | (uint16_t)(operand + i));
        tables_deco_ok = 1;
    }
}

void build_tiles() {
    memset(tables_enemy_tile, 0, sizeof tables_enemy_tile);
    memset(tables_powerup_tile, 0, sizeof tables_powerup_tile);
    uint32_t et = velmora_reloc(rd::enemy_tiles), pt = velmora_reloc(rd::powerup_tiles), pl = velmora_reloc(rd::enemy_palettes);
    // 258 bytes are 43 pictures of six tiles, so q % 6 is the part's position: q = 20 is part 2 of
    // picture 3. Equal tiles are not stored, and the 0 left there reads as no replacement. If a
    // tile recurs at the same position, the last one counts.
    for (int q = 0; q < 258; q++) {
        uint8_t t = vs_prg((uint16_t)(grom::enemy_tiles + q)), u = velmora_run_byte(et, (uint32_t)q);
        if (t != u) tables_enemy_tile[t][q % 6] = u;
    }
    for (int q = 0; q < 16; q++) {
        uint8_t t = vs_prg((uint16_t)(grom::powerup_tiles + q)), u = velmora_run_byte(pt, (uint32_t)q);
        if (t != u) tables_powerup_tile[t][q & 3] = u;
    }
    static const uint8_t pal_default[4] = {7, 5, 6, 1};
    for (int t = 0; t < 64; t++) memcpy(tables_enemy_pal[t], pal_default, 4);
    for (int type = 0; type < 27; type++) {
        uint8_t a = vs_prg((uint16_t)(grom::enemy_type_tiles + type)), u = velmora_run_byte(pl, (uint32_t)type);
        // The palette number sits in bits 1-3 of the attribute, so 0x2B gives 5, and it replaces
        // all four defaults for that type. 0xFF on either side leaves the defaults.
        if (a != 0xFF && u != 0xFF) memset(tables_enemy_pal[type], (u >> 1) & 7, 4);
    }
}

} // namespace

// Copies one area's list, end mark included, and returns its length. The pointer's low 13 bits
// select a place in the second 8 KiB of the graphics ROM: 0x6123 gives 0x0123 + 0x2000 = 0x2123.
// The copy also stops at 1024 bytes or at the end of the ROM.
int vs_area_data(int kind, int index, uint8_t out[1024]) {
    int num = vs_prg((uint16_t)(grom::area_tables_first + kind)) + index;
    uint16_t at = (uint16_t)(grom::area_tables_ptrs + 2 * num);
    uint32_t off = (((uint32_t)vs_prg(at) | ((uint32_t)vs_prg((uint16_t)(at + 1)) << 8)) & 0x1FFF) + 0x2000;
    int n = 0;
    while (n < 1024 && off + (uint32_t)n < cart.chr_size && cart.chr) {
        out[n] = cart.chr[off + (uint32_t)n];
        if (out[n++] == 0xFD) break;
    }
    return n;
}

// Tells whether the list now in cartridge RAM is this area's, comparing every byte up to the end
// mark. A result of two bytes or fewer holds no more than a header and counts as no match.
int data_is(int kind, int index) {
    if (!arcade_full()) return 0;
    static uint8_t buf[1024];
    int n = vs_area_data(kind, index, buf);
    if (n <= 2) return 0;
    return memcmp(buf, cart.wram + (game_ram::area_list - 0x6000), (size_t)n) == 0 ? 1 : 0;
}

// Objects with 15 in the low half of their first byte grow from two bytes to three: 3F 25 becomes
// 3F F5 20. The others are copied unchanged, and an end mark is always written.
int to_velmora_format(const uint8_t* src, int len, uint8_t out[1536]) {
    out[0] = len > 0 ? src[0] : 0;
    out[1] = len > 1 ? src[1] : 0;
    int o = 2;
    if (len > 3) {
        int objects = len / 2 - 1;
        for (int k = 0; k < objects; k++) {
            uint8_t b = src[2 + 2 * k], c = src[3 + 2 * k];
            // At 1532 there is still room for a three-byte object and the end mark, filling
            // exactly 1536 bytes.
            if (b == 0xFD || o > 1532) break;
            out[o++] = b;
            if ((b & 15) != 15) {
                out[o++] = c;
            } else {
                out[o++] = (uint8_t)(c | 0xF0);
                out[o++] = (uint8_t)(c & 0xF0);
            }
        }
    }
    out[o++] = 0xFD;
    return o;
}

int object_keys(const uint8_t* list, int len, uint16_t keys[512]) {
    if (len <= 3) return 0;
    int n = 0, off = 2;
    while (off + 1 < len && n < 512) {
        uint8_t b = list[off];
        if (b == 0xFD) break;
        uint8_t c = list[off + 1];
        if ((b & 15) == 15) {
            uint8_t d = off + 2 < len ? list[off + 2] : 0;
            // Joins the split halves again, so 3F F5 20 yields 0x3F25, the same key as the arcade
            // pair 3F 25. That makes the two ROMs' lists comparable.
            keys[n++] = (uint16_t)((b << 8) | ((c & 15) | d));
            off += 3;
        } else {
            keys[n++] = (uint16_t)((b << 8) | c);
            off += 2;
        }
    }
    return n;
}

// Only bits 6-7 count: the result is the start of the metatile's group of 64, not of the metatile
// itself.
uint32_t map16_addr(int metatile) {
    uint32_t g = (uint32_t)(metatile >> 6) & 3;
    return 0x030000u | velmora_byte(rd::map16_ptr_lo + g) | (velmora_byte(rd::map16_ptr_hi + g) << 8);
}

// Length of the longest common subsequence, so inserted or removed objects do not spoil the match
// of those after them. Two alternating rows are enough because a cell needs only the row before.
// Keys past 256 are ignored.
int keys_lcs(const uint16_t* a, int na, const uint16_t* b, int nb) {
    if (na > 256) na = 256;
    if (nb > 256) nb = 256;
    int row[2][260] = {};
    for (int i = 1; i <= na; i++) {
        int* cur = row[i & 1];
        const int* prev = row[(i - 1) & 1];
        cur[0] = 0;
        for (int j = 1; j <= nb; j++) {
            if (a[i - 1] == b[j - 1]) cur[j] = prev[j - 1] + 1;
            else cur[j] = prev[j] > cur[j - 1] ? prev[j] : cur[j - 1];
        }
    }
    return row[na & 1][nb];
}

// Scaled to 0-1000: two lists of 10 keys sharing 8 give 8 x 2000 / 20 = 800. Anything under 500 is
// treated as chance and becomes 499 at the same position or 0 elsewhere, so position decides only
// when no real match competes.
int area_similarity(const uint16_t* a, int na, const uint16_t* b, int nb, int same_position) {
    int t = na + nb;
    int sim = t ? keys_lcs(a, na, b, nb) * 2000 / t : 0;
    if (sim < 500) sim = same_position ? 499 : 0;
    return sim;
}

// A list of length 1 is just an end mark and grades 0. Otherwise an equal high byte counts 2 and
// an equal low byte 1, so 0x1234 against 0x1256 grades 2.
int area_grade(int list_len, int h_r, int h_a) {
    if (list_len == 1) return 0;
    int x = h_r ^ h_a;
    return ((x >> 8) == 0 ? 2 : 0) + ((x & 0xFF) == 0 ? 1 : 0);
}

// Grade comes first and similarity only breaks ties between equal grades. A full tie keeps the
// earlier candidate.
int area_pick(const area_candidate* c, int n, int fallback) {
    if (n <= 0) return fallback;
    int best = 0;
    for (int i = 1; i < n; i++)
        if (c[i].grade > c[best].grade || (c[i].grade == c[best].grade && c[i].similarity > c[best].similarity))
            best = i;
    return c[best].area;
}

// Pairs two metatile groups without changing their order, by dynamic programming over how many of
// the four tiles agree. Unpaired arcade entries stay -1.
void align_group(const uint8_t (*arcade)[4], int na, const uint16_t (*remake)[4], int nb, int8_t map_out[64]) {
    static int score[65][65];
    static uint8_t step[65][65];  // 0 diagonal, 1 up, 2 left
    for (int i = 0; i < 64; i++) map_out[i] = -1;
    if (na > 64) na = 64;
    if (nb > 64) nb = 64;
    for (int i = 0; i <= na; i++) score[i][0] = 0;
    for (int j = 0; j <= nb; j++) score[0][j] = 0;
    for (int i = 1; i <= na; i++)
        for (int j = 1; j <= nb; j++) {
            int m = 0;
            // The low ten bits of a remake word are the tile number; the flip, palette and
            // priority bits above them are ignored.
            for (int t = 0; t < 4; t++)
                if ((remake[j - 1][t] & 0x3FF) == arcade[i - 1][t]) m++;
            int diag = score[i - 1][j - 1], up = score[i - 1][j], left = score[i][j - 1];
            int larger = up > left ? up : left;
            // Pairing wins ties against skipping, and its extra point favours paths with more
            // pairs. With diag 5, three equal tiles and larger 8, 5 + 3 reaches 8 and the cell
            // scores 9.
            if (diag + m >= larger) {
                score[i][j] = diag + m + 1;
                step[i][j] = 0;
            } else {
                score[i][j] = larger;
                step[i][j] = up >= left ? 1 : 2;
            }
        }
    // Walks back from the far corner. Up leaves an arcade metatile unpaired, left passes over a
    // remake one.
    int i = na, j = nb;
    while (i > 0 && j > 0) {
        if (step[i][j] == 0) {
            map_out[i - 1] = (int8_t)(j - 1);
            i--;
            j--;
        } else if (step[i][j] == 1) {
            i--;
        } else {
            j--;
        }
    }
}

// Tracking is cleared before the ROM check, so it is reset even when no tables can be built.
void velmora_attach() {
    velmora_track_clear();
    if (!vm.rom || !cart.prg || !cart.chr || !cart.chr_size) return;
    build_area_map();
    build_metatile_map();
    build_decorations();
    build_tiles();
}
