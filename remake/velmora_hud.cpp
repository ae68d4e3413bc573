// The parts of the remake's video memory its own per-frame code would keep up on the real
// console but the sandbox does not run: the status bar from the arcade's name table, the
// visible BG2 columns, the near background on BG3 and the two animated tile sets; and the
// small tile functions the other screens share.
#include "remake/velmora_hud.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_track.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include <cstring>

namespace {

// Video memory is filled here from three sources: the arcade name table, the sandbox's work RAM
// and the remake ROM. The map writers go through map_pos, which wraps columns at 64, so they can
// pass scroll columns unreduced. On BG3 the status bar takes rows 0 to 3 and the near background
// rows 4 to 31, so neither overwrites the other. The tile functions work on 4-bit tiles at BG1's
// character base: free_tiles finds numbers that put_tile4 can then fill.
constexpr uint16_t BG2_MAP = 0x0800;
constexpr uint16_t BG3_MAP = 0x5800;
constexpr uint32_t METATILES = remake_data::metatiles;
constexpr uint32_t ANIM_A = remake_data::anim_tiles_a;
constexpr uint32_t ANIM_B = remake_data::anim_tiles_b;
const uint8_t wave_tiles[4] = {0x2E, 0x2F, 0x2C, 0x2D};

// Scratch for free_tiles, which clears it on entry; mark_map only ever sets flags.
uint8_t tile_used[1024];

// Word i (0-3) of metatile m of the $04:BD09 table.
uint16_t bd09_word(int m, int i) {
    // Only the table's base is relocated; vm_rom_byte takes the sums as they are, so the table is
    // read as one run.
    uint32_t base = velmora_reloc(METATILES);
    uint32_t o = (uint32_t)m * 8 + (uint32_t)i * 2;
    return (uint16_t)(vm_rom_byte(base + o) | vm_rom_byte(base + o + 1) << 8);
}

inline uint16_t bg1_char_base(const snesppu_state* p) { return (uint16_t)((p->bg12nba & 7) * 0x1000); }

// The low two bits of sc give the map's size and the rest its word base: 0x09 marks 2048 words
// from 0x0800.
void mark_map(const snesppu_state* p, uint8_t sc) {
    static const int words[4] = {1024, 2048, 2048, 4096};
    uint16_t base = (uint16_t)((sc & 0xFC) << 8);
    int n = words[sc & 3];
    for (int i = 0; i < n; i++) tile_used[vram_get(p, (uint16_t)(base + i)) & 0x3FF] = 1;
}

} // namespace

uint16_t hud_word(uint8_t t) {
    if (t <= 0x23) return (uint16_t)(0x2000 | t);
    switch (t) {
    case 0x28: return 0x2024;
    case 0x29: return 0x2025;
    case 0x2B: return 0x2026;
    case 0x2E: return 0x2427;
    case 0xAF: return 0x2029;
    default: return 0x2028;
    }
}

void write_hud_to(snes_sandbox* s) {
    snesppu_state* p = &s->snesppu;
    const uint8_t* nt = ppu.nt_ram + (ppu.nt_map[0] & 0xFFF);
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 64; col++) {
            // The arcade table is 32 columns wide, so the right half of the 64-column map gets the
            // filler word.
            uint16_t w = col < 32 ? hud_word(nt[row * 32 + col]) : 0x2028;
            vram_put(p, map_pos(BG3_MAP, row, col), w);
        }
}

void write_bg3_plain(int wave) {
    if (!sb) return;
    snesppu_state* p = &sb->snesppu;
    uint16_t mt0[4];
    for (int i = 0; i < 4; i++) mt0[i] = bd09_word(0, i);
    for (int row = 4; row < 32; row++)
        for (int col = 0; col < 64; col++) {
            // Metatile words run TL, BL, TR, BR, hence column parity times 2 plus row parity:
            // column 1, row 4 takes word 2, the top right.
            uint16_t w = (wave && row == 4) ? (uint16_t)(0x2C00 | wave_tiles[col & 3]) : mt0[(col & 1) * 2 + (row & 1)];
            vram_put(p, map_pos(BG3_MAP, row, col), w);
        }
}

void write_bg2_rows(int scroll, int x0, int width, int first_row, int end_row, int base) {
    if (!sb || first_row >= end_row) return;
    if (first_row < 0) first_row = 0;
    if (end_row > 32) end_row = 32;
    snesppu_state* p = &sb->snesppu;
    int pages = track_area.wram_pages >= 1 ? (track_area.wram_pages > 16 ? 16 : track_area.wram_pages) : 1;
    int t0 = (scroll + x0) >> 3, t1 = (scroll + x0 + width + 7) >> 3;
    // The map holds 64 columns; a 65th would land on the first one written.
    if (t1 - t0 + 1 > 64) t1 = t0 + 63;
    for (int t = t0; t <= t1; t++) {
        int s = t;
        // Columns up to 1024 pixels left of base, modulo 32768, are read 64 columns (two pages)
        // further on but still written at t. With base 0x1000, t = 0x1F8 is 64 pixels left and
        // reads column 0x238. A negative base turns this off.
        if (base >= 0 && (((8 * t - base) % 32768) + 32768) % 32768 >= 0x7C00) s = t + 64;
        // The second modulo keeps the page in range for columns left of zero: s = -1 with 3 pages
        // gives page 2.
        int page = (((s >> 5) % pages) + pages) % pages;
        for (int row = first_row; row < end_row; row++) {
            uint32_t a = remake_ram::bg2_pages + (uint32_t)page * 0x800 + (uint32_t)row * 0x40 + (uint32_t)(s & 31) * 2;
            vram_put(p, map_pos(BG2_MAP, row, t), (uint16_t)(sb->wram[a] | sb->wram[a + 1] << 8));
        }
    }
}

void write_bg3_metatiles(int x0, int width) {
    if (!sb) return;
    snesppu_state* p = &sb->snesppu;
    int a = track_area.alt_scroll + x0;
    int k0 = a >> 4, k1 = (a + width + 15) >> 4;
    if (k1 - k0 + 1 > 32) k1 = k0 + 31;
    for (int k = k0; k <= k1; k++) {
        // The source is a ring of 12 pages, each 14 rows of 16 metatiles (0xE0 bytes).
        int page = (((k >> 4) % 12) + 12) % 12;
        for (int q = 0; q < 14; q++) {
            int m = sb->wram[remake_ram::near_pages + page * 0xE0 + q * 16 + (k & 15)];
            uint16_t w[4];
            for (int i = 0; i < 4; i++) w[i] = bd09_word(m, i);
            vram_put(p, map_pos(BG3_MAP, 2 * q + 4, 2 * k), w[0]);
            vram_put(p, map_pos(BG3_MAP, 2 * q + 5, 2 * k), w[1]);
            vram_put(p, map_pos(BG3_MAP, 2 * q + 4, 2 * k + 1), w[2]);
            vram_put(p, map_pos(BG3_MAP, 2 * q + 5, 2 * k + 1), w[3]);
        }
    }
}

// Both sets have eight phases of eight ticks, but the second steps four ticks earlier: tick 20
// shows phase 2 of the first and phase 3 of the second. The destinations are byte offsets, not
// word addresses.
void animate_tiles_in(snes_sandbox* s, uint8_t tick) {
    uint8_t* v = s->snesppu.vram;
    uint32_t a = velmora_reloc(ANIM_A) + (uint32_t)((tick >> 3) & 7) * 0x800;
    for (int i = 0; i < 0x600; i++) v[0x3800 + i] = vm_rom_byte(a + (uint32_t)i);
    uint32_t b = velmora_reloc(ANIM_B) + (uint32_t)((tick + 4) & 0x38) * 8;
    for (int i = 0; i < 0x40; i++) v[0xA2C0 + i] = vm_rom_byte(b + (uint32_t)i);
}

void nes_bg_row(uint8_t tile, int row, uint8_t out[8]) {
    unsigned a = ((ppu.line0_ctrl & PPUCTRL_BG_1000) ? 0x1000u : 0u) + tile * 16u + (unsigned)(row & 7);
    const uint8_t* bank = mapper_chr_bank_ptr(ppu.line0_chr_bank[(a >> 10) & 7]);
    uint8_t p0 = bank[a & 0x3FF], p1 = bank[(a + 8) & 0x3FF];
    for (int x = 0; x < 8; x++) out[x] = (uint8_t)(((p0 >> (7 - x)) & 1) | (((p1 >> (7 - x)) & 1) << 1));
}

// Returns colour 0 to 15 without the palette bits of w. Flips are undone by mirroring the
// coordinates; planes 2 and 3 lie eight words after planes 0 and 1.
int bg1_px(const snesppu_state* p, uint16_t w, int x, int y) {
    int row = (w & 0x8000) ? 7 - (y & 7) : (y & 7);
    int col = (w & 0x4000) ? 7 - (x & 7) : (x & 7);
    uint16_t c = (uint16_t)((bg1_char_base(p) + (w & 0x3FF) * 16 + row) & 0x7FFF);
    uint16_t c2 = (uint16_t)((c + 8) & 0x7FFF);
    int b = 7 - col;
    return ((p->vram[2 * c] >> b) & 1) | ((p->vram[2 * c + 1] >> b) & 1) << 1 | ((p->vram[2 * c2] >> b) & 1) << 2 |
           ((p->vram[2 * c2 + 1] >> b) & 1) << 3;
}

void put_tile4(snesppu_state* p, int n, const uint8_t px[64]) {
    uint16_t ch = (uint16_t)((bg1_char_base(p) + (n & 0x3FF) * 16) & 0x7FF0);
    for (int y = 0; y < 8; y++) {
        uint8_t pl[4] = {0, 0, 0, 0};
        for (int x = 0; x < 8; x++)
            for (int j = 0; j < 4; j++) pl[j] |= (uint8_t)(((px[y * 8 + x] >> j) & 1) << (7 - x));
        vram_put(p, (uint16_t)(ch + y), (uint16_t)(pl[0] | pl[1] << 8));
        vram_put(p, (uint16_t)(ch + y + 8), (uint16_t)(pl[2] | pl[3] << 8));
    }
}

// Returns how many numbers it found, possibly fewer than count; out needs room for count. Nothing
// is reserved: a second call before the tiles are drawn or mapped gives the same numbers.
int free_tiles(snesppu_state* p, int count, uint16_t* out) {
    if (count < 1) return 0;
    memset(tile_used, 0, sizeof tile_used);
    mark_map(p, p->bgsc[0]);
    mark_map(p, p->bgsc[1]);
    uint16_t base = bg1_char_base(p);
    int found = 0;
    for (int n = 1023; n >= 256 && found < count; n--) {
        if (tile_used[n]) continue;
        bool empty = true;
        // Unmapped is not enough: a tile with any data in it is kept, as a map may name it later.
        for (int i = 0; i < 16 && empty; i++) empty = vram_get(p, (uint16_t)(base + n * 16 + i)) == 0;
        if (empty) out[found++] = (uint16_t)n;
    }
    return found;
}
