// The picture processing unit, run dot by dot up to the CPU's clock.
//
// ppu_tick() is the plain per-dot model. ppu_run_to() gives the same result
// faster: within one catch-up no register changes, so the visible dots of a
// line are run as a span with the sprite units resolved once per span and
// the background fetched, expanded and coloured a tile at a time, and the
// dots on which nothing happens are skipped in one step. Sprite evaluation
// reads a table of every line's sprites made once per OAM content, and a
// register write the CPU cannot notice at once waits, with its dot, for the
// next run (ppu_reg_write). The record is exact after every catch-up either
// way (tests run both and compare).
#include "core/ppu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/sys.h"
#include <cstring>
#include <type_traits>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

ppu_state ppu;
uint8_t ppu_no_sprite_limit;
uint8_t ppu_plain_dots;

static inline int pal_fold(int a) { return (a & 0x13) == 0x10 ? a & 0x0F : a & 0x1F; }

static inline uint8_t nt_read(uint16_t a) {
    return ppu.nt_ram[(ppu.nt_map[(a >> 10) & 3] + (a & 0x3FF)) & 0xFFF];
}

static inline uint8_t chr_read(uint16_t a) { return mapper.chr_ptr[(a >> 10) & 7][a & 0x3FF]; }

static inline bool rendering() { return (ppu.mask & PPUMASK_RENDER) != 0; }

// Only the MMC3 watches the PPU's address bus; for the others the reports
// are skipped.
static inline bool board_watches_bus() { return cart.mapper == MAPPER_MMC3; }
// board_watches_bus() for the catch-up in progress.
static bool a12_watch;
// A register access's address.
static inline void report(uint16_t a) {
    if (board_watches_bus()) mapper_ppu_addr(a);
}
// Spans keep the dot clock in one place: clock_base + dot is the clock of a
// dot, written back to the record before the board sees an address.
static uint64_t clock_base;
static inline void report_at(int d, uint16_t a) {
    if (a12_watch) {
        ppu.dot_clock = clock_base + (uint64_t)d;
        mapper_ppu_addr(a);
    }
}

// Register writes kept for their dot (see ppu_reg_write), oldest first; reg
// KEPT_STATUS_READ is a PPUSTATUS read kept behind them, value what it read.
struct kept_write {
    uint64_t dot;
    uint8_t reg, value;
};
enum : uint8_t { KEPT_STATUS_READ = 8 };
static kept_write kept[256];
static int kept_head, kept_len;
// t and w after the writes kept (the MMC3 decides on the address a $2006 pair sets).
static uint16_t kept_t;
static uint8_t kept_w;
// Since the queue was last empty: the mask bits its writes set, and whether
// one of them moved OAM, its address or the sprite height (status_read_kept).
static uint8_t kept_masks;
static bool kept_moves_sprites;
static void drop_kept() { kept_head = kept_len = 0; }

static inline void inc_coarse_x(uint16_t& v) {
    if ((v & VRAM_COARSE_X) == VRAM_COARSE_X) v = (uint16_t)((v & ~VRAM_COARSE_X) ^ VRAM_NAMETABLE_X);
    else v++;
}
static inline void inc_coarse_x() { inc_coarse_x(ppu.v); }

static inline void inc_y(uint16_t& v) {
    if ((v & VRAM_FINE_Y) != VRAM_FINE_Y) {
        v += VRAM_FINE_Y_STEP;
        return;
    }
    v &= ~VRAM_FINE_Y;
    int y = (v & VRAM_COARSE_Y) >> VRAM_COARSE_Y_SHIFT;
    if (y == 29) {
        y = 0;
        v ^= VRAM_NAMETABLE_Y;
    } else if (y == 31) {
        y = 0;
    } else {
        y++;
    }
    v = (uint16_t)((v & ~VRAM_COARSE_Y) | (y << VRAM_COARSE_Y_SHIFT));
}
static inline void inc_y() { inc_y(ppu.v); }

static inline uint16_t at_addr() {
    return 0x23C0 | (ppu.v & VRAM_NAMETABLE) | ((ppu.v >> 4) & 0x38) | ((ppu.v >> 2) & 7);
}

static inline uint8_t at_bits(uint16_t v) {
    const int table = (v & VRAM_NAMETABLE) >> VRAM_NAMETABLE_SHIFT;
    uint8_t b = ppu.nt_ram[(ppu.nt_map[table] + 0x3C0 + ((v >> 7) & 7) * 8 + ((v >> 2) & 7)) & 0xFFF];
    int s = ((v & 0x40) ? 4 : 0) + ((v & 0x02) ? 2 : 0);
    return (b >> s) & 3;
}

static inline uint16_t bg_pattern_addr() {
    const int fine_y = (ppu.v & VRAM_FINE_Y) >> VRAM_FINE_Y_SHIFT;
    return ((ppu.ctrl & PPUCTRL_BG_1000) ? 0x1000 : 0) + ppu.nt_latch * 16 + fine_y;
}

// The background fetch and shift of dot d (1-256, 321-336).
static inline void bg_step(int d) {
    switch (d & 7) {
    case 2:
        report_at(d, 0x2000 | (ppu.v & 0xFFF));
        ppu.nt_latch = nt_read(ppu.v);
        break;
    case 4:
        report_at(d, at_addr());
        ppu.at_latch = at_bits(ppu.v);
        break;
    case 6: {
        uint16_t p = bg_pattern_addr();
        report_at(d, p);
        ppu.pat_lo_latch = chr_read(p);
        break;
    }
    case 0: {
        uint16_t p = bg_pattern_addr() + 8;
        report_at(d, p);
        ppu.pat_hi_latch = chr_read(p);
        if (d == 256) inc_y();
        inc_coarse_x();
        break;
    }
    default:
        break;
    }
    ppu.bg_pat_lo <<= 1;
    ppu.bg_pat_hi <<= 1;
    ppu.bg_at_lo <<= 1;
    ppu.bg_at_hi <<= 1;
    if ((d & 7) == 0) {
        ppu.bg_pat_lo = (ppu.bg_pat_lo & 0xFF00) | ppu.pat_lo_latch;
        ppu.bg_pat_hi = (ppu.bg_pat_hi & 0xFF00) | ppu.pat_hi_latch;
        ppu.bg_at_lo = (ppu.bg_at_lo & 0xFF00) | ((ppu.at_latch & 1) ? 0xFF : 0);
        ppu.bg_at_hi = (ppu.bg_at_hi & 0xFF00) | ((ppu.at_latch & 2) ? 0xFF : 0);
    }
}

// Background dots d .. d+k-1, all within one tile (dots 8t+1 .. 8t+8): the
// fetches at their dots, then the k shifts at once, with the reload when the
// tile's last dot is among them. For the spans: the fetches report nothing
// (a12_feed tells the board of the span's lines). Worked on copies, so that
// the record's byte stores do not make the compiler read the rest of it again.
static inline void bg_tile(int d, int k) {
    const int first = (d - 1) & 7, last = first + k;   // dots of the tile: offsets first .. last-1
    auto in = [&](int off) { return first <= off && off < last; };
    uint16_t v = ppu.v;
    uint8_t nt = ppu.nt_latch;
    if (in(1)) ppu.nt_latch = nt = nt_read(v);
    if (in(3)) ppu.at_latch = at_bits(v);
    const int fine_y = (v & VRAM_FINE_Y) >> VRAM_FINE_Y_SHIFT;
    const uint16_t p = (uint16_t)(((ppu.ctrl & PPUCTRL_BG_1000) ? 0x1000 : 0) + nt * 16 + fine_y);
    if (in(5)) ppu.pat_lo_latch = chr_read(p);
    if (in(7)) {
        ppu.pat_hi_latch = chr_read((uint16_t)(p + 8));
        if (d + 7 - first == 256) inc_y(v);
        inc_coarse_x(v);
        ppu.v = v;
    }
    uint16_t plo = (uint16_t)(ppu.bg_pat_lo << k), phi = (uint16_t)(ppu.bg_pat_hi << k);
    uint16_t alo = (uint16_t)(ppu.bg_at_lo << k), ahi = (uint16_t)(ppu.bg_at_hi << k);
    if (last == 8) {
        const uint8_t at = ppu.at_latch;
        plo = (uint16_t)((plo & 0xFF00) | ppu.pat_lo_latch);
        phi = (uint16_t)((phi & 0xFF00) | ppu.pat_hi_latch);
        alo = (uint16_t)((alo & 0xFF00) | ((at & 1) ? 0xFF : 0));
        ahi = (uint16_t)((ahi & 0xFF00) | ((at & 2) ? 0xFF : 0));
    }
    ppu.bg_pat_lo = plo;
    ppu.bg_pat_hi = phi;
    ppu.bg_at_lo = alo;
    ppu.bg_at_hi = ahi;
}

// Background dots d .. end-1 without pixels (pre-render line, dots 321-336):
// whole tiles on copies of the record's fields, written back once.
static void bg_dots(int d, int end) {
    if (((d - 1) & 7) != 0) {
        int k = 8 - ((d - 1) & 7);
        if (k > end - d) k = end - d;
        bg_tile(d, k);
        d += k;
    }
    if (end - d >= 8) {
        uint16_t v = ppu.v;
        uint16_t plo = ppu.bg_pat_lo, phi = ppu.bg_pat_hi, alo = ppu.bg_at_lo, ahi = ppu.bg_at_hi;
        const uint16_t table = (ppu.ctrl & PPUCTRL_BG_1000) ? 0x1000 : 0;
        uint8_t nt = 0, at = 0, lo = 0, hi = 0;
        for (; end - d >= 8; d += 8) {
            nt = nt_read(v);
            at = at_bits(v);
            const uint16_t p = (uint16_t)(table + nt * 16 + ((v & VRAM_FINE_Y) >> VRAM_FINE_Y_SHIFT));
            lo = chr_read(p);
            hi = chr_read((uint16_t)(p + 8));
            if (d + 7 == 256) inc_y(v);
            inc_coarse_x(v);
            // Eight shifts, then the reload.
            plo = (uint16_t)(plo << 8 | lo);
            phi = (uint16_t)(phi << 8 | hi);
            alo = (uint16_t)(alo << 8 | ((at & 1) ? 0xFF : 0));
            ahi = (uint16_t)(ahi << 8 | ((at & 2) ? 0xFF : 0));
        }
        ppu.v = v;
        ppu.nt_latch = nt;
        ppu.at_latch = at;
        ppu.pat_lo_latch = lo;
        ppu.pat_hi_latch = hi;
        ppu.bg_pat_lo = plo;
        ppu.bg_pat_hi = phi;
        ppu.bg_at_lo = alo;
        ppu.bg_at_hi = ahi;
    }
    if (d < end) bg_tile(d, end - d);
}

struct bit_tables {
    uint8_t reverse[256];
    uint64_t spread[256];        // byte j = bit 7-j: eight pixels, leftmost first
    bit_tables() {
        for (int v = 0; v < 256; v++) {
            uint8_t r = 0;
            uint64_t sp = 0;
            for (int j = 0; j < 8; j++) {
                if (v & (1 << j)) r |= (uint8_t)(0x80 >> j);
                if (v & (0x80 >> j)) sp |= 1ull << (8 * j);
            }
            reverse[v] = r;
            spread[v] = sp;
        }
    }
};
static const bit_tables bits;
static inline uint8_t reverse8(uint8_t b) { return bits.reverse[b]; }

// Pattern address of a sprite row; slot m of the evaluated line.
static uint16_t sprite_addr(int m, bool hi) {
    int h16 = ppu.ctrl & PPUCTRL_SPRITE_8X16;
    if (m >= ppu.next_count) return (h16 ? 0x1FE0 : ((ppu.ctrl & PPUCTRL_SPRITE_1000) ? 0x1FF0 : 0x0FF0)) + (hi ? 8 : 0);
    const uint8_t* s = ppu.line_oam[m];
    int n = s[1], attr = s[2];
    int r = ppu.scanline - s[0];
    uint16_t a;
    if (h16) {
        int row = (attr & SPRITE_FLIP_Y) ? 15 - r : r;
        a = (uint16_t)((n & 1) * 0x1000 + ((row >= 8) ? (n & 0xFE) + 1 : (n & 0xFE)) * 16 + (row & 7));
    } else {
        int row = (attr & SPRITE_FLIP_Y) ? 7 - r : r;
        a = (uint16_t)(((ppu.ctrl & PPUCTRL_SPRITE_1000) ? 0x1000 : 0) + n * 16 + row);
    }
    return (uint16_t)(a + (hi ? 8 : 0));
}

static inline uint8_t sprite_byte(int m, uint16_t a) {
    if (m >= ppu.next_count) return 0;
    uint8_t b = chr_read(a);
    return (ppu.line_oam[m][2] & SPRITE_FLIP_X) ? reverse8(b) : b;
}

static void load_unit_rest(int m) {
    ppu.unit_attr[m] = ppu.line_oam[m][2];
    ppu.unit_x[m] = ppu.line_oam[m][3];
}

// Dot 257 of a visible line: which sprites lie on the next line, by the
// scan of the plain model.
static void sprite_eval_plain() {
    int h = (ppu.ctrl & PPUCTRL_SPRITE_8X16) ? 16 : 8;
    int limit = ppu_no_sprite_limit ? 64 : 8;
    int count = 0;
    for (int j = 0; j < 64; j++) {
        // Full width on purpose: sprites parked at Y $F8-$FF must not wrap
        // onto the top lines.
        unsigned r = (unsigned)(ppu.scanline - ppu.oam[j * 4]);
        if (r >= (unsigned)h) continue;
        if (count >= 8) ppu.status |= PPUSTATUS_OVERFLOW;
        if (count >= limit) break;
        memcpy(ppu.line_oam[count], &ppu.oam[j * 4], 4);
        count++;
        if (j == 0) ppu.spr0_next = 1;
    }
    ppu.next_count = (uint8_t)count;
}

// What the evaluation of every line finds, for one sprite height and the OAM
// as it stands: OAM changes about once a frame (its DMA), the evaluation runs
// on every line. Keyed by the OAM's content itself, so that nothing that
// writes the record (registers, DMA, a loaded snapshot, a test) can leave it
// stale.
struct eval_lines {
    bool valid;
    uint64_t made;               // which making this is (the board's look-ahead keys on it)
    uint8_t oam[256];
    uint8_t count[240];          // sprites on the line (all 64 counted)
    uint8_t found[240][64];      // their OAM numbers, in OAM order
    // 8x16 only: A12 of the line's eight fetch slots (bit m: slot m), and
    // the first line after l whose slots differ (240: none).
    uint8_t slots_hi[240];
    uint8_t run_end[240];
    uint64_t over[4];            // bit l: more than eight sprites on line l
};
static eval_lines eval_cache[2];  // 8x8, 8x16

static const eval_lines& eval_for(bool tall) {
    eval_lines& c = eval_cache[tall];
    if (c.valid && memcmp(c.oam, ppu.oam, sizeof c.oam) == 0) return c;
    memcpy(c.oam, ppu.oam, sizeof c.oam);
    memset(c.count, 0, sizeof c.count);
    const int h = tall ? 16 : 8;
    for (int j = 0; j < 64; j++)
        for (int l = c.oam[4 * j], r = 0; r < h && l < 240; r++, l++) c.found[l][c.count[l]++] = (uint8_t)j;
    memset(c.over, 0, sizeof c.over);
    for (int l = 0; l < 240; l++)
        if (c.count[l] > 8) c.over[l >> 6] |= 1ull << (l & 63);
    if (tall) {
        for (int l = 0; l < 240; l++) {
            // A sprite's tile bit 0 picks its table; an empty slot reads $1FE0.
            uint8_t hi = 0xFF;
            for (int m = 0; m < 8 && m < c.count[l]; m++)
                if (!(c.oam[4 * c.found[l][m] + 1] & 1)) hi &= (uint8_t)~(1 << m);
            c.slots_hi[l] = hi;
        }
        for (int l = 239; l >= 0; l--)
            c.run_end[l] = (uint8_t)(l == 239 || c.slots_hi[l + 1] != c.slots_hi[l] ? l + 1 : c.run_end[l + 1]);
    }
    static uint64_t makings;
    c.made = ++makings;
    c.valid = true;
    return c;
}

// The evaluation of dot 257 from the cache: the same sprites copied, the
// same overflow and sprite-0 flags.
static void sprite_eval() {
    const eval_lines& c = eval_for(ppu.ctrl & PPUCTRL_SPRITE_8X16);
    const int l = ppu.scanline, n = c.count[l];
    const int limit = ppu_no_sprite_limit ? 64 : 8;
    if (n > 8) ppu.status |= PPUSTATUS_OVERFLOW;
    const int count = n < limit ? n : limit;
    for (int m = 0; m < count; m++) memcpy(ppu.line_oam[m], &ppu.oam[4 * c.found[l][m]], 4);
    if (count && c.found[l][0] == 0) ppu.spr0_next = 1;
    ppu.next_count = (uint8_t)count;
}

// Dots 258-320: the sprite fetches, eight slots of eight dots.
static void sprite_fetch(int d) {
    int ph = (d - 257) & 7, m = (d - 257) >> 3;
    switch (ph) {
    case 1:
        report_at(d, 0x2000 | (ppu.v & 0xFFF));
        break;
    case 3:
        report_at(d, at_addr());
        break;
    case 5: {
        uint16_t a = sprite_addr(m, false);
        report_at(d, a);
        ppu.unit_lo[m] = sprite_byte(m, a);
        break;
    }
    case 7: {
        uint16_t a = sprite_addr(m, true);
        report_at(d, a);
        ppu.unit_hi[m] = sprite_byte(m, a);
        load_unit_rest(m);
        break;
    }
    default:
        break;
    }
}

// Dot 320 after the last fetch: the units beyond eight, the unit count and
// the scroll capture of the next line.
static void sprite_finish() {
    for (int m = 8; m < ppu.next_count; m++) {
        ppu.unit_lo[m] = sprite_byte(m, sprite_addr(m, false));
        ppu.unit_hi[m] = sprite_byte(m, sprite_addr(m, true));
        load_unit_rest(m);
    }
    ppu.line_sprites = ppu.next_count;
    ppu.spr0_line = ppu.spr0_next;
    int e = ppu.scanline == 261 ? 0 : ppu.scanline + 1;
    if (e < 240) {
        ppu.line_v[e] = ppu.v;
        ppu.line_fine_x[e] = ppu.fine_x;
        ppu.line_ctrl[e] = ppu.ctrl;
    }
}

static void capture_line() {
    int l = ppu.scanline;
    ppu.line_mask[l] = ppu.mask;
    if (l == 0) {
        ppu.line0_t = ppu.t;
        ppu.line0_fine_x = ppu.fine_x;
        ppu.line0_ctrl = ppu.ctrl;
        memcpy(ppu.line0_chr_bank, mapper.chr_bank, sizeof ppu.line0_chr_bank);
    }
}

static inline uint8_t backdrop() {
    uint8_t c = ((ppu.v & 0x3F00) == 0x3F00) ? ppu.palette[pal_fold(ppu.v)] : ppu.palette[0];
    return (ppu.mask & PPUMASK_GREY) ? (c & PPU_GREY_COLUMN) : c;
}

static void set_vblank() {
    if (!ppu.vbl_suppress) {
        ppu.status |= PPUSTATUS_VBLANK;
        cpu_nmi_output(ppu.ctrl & PPUCTRL_NMI, ppu.dot_clock / 3);
    }
    ppu.vbl_suppress = 0;
}

// One pixel of a rendering visible line by the unit model.
static void pixel_plain(int x) {
    int b = 0, q = 0;
    if ((ppu.mask & PPUMASK_BG) && !(x < 8 && !(ppu.mask & PPUMASK_BG_LEFT))) {
        int sh = 15 - ppu.fine_x;
        b = ((ppu.bg_pat_hi >> sh) & 1) << 1 | ((ppu.bg_pat_lo >> sh) & 1);
        q = ((ppu.bg_at_hi >> sh) & 1) << 1 | ((ppu.bg_at_lo >> sh) & 1);
    }
    int s = 0, sp = 0, pri = 0, zero = 0;
    for (int i = 0; i < ppu.line_sprites; i++) {
        if (ppu.unit_x[i]) {
            ppu.unit_x[i]--;
            continue;
        }
        int px = ((ppu.unit_hi[i] >> 7) & 1) << 1 | ((ppu.unit_lo[i] >> 7) & 1);
        ppu.unit_hi[i] <<= 1;
        ppu.unit_lo[i] <<= 1;
        if (px && !s) {
            s = px;
            sp = ppu.unit_attr[i] & SPRITE_PALETTE;
            pri = ppu.unit_attr[i] & SPRITE_BEHIND;
            zero = (i == 0 && ppu.spr0_line);
        }
    }
    bool counts = s && (ppu.mask & PPUMASK_SPRITES) && !(x < 8 && !(ppu.mask & PPUMASK_SPRITE_LEFT));
    if (counts && zero && b && x != 255) ppu.status |= PPUSTATUS_SPRITE0;
    uint8_t c;
    if (counts && (!pri || !b)) c = ppu.palette[0x10 + 4 * sp + s];
    else if (b) c = ppu.palette[4 * q + b];
    else c = ppu.palette[0];
    if (ppu.mask & PPUMASK_GREY) c &= PPU_GREY_COLUMN;
    ppu.framebuffer[256 * ppu.scanline + x] = c;
}

static void prerender_countdown(int n) {
    int units = ppu.line_sprites > 8 ? ppu.line_sprites : 8;
    for (int i = 0; i < units; i++)
        ppu.unit_x[i] = ppu.unit_x[i] > n ? (uint8_t)(ppu.unit_x[i] - n) : 0;
}

static inline void next_dot() {
    ppu.dot_clock++;
    if (++ppu.dot > 340) {
        ppu.dot = 0;
        if (++ppu.scanline > 261) {
            ppu.scanline = 0;
            ppu.frame++;
            ppu.odd ^= 1;
        }
    }
}

// One dot by the plain model (the dot clock still counts the dots before it).
static void ppu_tick() {
    int L = ppu.scanline, D = ppu.dot;
    bool r = rendering();
    clock_base = ppu.dot_clock - (uint64_t)D;
    if (L == 240 && D == 0) ppu.frame_done = 1;
    else if (L == 241 && D == 1) set_vblank();

    if (L < 240 || L == 261) {
        if (L == 261 && D == 1) {
            ppu.status &= (uint8_t)~(PPUSTATUS_VBLANK | PPUSTATUS_SPRITE0 | PPUSTATUS_OVERFLOW);
            cpu_nmi_output(false, 0);
        }
        if (L < 240 && D == 1) capture_line();
        if (!r) {
            if (L < 240 && D >= 1 && D <= 256) ppu.framebuffer[256 * L + D - 1] = backdrop();
        } else if (D >= 1 && D <= 256) {
            if (L < 240) pixel_plain(D - 1);
            else prerender_countdown(1);
            bg_step(D);
        } else if (D == 257) {
            ppu.v = (ppu.v & ~VRAM_HORIZONTAL) | (ppu.t & VRAM_HORIZONTAL);
            memset(ppu.line_oam, 0xFF, sizeof ppu.line_oam);
            ppu.next_count = 0;
            ppu.spr0_next = 0;
            if (L < 240) sprite_eval_plain();
        } else if (D >= 258 && D <= 320) {
            ppu.oam_addr = 0;
            if (L == 261 && D >= 280 && D <= 304) ppu.v = (ppu.v & ~VRAM_VERTICAL) | (ppu.t & VRAM_VERTICAL);
            sprite_fetch(D);
            if (D == 320) sprite_finish();
        } else if (D >= 321 && D <= 336) {
            bg_step(D);
        } else if (D == 338 || D == 340) {
            report_at(D, 0x2000 | (ppu.v & 0xFFF));
        } else if (D == 339 && L == 261 && ppu.odd) {
            ppu.dot_clock++;
            ppu.frame++;
            ppu.scanline = 0;
            ppu.dot = 0;
            ppu.odd = 0;
            return;
        }
    }
    next_dot();
}

// Sprite pixels of the rest of a line: the units' output resolved once per
// line (the lowest unit wins), indexed by the clocks the units have had
// since. Entry: 0 none, else pixel bits 0-1, palette bits 2-3,
// behind-background bit 5, sprite 0 bit 6. Built from the record; trusted
// only while the record still holds what the last span left (a snapshot
// loaded in between simply forces a rebuild).
struct sprite_line {
    uint64_t frame, end_clock;
    int line, count, used;
    bool any;
    uint8_t x0[64], lo0[64], hi0[64];
    uint8_t buf[256 + 8];
};
static sprite_line sl = {~0ull, 0, -1, 0, 0, false, {}, {}, {}, {}};

static void sprite_line_build() {
    // The buffer is empty but for the eight entries from each unit's X of the
    // last build.
    static constexpr uint64_t zero8 = 0;
    for (int i = 0; i < sl.count; i++) memcpy(sl.buf + sl.x0[i], &zero8, 8);
    sl.frame = ppu.frame;
    sl.line = ppu.scanline;
    sl.count = ppu.line_sprites;
    sl.used = 0;
    sl.any = false;
    for (int i = sl.count - 1; i >= 0; i--) {
        int c = sl.x0[i] = ppu.unit_x[i];
        uint8_t lo = sl.lo0[i] = ppu.unit_lo[i], hi = sl.hi0[i] = ppu.unit_hi[i];
        if (!(lo | hi)) continue;
        const uint64_t tag = ((ppu.unit_attr[i] & SPRITE_PALETTE) << 2) | (ppu.unit_attr[i] & SPRITE_BEHIND) |
                             ((i == 0 && ppu.spr0_line) ? 0x40 : 0);
        // The unit's eight pixels, leftmost first, over the entries of the
        // units after it where they are opaque.
        const uint64_t px = bits.spread[lo] | bits.spread[hi] << 1;
        const uint64_t opaque = ((px | px >> 1) & 0x0101010101010101ull) * 0xFF;
        uint64_t entries;
        memcpy(&entries, sl.buf + c, 8);
        entries = (entries & ~opaque) | ((px | tag * 0x0101010101010101ull) & opaque);
        memcpy(sl.buf + c, &entries, 8);
        sl.any = true;
    }
}

// The line's buffer goes on from where the last span left the record: same
// frame, line, unit count and dot clock (a snapshot load moves the clock).
static inline bool sprite_line_valid() {
    return sl.end_clock == ppu.dot_clock && sl.line == ppu.scanline && sl.frame == ppu.frame &&
           sl.count == ppu.line_sprites;
}

// Sprite pixels for the next n dots (nullptr: none); the units advance by n clocks.
static const uint8_t* sprite_pixels(int n) {
    if (!ppu.line_sprites) return nullptr;
    if (!sprite_line_valid()) sprite_line_build();
    const uint8_t* spr = sl.buf + sl.used;
    // Copies: the units' byte stores could otherwise alias the buffer's fields.
    const int used = sl.used += n, count = sl.count;
    for (int i = 0; i < count; i++) {
        const int c = sl.x0[i];
        if (used <= c) {
            ppu.unit_x[i] = (uint8_t)(c - used);
            continue;
        }
        const int sh = used - c;
        const uint8_t lo = sh >= 8 ? 0 : (uint8_t)(sl.lo0[i] << sh), hi = sh >= 8 ? 0 : (uint8_t)(sl.hi0[i] << sh);
        ppu.unit_x[i] = 0;
        ppu.unit_lo[i] = lo;
        ppu.unit_hi[i] = hi;
    }
    return sl.any ? spr : nullptr;
}

// Eight pixels from x on (within one tile) from the background indices
// (palette bits 2-3, pixel bits 0-1, byte j = x + j) and the sprite entries;
// sprite-0 hits are or-ed into hit. Byte-parallel: bit 7 of each byte of a
// mask tells that lane's case.
static inline uint64_t merge8(uint64_t idx, uint64_t s8, int x, uint8_t& hit) {
    const uint64_t lo2 = 0x0303030303030303ull, b7 = 0x7F7F7F7F7F7F7F7Full, hi = 0x8080808080808080ull;
    uint64_t spr = ((s8 & lo2) + b7) & hi;       // a sprite pixel
    uint64_t opaque = ((idx & lo2) + b7) & hi;   // an opaque background pixel
    uint64_t behind = (s8 << 2) & hi;            // behind-background bit 5
    uint64_t zero = (s8 << 1) & hi;              // sprite 0 bit 6
    uint64_t h = spr & zero & opaque;
    if (x > 247) h &= ~(0x80ull << (8 * (255 - x))); // never at x = 255
    if (h) hit = PPUSTATUS_SPRITE0;
    uint64_t take = spr & ~(behind & opaque);
    uint64_t m = (take >> 7) * 0xFF;
    return (idx & ~m) | ((0x1010101010101010ull | (s8 & 0x0F0F0F0F0F0F0F0Full)) & m);
}

// Eight background pixels as colour indices, byte j the tile's pixel j:
// palette bits 2-3 and pixel bits 0-1, 0 where the pixel is transparent.
static inline uint64_t tile_lanes(uint8_t lo, uint8_t hi, unsigned at) {
    uint64_t b8 = bits.spread[lo] | bits.spread[hi] << 1;
    uint64_t nz = (b8 | b8 >> 1) & 0x0101010101010101ull;
    return b8 | nz * (at << 2);
}

// The same from the shifters' bytes as they stand (any bits in the palette bytes).
static inline uint64_t shifter_lanes(uint8_t lo, uint8_t hi, uint8_t alo, uint8_t ahi) {
    uint64_t b8 = bits.spread[lo] | bits.spread[hi] << 1;
    uint64_t q8 = bits.spread[alo] | bits.spread[ahi] << 1;
    uint64_t nz = (b8 | b8 >> 1) & 0x0101010101010101ull;
    return (q8 << 2 | b8) & (nz * 0xFF);
}

// Colour indices 0-31 to palette bytes, eight at a time, in the pass that
// makes them: one table lookup a pixel, or byte shuffles where the processor
// has them.
struct colour_plain {
    uint8_t pal[32];
    void init(const uint8_t* p) { memcpy(pal, p, sizeof pal); }
    void put8(uint8_t* out, uint64_t idx, bool) const {
        for (int j = 0; j < 8; j++) out[j] = pal[(idx >> (8 * j)) & 31];
    }
};
#if defined(__GNUC__) && defined(__x86_64__)
#define PPU_SHUFFLES 1
struct colour_ssse3 {
    __m128i p0, p1;
    [[gnu::target("ssse3")]] void init(const uint8_t* p) {
        p0 = _mm_loadu_si128((const __m128i*)p);
        p1 = _mm_loadu_si128((const __m128i*)(p + 16));
    }
    // Without sprites the indices stay below 16: one table.
    [[gnu::target("ssse3")]] void put8(uint8_t* out, uint64_t idx, bool sprites) const {
        __m128i c = _mm_cvtsi64_si128((long long)idx), r;
        if (!sprites) {
            r = _mm_shuffle_epi8(p0, c);
        } else {
            __m128i k = _mm_and_si128(c, _mm_set1_epi8(0x0F));
            __m128i hi = _mm_cmpgt_epi8(c, _mm_set1_epi8(0x0F));
            r = _mm_or_si128(_mm_and_si128(hi, _mm_shuffle_epi8(p1, k)), _mm_andnot_si128(hi, _mm_shuffle_epi8(p0, k)));
        }
        _mm_storel_epi64((__m128i*)out, r);
    }
};
#endif

// Dots d .. d+n-1 (within 1-256) of a visible line with rendering on.
template <class Colour> [[gnu::always_inline]] static inline void visible_span_with(int d, int n) {
    const uint8_t* spr = sprite_pixels(n);
    const uint8_t m = ppu.mask;
    // Local copies: the picture stores could otherwise alias the record.
    uint8_t* const row = &ppu.framebuffer[256 * ppu.scanline];
    const int bg_from = (m & PPUMASK_BG) ? ((m & PPUMASK_BG_LEFT) ? 0 : 8) : 256;
    const int sp_from = (m & PPUMASK_SPRITES) ? ((m & PPUMASK_SPRITE_LEFT) ? 0 : 8) : 256;
    uint8_t pal[32];
    memcpy(pal, ppu.palette, sizeof pal);
    if (m & PPUMASK_GREY)
        for (uint8_t& c : pal) c &= PPU_GREY_COLUMN;
    const int fx = ppu.fine_x;
    uint8_t hit = 0;
    clock_base = ppu.dot_clock - (uint64_t)d;
    const int end = d + n;
    int D = d;
    auto sprites8 = [&](int x, int k) __attribute__((always_inline)) -> uint64_t {
        uint64_t s8 = 0;
        if (spr && x >= sp_from) {
            memcpy(&s8, spr + (x + 1 - d), 8);
            if (k < 8) s8 &= ~0ull >> (64 - 8 * k);
        }
        return s8;
    };
    Colour colour;
    colour.init(pal);
    // Pixels x .. x+k-1 (k <= 8) from their colour indices; the pixels after
    // them keep what they hold.
    auto put = [&](int x, uint64_t idx, bool any, int k) __attribute__((always_inline)) {
        if (k == 8) {
            colour.put8(&row[x], idx, any);
        } else if (x + 8 <= 256) {
            uint64_t c, old;
            colour.put8((uint8_t*)&c, idx, any);
            memcpy(&old, &row[x], 8);
            const uint64_t keep = ~0ull << (8 * k);
            c = (c & ~keep) | (old & keep);
            memcpy(&row[x], &c, 8);
        } else {
            for (int j = 0; j < k; j++) row[x + j] = pal[(idx >> (8 * j)) & 31];
        }
    };
    // A run within one tile, through the record (the ends of the span).
    auto partial = [&](int k) __attribute__((always_inline)) {
        const int x = D - 1;
        uint64_t idx = 0;
        if (x >= bg_from) {
            idx = shifter_lanes((uint8_t)((ppu.bg_pat_lo << fx) >> 8), (uint8_t)((ppu.bg_pat_hi << fx) >> 8),
                                (uint8_t)((ppu.bg_at_lo << fx) >> 8), (uint8_t)((ppu.bg_at_hi << fx) >> 8));
        }
        uint64_t s8 = sprites8(x, k);
        if (s8) idx = merge8(idx, s8, x, hit);
        put(x, idx, s8 != 0, k);
        bg_tile(D, k);
        D += k;
    };
    if (((D - 1) & 7) != 0) {
        int k = 8 - ((D - 1) & 7);
        partial(k < end - D ? k : end - D);
    }
    if (fx > 7) {
        while (end - D >= 8) partial(8);
    } else if (end - D >= 8) {
        // Whole tiles. Per tile only what changes per tile: the name-table row,
        // the attribute row and the pattern rows are found once for the span
        // (again only where coarse X wraps into the other table); the
        // attribute byte is read when its quadrant changes; each tile is
        // expanded once, when fetched, into eight lanes of colour indices,
        // and the pixels of a dot's tile are a window of the two tiles held
        // (fine X), coloured in the same pass. The record's fetch state is
        // written back once, from the last two tiles.
        const uint16_t v0 = ppu.v;
        int cx = v0 & VRAM_COARSE_X, h = (v0 & VRAM_NAMETABLE_X) >> VRAM_NAMETABLE_SHIFT;
        const int cy = (v0 & VRAM_COARSE_Y) >> VRAM_COARSE_Y_SHIFT;
        const int vsel = (v0 & VRAM_NAMETABLE_Y) >> VRAM_NAMETABLE_SHIFT, ysh = (cy & 2) ? 4 : 0;
        const uint8_t* names;
        const uint8_t* attrs;
        auto table = [&]() __attribute__((always_inline)) {
            const uint8_t* nt = ppu.nt_ram + ppu.nt_map[vsel | h];
            names = nt + 32 * cy;
            attrs = nt + 0x3C0 + 8 * (cy >> 2);
        };
        table();
        const uint8_t* pat[4];
        const int bank0 = (ppu.ctrl & PPUCTRL_BG_1000) ? 4 : 0, fy = (v0 & VRAM_FINE_Y) >> VRAM_FINE_Y_SHIFT;
        for (int k = 0; k < 4; k++) pat[k] = mapper.chr_ptr[bank0 + k] + fy;
        // The shifters' bytes: the tile being shown and the one after it.
        const uint8_t plo0 = (uint8_t)(ppu.bg_pat_lo >> 8), phi0 = (uint8_t)(ppu.bg_pat_hi >> 8);
        const uint8_t alo0 = (uint8_t)(ppu.bg_at_lo >> 8), ahi0 = (uint8_t)(ppu.bg_at_hi >> 8);
        const uint8_t plo1 = (uint8_t)ppu.bg_pat_lo, phi1 = (uint8_t)ppu.bg_pat_hi;
        uint8_t alo1 = (uint8_t)ppu.bg_at_lo, ahi1 = (uint8_t)ppu.bg_at_hi;
        uint64_t cur = shifter_lanes(plo0, phi0, alo0, ahi0), nxt = shifter_lanes(plo1, phi1, alo1, ahi1);

        // The attribute byte shifted to its row of quadrants: bits 0-1 and 2-3
        // the palettes of the left and the right pair of tiles.
        unsigned quads = attrs[cx >> 2] >> ysh;
        // Each tile as eight colour indices, in fetch order from the tile shown
        // at x = D - 1: the pixels of a tile are the eight bytes from its first
        // byte plus fine X. First the fetches, then the pixels.
        const int tiles = (end - D) >> 3;
        uint64_t lanes[34];
        uint8_t fetched[32], attr[32];   // each tile's number and attribute, for the record
        lanes[0] = cur;
        lanes[1] = nxt;
        auto row_of = [&](unsigned tile) __attribute__((always_inline)) { return pat[tile >> 6] + 16 * (tile & 63); };
        for (int i = 0; i < tiles; i++) {
            // The tile's four fetches (dots D+1, D+3, D+5, D+7 of its turn).
            const unsigned tile = names[cx];
            const unsigned at = (quads >> (cx & 2)) & 3;
            const uint8_t* p = row_of(tile);
            fetched[i] = (uint8_t)tile;
            attr[i] = (uint8_t)at;
            lanes[i + 2] = tile_lanes(p[0], p[8], at);
            if (++cx == 32) {
                cx = 0;
                h ^= 1;
                table();
                quads = attrs[0] >> ysh;
            } else if ((cx & 3) == 0) {
                quads = attrs[cx >> 2] >> ysh;
            }
        }
        const uint8_t* const shown = (const uint8_t*)lanes + fx;
        uint8_t* const out = &row[D - 1];
        const int x0 = D - 1;
        if (spr) {
            const uint8_t* const spr8 = spr + (D - d);
            for (int i = 0; i < tiles; i++) {
                const int x = x0 + 8 * i;
                uint64_t idx = 0, s8 = 0;
                if (x >= bg_from) memcpy(&idx, shown + 8 * i, 8);
                if (x >= sp_from) memcpy(&s8, spr8 + 8 * i, 8);
                bool any = false;
                if (s8) {
                    idx = merge8(idx, s8, x, hit);
                    any = true;
                }
                colour.put8(out + 8 * i, idx, any);
            }
        } else {
            for (int i = 0; i < tiles; i++) {
                uint64_t idx = 0;
                if (x0 + 8 * i >= bg_from) memcpy(&idx, shown + 8 * i, 8);
                colour.put8(out + 8 * i, idx, false);
            }
        }
        D += 8 * tiles;
        // The palette shifters: the last two tiles' attributes (the first
        // from before the span when only one tile ran).
        auto spread2 = [](unsigned a, unsigned bit) -> uint8_t { return (a & bit) ? 0xFF : 0; };
        // (tiles >= 1 here.) The one before the last: from before the span when only one ran.
        const uint8_t* p1 = row_of(fetched[tiles - 1]);
        const unsigned at = attr[tiles - 1];
        uint8_t lo0 = plo1, hi0 = phi1;
        if (tiles >= 2) {
            const uint8_t* p0 = row_of(fetched[tiles - 2]);
            lo0 = p0[0];
            hi0 = p0[8];
            alo1 = spread2(attr[tiles - 2], 1);
            ahi1 = spread2(attr[tiles - 2], 2);
        }
        ppu.bg_at_lo = (uint16_t)(alo1 << 8 | spread2(at, 1));
        ppu.bg_at_hi = (uint16_t)(ahi1 << 8 | spread2(at, 2));
        ppu.nt_latch = fetched[tiles - 1];
        ppu.at_latch = (uint8_t)at;
        ppu.pat_lo_latch = p1[0];
        ppu.pat_hi_latch = p1[8];
        ppu.bg_pat_lo = (uint16_t)(lo0 << 8 | p1[0]);
        ppu.bg_pat_hi = (uint16_t)(hi0 << 8 | p1[8]);
        ppu.v = (uint16_t)((v0 & ~VRAM_HORIZONTAL) | (h << VRAM_NAMETABLE_SHIFT) | cx);
        if (D - 1 == 256) inc_y();
    }
    if (D < end) partial(end - D);
    ppu.status |= hit;
    ppu.dot = end;
    ppu.dot_clock = clock_base + (uint64_t)end;
    sl.end_clock = ppu.dot_clock;
}

static void visible_span_plain(int d, int n) { visible_span_with<colour_plain>(d, n); }
#ifdef PPU_SHUFFLES
[[gnu::target("ssse3")]] static void visible_span_ssse3(int d, int n) { visible_span_with<colour_ssse3>(d, n); }
static auto pick_visible_span() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? visible_span_ssse3 : visible_span_plain;
}
static void (*const visible_span)(int, int) = pick_visible_span();
#else
static void (*const visible_span)(int, int) = visible_span_plain;
#endif

// Dots d .. end-1 (within 257-340) of a rendering line: only the dots that
// change something are run.
static void late_span(int d, int end) {
    const int L = ppu.scanline;
    clock_base = ppu.dot_clock - (uint64_t)d;
    if (d <= 257 && 257 < end) {
        ppu.v = (ppu.v & ~VRAM_HORIZONTAL) | (ppu.t & VRAM_HORIZONTAL);
        memset(ppu.line_oam, 0xFF, sizeof ppu.line_oam);
        ppu.next_count = 0;
        ppu.spr0_next = 0;
        if (L < 240) sprite_eval();
    }
    int lo = d > 258 ? d : 258, hi = end - 1 < 320 ? end - 1 : 320;
    if (lo <= hi) {
        ppu.oam_addr = 0;
        // The copy repeats over dots 280-304 with the same t: once is the same.
        if (L == 261 && lo <= 304 && hi >= 280) ppu.v = (ppu.v & ~VRAM_VERTICAL) | (ppu.t & VRAM_VERTICAL);
        // Slot m fetches its row at dots 262 + 8m and 264 + 8m; a slot past
        // the sprites found fetches a row of nothing.
        const int found = ppu.next_count;
        for (int m = 0; m < 8; m++) {
            const int d5 = 262 + 8 * m, d7 = 264 + 8 * m;
            if (d7 < lo) continue;
            if (d5 > hi) break;
            if (lo <= d5) ppu.unit_lo[m] = m < found ? sprite_byte(m, sprite_addr(m, false)) : 0;
            if (d7 <= hi) {
                ppu.unit_hi[m] = m < found ? sprite_byte(m, sprite_addr(m, true)) : 0;
                load_unit_rest(m);
            }
        }
        if (hi == 320) sprite_finish();
    }
    lo = d > 321 ? d : 321;
    hi = end < 337 ? end : 337;
    if (lo < hi) bg_dots(lo, hi);
    ppu.dot_clock = clock_base + (uint64_t)end;
    ppu.dot = end;
    if (end > 340) {
        ppu.dot = 0;
        ppu.scanline++;
    }
}

// ---- what the MMC3 sees ----
//
// A rendering line puts on the bus, at its even dots 2-256 and 322-336, a
// name-table, an attribute and two background pattern addresses per tile; at
// 258-320 a name-table and an attribute address and two sprite pattern
// addresses per slot; at 338 and 340 a name-table address. A12 is low for
// name tables and attributes, the background table's bit for the background,
// and for the sprites the table of each slot's row. So a line's A12 is known
// from ctrl and its eight slots, and a span reports it at the end, level
// changes only, with each report's own dot clock.

// A12 of the eight sprite slots fetched on line L (bit m: slot m).
static uint8_t slot_levels(int L, bool evaluated) {
    if (!(ppu.ctrl & PPUCTRL_SPRITE_8X16)) return (ppu.ctrl & PPUCTRL_SPRITE_1000) ? 0xFF : 0;
    // 8x16: a sprite's tile bit 0 picks the table, an empty slot reads $1FE0.
    uint8_t hi = 0xFF;
    if (evaluated) {
        for (int m = 0; m < 8 && m < ppu.next_count; m++)
            if (!(ppu.line_oam[m][1] & 1)) hi &= (uint8_t)~(1 << m);
        return hi;
    }
    if (L >= 240) return hi;     // the pre-render line evaluates nothing
    return eval_for(true).slots_hi[L];
}

// Reports A12 for dots from .. to-1 of rendering line L (clock of dot d:
// base + d) to sink.report(high, clock), level changes only; stops early
// when the sink says so.
template <class Sink>
static bool a12_line(int from, int to, uint64_t base, bool bg_hi, uint8_t slots, Sink& sink) {
    auto low = [&](int d) { return !sink.is_low() && sink.report(false, base + (uint64_t)d); };
    auto high = [&](int d) { return sink.is_low() && sink.report(true, base + (uint64_t)d); };
    // The reports come in groups of four at g, g+2, g+4, g+6: a tile's at
    // 8t+2 (name, attribute, then its two pattern bytes), a slot's at 258+8m.
    auto group = [&](int g, bool hi) {
        // A whole group in reach: after its first report a second alike changes nothing.
        if (g >= from && g + 6 < to) return low(g) || (hi && high(g + 4));
        for (int k = 0; k < 4; k++) {
            int d = g + 2 * k;
            if (d >= from && d < to && ((k < 2 || !hi) ? low(d) : high(d))) return true;
        }
        return false;
    };
    // n groups from g0 alike. All low: only the first report can change
    // anything. Low, low, high, high: a whole group entered with A12 high
    // leaves the board as it was (its rise follows 4 dots of low), so only the
    // first and the last group in reach count.
    auto groups = [&](int g0, int n, bool hi) {
        int i0 = from <= g0 + 6 ? 0 : (from - g0 - 6 + 7) / 8;
        int i1 = to <= g0 ? -1 : (to - 1 - g0) / 8;
        if (i1 > n - 1) i1 = n - 1;
        if (i0 > i1) return false;
        if (!hi) {
            int d = from > g0 + 8 * i0 ? from + (from & 1) : g0 + 8 * i0;
            return d < to && d < g0 + 8 * n && low(d);
        }
        return group(g0 + 8 * i0, true) || (i1 > i0 && group(g0 + 8 * i1, true));
    };
    // Each part only where the dots reach it: background 2-256, slots 258-320, 322-336, 338, 340.
    if (from < 257 && groups(2, 32, bg_hi)) return true;
    if (from < 321 && to > 258) {
        if (slots == 0 || slots == 0xFF) {
            if (groups(258, 8, slots != 0)) return true;
        } else {
            for (int m = 0; m < 8; m++)
                if (group(258 + 8 * m, (slots >> m) & 1)) return true;
        }
    }
    if (to <= 322) return false;
    if (from < 337 && groups(322, 2, bg_hi)) return true;
    if (from <= 338 && 338 < to && low(338)) return true;
    if (from <= 340 && 340 < to && low(340)) return true;
    return false;
}

// The live board.
struct board_sink {
    static bool is_low() { return mapper.a12_low; }
    static bool report(bool high, uint64_t clock) {
        mapper_a12(high, clock);
        return false;
    }
};

// A span's dots d .. end-1 of rendering line L, as the board would have seen them.
static inline void a12_feed(int L, int d, int end, uint64_t base) {
    // The background's dots with its patterns at $0000 (the usual MMC3
    // arrangement) report A12 low throughout: only the first report, at the
    // first even dot from 2 on, can change the board.
    if (end <= 257 && !(ppu.ctrl & PPUCTRL_BG_1000)) {
        const int first = d <= 2 ? 2 : d + (d & 1);
        if (!mapper.a12_low && first < end) mapper_a12(false, base + (uint64_t)first);
        return;
    }
    board_sink sink;
    a12_line(d, end, base, ppu.ctrl & PPUCTRL_BG_1000, slot_levels(L, d > 257), sink);
}

// A copy of the board run ahead: the dot clock of the report that raises the IRQ.
struct lookahead_sink {
    mapper_state m;
    uint64_t irq_at = ~0ull;
    uint64_t line_base = 0;
    int rises = 0, rise_at = 0;  // counted rises on the line walked, the last one's dot
    bool is_low() const { return m.a12_low; }
    bool report(bool high, uint64_t clock) {
        if (high && m.a12_low && clock - m.a12_low_dot > 9) {
            rises++;
            rise_at = (int)(clock - line_base);
        }
        if (!mmc3_a12(m, high, clock)) return false;
        irq_at = clock;
        return true;
    }
};

// The dot clock, before horizon, at which the board's counter raises its IRQ
// if no register changes meanwhile (~0 when it does not).
// A line start of a look-ahead's walk (its dot clock and line: the clock
// alone does not tell the line, frames being a dot short or not) and the
// board there, what of it changes as the lines pass.
struct walk_start {
    uint64_t base, low_dot;
    int32_t line;
    uint8_t low, counter, reload;
    bool operator==(const walk_start&) const = default;
};
static walk_start walk_start_of(uint64_t base, int line, const mapper_state& m) {
    return {base, m.a12_low ? m.a12_low_dot : 0, line, m.a12_low, m.irq_counter, m.irq_reload};
}
// The last full walk: what it assumed throughout, the line starts it came to
// and what it found. A walk that comes to one of those line starts with the
// board as the last walk found it there goes on as that walk went (the walk
// depends on nothing else), so it ends with its answer: an IRQ's dot, or
// none before the last walk's horizon.
struct irq_walk {
    bool valid;
    uint8_t ctrl, odd, latch;
    uint64_t sprites;            // the evaluation table's making with 8x16 sprites, else 0
    uint64_t horizon, found;
    int starts;                  // line starts, in the order come to
    walk_start start[263];
};
static irq_walk walks[2];
static int last_walk;            // walks[last_walk]: the last full walk

// The walk proper; a walk that came to a line start of the last one stops
// there with its answer.
static uint64_t mmc3_irq_dot_walk(uint64_t horizon, irq_walk& now, const irq_walk& w);

static uint64_t mmc3_irq_dot(uint64_t horizon) {
    if (!mapper.irq_enable || (cpu.irq & IRQ_MAPPER) || !rendering()) return ~0ull;
    irq_walk& now = walks[last_walk ^ 1];
    now.valid = true;
    const uint64_t found = mmc3_irq_dot_walk(horizon, now, walks[last_walk]);
    if (now.valid && now.starts) {
        now.horizon = horizon;
        now.found = found;
        last_walk ^= 1;
    }
    return found;
}

static uint64_t mmc3_irq_dot_walk(uint64_t horizon, irq_walk& now, const irq_walk& w) {
    lookahead_sink sink;
    sink.m = mapper;
    const bool bg_hi = ppu.ctrl & PPUCTRL_BG_1000;
    // A line reports as the slots of its sprite fetches make it: with 8x8
    // sprites every line alike, with 8x16 alike over a run of lines whose
    // eight slots read the same tables. A line that begins as the one before
    // began (A12 low or not, and since when) and fetches its slots alike
    // repeats it, and so does the rest of its run.
    const bool tall = ppu.ctrl & PPUCTRL_SPRITE_8X16;
    const eval_lines* ev = tall ? &eval_for(true) : nullptr;
    const uint8_t flat = slot_levels(261, false);
    now.ctrl = ppu.ctrl & (PPUCTRL_BG_1000 | PPUCTRL_SPRITE_1000 | PPUCTRL_SPRITE_8X16);
    now.odd = ppu.odd;
    now.latch = mapper.irq_latch;
    now.sprites = ev ? ev->made : 0;
    now.starts = 0;
    const bool same = w.valid && w.ctrl == now.ctrl && w.odd == now.odd && w.latch == now.latch &&
                      w.sprites == now.sprites && (w.found != ~0ull || horizon <= w.horizon);
    // A line start of the last walk with the board as it found it there (both
    // walks come to their line starts in clock order).
    int seen = 0;
    auto known = [&](const walk_start& at) {
        if (!same) return false;
        while (seen < w.starts && w.start[seen].base < at.base) seen++;
        return seen < w.starts && w.start[seen] == at;
    };
    auto slots_of = [&](int l) -> uint8_t {
        if (l == ppu.scanline && ppu.dot > 257) return slot_levels(l, true);
        return ev && l < 240 ? ev->slots_hi[l] : flat;
    };
    struct start {
        bool seen = false;
        uint8_t low = 0, slots = 0;
        uint64_t since = 0;
        int rises = 0, rise_at = 0;
    } last;
    int L = ppu.scanline, D = ppu.dot;
    uint64_t base = ppu.dot_clock - (uint64_t)D;
    while (base < horizon) {
        if (L < 240 || L == 261) {
            const uint8_t slots = slots_of(L);
            if (D == 0) {
                const walk_start at = walk_start_of(base, L, sink.m);
                if (known(at)) {
                    now.valid = false;   // the last walk stands, and reaches further
                    return w.found;
                }
                if (now.starts < (int)(sizeof now.start / sizeof now.start[0])) now.start[now.starts++] = at;
            }
            if (L < 240 && D == 0) {
                const uint8_t low = sink.m.a12_low;
                const uint64_t since = low ? base - sink.m.a12_low_dot : 0;
                if (last.seen && last.low == low && last.since == since && last.rises <= 1 && last.slots == slots) {
                    const int end = ev ? ev->run_end[L] : 240;
                    const uint64_t k = (uint64_t)(end - L);
                    mapper_state& m = sink.m;
                    if (last.rises) {
                        // One counted rise a line, the reload request spent: the
                        // counter reaches 0 at the rise its value gives.
                        uint64_t n = m.irq_counter ? m.irq_counter : 1u + m.irq_latch;
                        if (n <= k) return base + (n - 1) * 341 + (uint64_t)last.rise_at;
                        m.irq_counter = (uint8_t)(m.irq_counter ? m.irq_counter - k : m.irq_latch - (k - 1));
                    }
                    if (end >= 240) return ~0ull;   // nothing counts on the lines up to the blank
                    // The run's lines passed: the board stands as at its start, k lines on.
                    base += k * 341;
                    if (low) m.a12_low_dot += k * 341;
                    L = end;
                    continue;
                }
                last = {true, low, slots, since, 0, 0};
            }
            sink.line_base = base;
            sink.rises = 0;
            // On an odd frame the pre-render line ends after dot 339 (338 reports).
            int to = (L == 261 && ppu.odd) ? 339 : 341;
            if (a12_line(D, to, base, bg_hi, slots, sink)) return sink.irq_at;
            last.rises = sink.rises;
            last.rise_at = sink.rise_at;
            base += (uint64_t)to;
            L = L == 261 ? 0 : L + 1;
        } else {
            base += (uint64_t)(261 - L) * 341;
            L = 261;
        }
        D = 0;
    }
    return ~0ull;
}

// Dots from here on which nothing happens (0: run the next dot normally).
static uint64_t quiet_dots(int L, int D, bool r) {
    if (L < 240) {
        if (D == 0) return 1;
        if (!r && D > 256) return 341 - D;
        return 0;
    }
    if (L == 240) return D == 0 ? 0 : (341 - D) + 1;
    if (L < 261) {
        if (L == 241 && D <= 1) return D == 0 ? 1 : 0;
        return (uint64_t)(341 - D) + 341 * (260 - L) + 1;
    }
    if (D == 0) return 1;
    if (!r && D > 1) return 341 - D;
    return 0;
}

static void skip(uint64_t n) {
    ppu.dot_clock += n;
    int64_t d = ppu.dot + (int64_t)n;
    while (d > 340) {
        d -= 341;
        if (++ppu.scanline > 261) {
            ppu.scanline = 0;
            ppu.frame++;
            ppu.odd ^= 1;
        }
    }
    ppu.dot = (int32_t)d;
}

// The dots up to target, the queue aside.
static void run_dots(uint64_t target) {
    a12_watch = board_watches_bus();
    // A position from outside (a loaded snapshot) must not index past the picture.
    if ((uint32_t)ppu.scanline > 261 || (uint32_t)ppu.dot > 340) {
        ppu.scanline = 0;
        ppu.dot = 0;
    }
    if (ppu_plain_dots) {
        while (ppu.dot_clock < target) ppu_tick();
        return;
    }
    while (ppu.dot_clock < target) {
        uint64_t left = target - ppu.dot_clock;
        int L = ppu.scanline, D = ppu.dot;
        bool r = rendering();
        uint64_t q = quiet_dots(L, D, r);
        if (q) {
            skip(q < left ? q : left);
            continue;
        }
        if (r && (L < 240 || L == 261) && D > 1) {
            int lim = L == 261 ? 339 : 341;
            if (D <= 256) lim = 257;
            if (D < lim) {
                int end = D + (int)(left < (uint64_t)(lim - D) ? left : (uint64_t)(lim - D));
                const uint64_t base = ppu.dot_clock - (uint64_t)D;
                if (D > 256) {
                    late_span(D, end);
                } else if (L == 261) {
                    prerender_countdown(end - D);
                    clock_base = base;
                    bg_dots(D, end);
                    ppu.dot = end;
                    ppu.dot_clock = clock_base + (uint64_t)end;
                } else {
                    visible_span(D, end - D);
                }
                if (a12_watch) a12_feed(L, D, end, base);
                continue;
            }
        } else if (L < 240 && D == 1) {
            int n = (int)(left < 256 ? left : 256);
            capture_line();
            if (r) {
                const uint64_t base = ppu.dot_clock - 1;
                visible_span(1, n);
                if (a12_watch) a12_feed(L, 1, 1 + n, base);
            } else {
                memset(&ppu.framebuffer[256 * L], backdrop(), (size_t)n);
                ppu.dot += n;
                ppu.dot_clock += (uint64_t)n;
            }
            continue;
        } else if (L < 240 && !r && D <= 256) {
            int n = (int)(left < (uint64_t)(257 - D) ? left : (uint64_t)(257 - D));
            memset(&ppu.framebuffer[256 * L + D - 1], backdrop(), (size_t)n);
            ppu.dot += n;
            ppu.dot_clock += (uint64_t)n;
            continue;
        }
        ppu_tick();
    }
}

void ppu_power() {
    drop_kept();
    memset(&ppu, 0, sizeof ppu);
    mapper_set_mirroring(cart.four_screen ? 4 : cart.vertical ? 1 : 0);
}

void ppu_reset() {
    drop_kept();
    uint64_t dc = ppu.dot_clock, fr = ppu.frame;
    int32_t line = ppu.scanline, d = ppu.dot;
    uint8_t odd = ppu.odd;
    memset(&ppu, 0, sizeof ppu);
    ppu.dot_clock = dc;
    ppu.frame = fr;
    ppu.scanline = line;
    ppu.dot = d;
    ppu.odd = odd;
    mapper_set_mirroring(cart.four_screen ? 4 : cart.vertical ? 1 : 0);
    memcpy(ppu.line0_chr_bank, mapper.chr_bank, sizeof ppu.line0_chr_bank);
}

// ---- PPUSTATUS ahead of the picture ----

// The first line from `from` (frame lines, 261 read as -1) whose evaluation
// finds more than eight sprites, for the OAM and sprite height as they stand;
// 240 when none does.
static int overflow_line(int from) {
    const eval_lines& c = eval_for(ppu.ctrl & PPUCTRL_SPRITE_8X16);
    for (int l = from < 0 ? 0 : from; l < 240;) {
        uint64_t w = c.over[l >> 6] >> (l & 63);
        if (w) return l + __builtin_ctzll(w);
        l = (l | 63) + 1;
    }
    return 240;
}

// The dot clock up to which a PPUSTATUS read may be answered before the dots
// ahead of it run: none of its flags can change up to there (the blank's start
// at 241:1 and end at 261:1, a sprite-0 hit, an overflow at an evaluation),
// and the dots 241:1-3, where the read itself acts, are not in the way.
// mask: the rendering bits to assume ahead (any that the writes kept set too).
static uint64_t status_steady_until(uint8_t mask) {
    const int L = ppu.scanline, D = ppu.dot;
    if ((uint32_t)L > 261 || (uint32_t)D > 340) return ppu.dot_clock;
    const int line = 341, frame = 262 * line;
    const int vbl = 241 * line + 1, clear = 261 * line + 1;
    const int pos = L * line + D;
    if (pos >= vbl && pos <= vbl + 2) return ppu.dot_clock;
    // Positions along the frame from here; the next frame's lines lie past
    // `frame` once the blank has ended.
    int limit = pos < vbl ? vbl - 1 : pos <= clear ? clear : frame + vbl - 1;
    const int first = pos < vbl ? L + 1 : 1;   // the first line whose sprites are still to come
    const int shift = pos < vbl ? 0 : frame;
    if (mask & PPUMASK_RENDER) {
        if (!(ppu.status & PPUSTATUS_SPRITE0) && (mask & PPUMASK_BG) && (mask & PPUMASK_SPRITES)) {
            // This line's units may hold sprite 0; later lines show it from Y + 1
            // on, at dot X + 1 at the earliest.
            if (L < 240 && D <= 256 && ppu.spr0_line) return ppu.dot_clock;
            // Evaluated for the next line already: its units decide, whatever OAM holds now.
            if (L < 239 && D > 257 && ppu.spr0_next && (L + 1) * line + 1 < limit) limit = (L + 1) * line + 1;
            const int h = (ppu.ctrl & PPUCTRL_SPRITE_8X16) ? 16 : 8;
            const int y = ppu.oam[0], x = ppu.oam[3];
            int l = y + 1 > first ? y + 1 : first;
            if (l <= y + h && l < 240 && shift + l * line + x + 1 < limit) limit = shift + l * line + x + 1;
        }
        if (!(ppu.status & PPUSTATUS_OVERFLOW)) {
            // An evaluation at dot 257 of a line not yet past it.
            int from = pos < vbl ? (D <= 257 ? L : L + 1) : 0;
            int l = overflow_line(from);
            if (l < 240 && shift + l * line + 257 < limit) limit = shift + l * line + 257;
        }
    }
    int dist = limit - pos;
    // A short frame ends a dot early: count one dot less across its end.
    if (pos <= 261 * line + 339 && limit > 261 * line + 339 && dist > 0) dist--;
    return ppu.dot_clock + (uint64_t)(dist > 0 ? dist : 0);
}

// What the $2005 and $2006 writes do to t, w and fine X.
static inline void scroll_write(uint16_t& t, uint8_t& w, uint8_t& fine_x, int reg, uint8_t value) {
    if (reg == PPUSCROLL) {
        if (!w) {
            fine_x = value & 7;
            t = (uint16_t)((t & ~VRAM_COARSE_X) | (value >> 3));
        } else {
            t = (uint16_t)((t & ~(VRAM_FINE_Y | VRAM_COARSE_Y)) | ((value & 7) << VRAM_FINE_Y_SHIFT) |
                           ((value >> 3) << VRAM_COARSE_Y_SHIFT));
        }
    } else if (!w) {
        t = (uint16_t)((t & 0x00FF) | ((value & 0x3F) << 8));
    } else {
        t = (uint16_t)((t & 0xFF00) | value);
    }
    w ^= 1;
}

// v after a $2007 access: during rendering the access bumps both counters.
static void advance_v() {
    if (rendering() && (ppu.scanline < 240 || ppu.scanline == 261)) {
        inc_coarse_x();
        inc_y();
    } else {
        ppu.v = (uint16_t)((ppu.v + ((ppu.ctrl & PPUCTRL_INC32) ? 32 : 1)) & VRAM_ADDR_BITS);
    }
    report(ppu.v);
}

static bool status_read_kept(uint64_t now, uint8_t& value);

uint8_t ppu_reg_read(int reg) {
    const uint64_t now = 3 * cpu.cycles;
    // A PPUSTATUS read needs only the flags: while none of them can move it is
    // answered from the record as it stands, and the dots before it run later,
    // as they would have (they do not depend on what the read changes). With
    // writes kept, the read is kept after them (status_read_kept).
    if ((reg & 7) == PPUSTATUS && !ppu_plain_dots && kept_len) {
        uint8_t value;
        if (status_read_kept(now, value)) return value;
    }
    if ((reg & 7) != PPUSTATUS || ppu_plain_dots || kept_len || now > status_steady_until(ppu.mask)) ppu_run_to(now);
    uint8_t value = ppu.io_latch;
    switch (reg & 7) {
    case PPUSTATUS:
        // The flags over the stale latch.
        value = (uint8_t)((ppu.status & PPUSTATUS_FLAGS) | (ppu.io_latch & ~PPUSTATUS_FLAGS));
        if (ppu.scanline == 241) {
            // The flag would be set by the very next dot: it never comes.
            if (ppu.dot == 1) ppu.vbl_suppress = 1;
            // Set one or two dots ago: the flag is seen but the NMI is lost.
            else if (ppu.dot == 2 || ppu.dot == 3) cpu.nmi = 0;
        }
        ppu.status &= (uint8_t)~PPUSTATUS_VBLANK;
        ppu.w = 0;
        cpu_nmi_output(false, 0);
        break;
    case OAMDATA:
        value = ppu.oam[ppu.oam_addr];
        if ((ppu.oam_addr & 3) == 2) value &= SPRITE_FLIP_Y | SPRITE_FLIP_X | SPRITE_BEHIND | SPRITE_PALETTE;
        break;
    case PPUDATA: {
        uint16_t a = ppu.v & 0x3FFF;
        if (a >= 0x3F00) {
            value = ppu.palette[pal_fold(a)];
            if (ppu.mask & PPUMASK_GREY) value &= PPU_GREY_COLUMN;
            ppu.read_buffer = ppu.nt_ram[(ppu.nt_map[3] + (a & 0x3FF)) & 0xFFF];
        } else {
            value = ppu.read_buffer;
            ppu.read_buffer = (ppu.v & 0x2000) ? nt_read(a) : chr_read(a);
        }
        advance_v();
        break;
    }
    default:
        break;
    }
    ppu.io_latch = value;
    return value;
}

// A register write at the PPU's present dot.
static void write_now(int reg, uint8_t value) {
    ppu.io_latch = value;
    switch (reg & 7) {
    case PPUCTRL:
        ppu.ctrl = value;
        ppu.t = (uint16_t)((ppu.t & ~VRAM_NAMETABLE) | ((value & PPUCTRL_NAMETABLE) << VRAM_NAMETABLE_SHIFT));
        cpu_nmi_output((ppu.status & PPUSTATUS_VBLANK) && (value & PPUCTRL_NMI), ppu.dot_clock / 3);
        break;
    case PPUMASK:
        ppu.mask = value;
        break;
    case OAMADDR:
        ppu.oam_addr = value;
        break;
    case OAMDATA:
        ppu.oam[ppu.oam_addr++] = value;
        break;
    case PPUSCROLL:
        scroll_write(ppu.t, ppu.w, ppu.fine_x, PPUSCROLL, value);
        break;
    case PPUADDR:
        scroll_write(ppu.t, ppu.w, ppu.fine_x, PPUADDR, value);
        if (!ppu.w) {
            ppu.v = ppu.t;
            report(ppu.v);
        }
        break;
    case PPUDATA: {
        uint16_t a = ppu.v & 0x3FFF;
        if (ppu.v & 0x2000) {
            if (a >= 0x3F00) ppu.palette[pal_fold(a)] = value & 0x3F;
            else ppu.nt_ram[(ppu.nt_map[(a >> 10) & 3] + (a & 0x3FF)) & 0xFFF] = value;
        } else if (mapper.chr_is_ram) {
            mapper.chr_ptr[(a >> 10) & 7][a & 0x3FF] = value;
        }
        advance_v();
        break;
    }
    default:
        break;
    }
}

// ---- register writes kept for their dot ----
//
// A write needs the PPU caught up to it only so that the dots before it are
// run with the registers as they were. A write the CPU cannot notice at once
// is kept with its dot instead, and the PPU's next run applies it when it
// reaches that dot: where the catch-up would have applied it. Kept are the
// writes that raise no NMI, that the MMC3's counter does not see and that
// change nothing the next-event look-ahead reads (so the CPU's deadline
// stands); a register read, every catch-up, a snapshot and the OAM DMA run
// the writes kept first. Within a run, a write whose register no dot before
// it reads is applied as soon as the run reaches the write before it, so
// that it does not split the span (a t-only scroll write, a mask write that
// changes only the emphasis bits). A PPUSTATUS read behind writes kept is
// kept too while its flags cannot move (status_read_kept).

// Dots to run from the PPU's position until the dot at frame position pos
// (line x 341 + dot) is the next to run; a short frame counted short, so
// that a dot within reach is never missed.
static uint64_t dots_to(int pos) {
    const int here = ppu.scanline * 341 + ppu.dot;
    return pos >= here ? (uint64_t)(pos - here) : (uint64_t)(262 * 341 - 1 - here + pos);
}

// What the dots of the line L from a to b-1 read or change among the state
// a write may set ahead of them.
enum : uint8_t { READS_T = 1, READS_CTRL = 2, MOVES_FLAGS = 4, MOVES_OAM_ADDR = 8, READS_MASK = 16 };
static uint8_t line_touches(int L, int a, int b) {
    auto in = [&](int d) { return a <= d && d < b; };
    auto over = [&](int lo, int hi) { return a <= hi && lo < b; };
    uint8_t f = 0;
    if (L < 240 || L == 261) {
        if (in(257)) f |= READS_T;                       // horizontal copy
        if (in(320)) f |= READS_CTRL;                    // the next line's scroll capture
        if (over(258, 320)) f |= MOVES_OAM_ADDR;
        if (L == 261 && over(280, 304)) f |= READS_T;    // vertical copy
        if (L == 0 && in(1)) f |= READS_T | READS_CTRL;  // line 0's capture
        if (L < 240 && in(1)) f |= READS_MASK;           // the line's mask capture
        if (L == 261 && in(1)) f |= MOVES_FLAGS;
    }
    if (L == 241 && in(1)) f |= MOVES_FLAGS | READS_CTRL;
    return f;
}

// The same for the next n dots (everything, for a line or more).
static uint8_t window_touches(uint64_t n) {
    if (n >= 341) return 0xFF;
    uint8_t f = 0;
    int L = ppu.scanline, D = ppu.dot, left = (int)n;
    while (left > 0) {
        int to = D + left < 341 ? D + left : 341;
        f |= line_touches(L, D, to);
        left -= to - D;
        if (L == 261 && to == 341) left++;   // a short frame: one dot further on
        L = L == 261 ? 0 : L + 1;
        D = 0;
    }
    return f;
}

// Whether the kept write may be applied now, ahead of the dots up to its own.
static bool applies_ahead(const kept_write& k) {
    const uint64_t n = k.dot - ppu.dot_clock;
    switch (k.reg) {
    case PPUCTRL:
        // Only the name-table and increment bits: t, and the control byte the captures copy.
        return ((k.value ^ ppu.ctrl) & ~(PPUCTRL_NAMETABLE | PPUCTRL_INC32 | PPUCTRL_NMI)) == 0 &&
               !(window_touches(n) & (READS_T | READS_CTRL | MOVES_FLAGS));
    case PPUMASK:
        // The emphasis bits reach no dot but the line's mask capture.
        return k.value == ppu.mask ||
               (((k.value ^ ppu.mask) & ~PPUMASK_EMPHASIS) == 0 && !(window_touches(n) & READS_MASK));
    case PPUSTATUS:
    case KEPT_STATUS_READ: return true;
    case OAMADDR: return !(window_touches(n) & MOVES_OAM_ADDR);
    case PPUSCROLL: return (ppu.w || (k.value & 7) == ppu.fine_x) && !(window_touches(n) & READS_T);
    case PPUADDR: return !ppu.w && !(window_touches(n) & READS_T);
    default: return false;
    }
}

// The MMC3 sees a $2006 pair's address: one with A12 low changes nothing
// while A12 is low already, as it is on a rendering line from dot 3 to 257
// with the background at $0000 (every fetch there has A12 low).
static bool a12_low_report_void(uint64_t at, uint16_t addr) {
    if ((addr & PPU_A12) || !rendering() || (ppu.ctrl & PPUCTRL_BG_1000)) return false;
    const uint64_t n = at - ppu.dot_clock;
    if (n >= 341) return false;
    int L = ppu.scanline, D = ppu.dot + (int)n;
    const int len = (L == 261 && ppu.odd) ? 340 : 341;
    if (D >= len) {
        D -= len;
        L = L == 261 ? 0 : L + 1;
    }
    return (L < 240 || L == 261) && D >= 3 && D <= 257;
}

// Whether a write at dot `at` may wait for the PPU's run.
static bool write_may_wait(int reg, uint8_t value, uint64_t at) {
    if (ppu_plain_dots || kept_len == (int)(sizeof kept / sizeof kept[0]) || at <= ppu.dot_clock) return false;
    if (!kept_len) {
        kept_t = ppu.t;
        kept_w = ppu.w;
        kept_masks = 0;
        kept_moves_sprites = false;
    }
    const bool mmc3 = board_watches_bus();
    switch (reg) {
    case PPUCTRL:
        // An NMI edge needs the vertical-blank flag: clear now and not set before the write.
        if ((value & PPUCTRL_NMI) && ((ppu.status & PPUSTATUS_VBLANK) || at - ppu.dot_clock > dots_to(241 * 341 + 1)))
            return false;
        // The MMC3's look-ahead reads the pattern tables and the sprite size.
        if (mmc3 && ((value ^ ppu.ctrl) & (PPUCTRL_SPRITE_1000 | PPUCTRL_BG_1000 | PPUCTRL_SPRITE_8X16))) return false;
        break;
    case PPUMASK:
        if (mmc3 && (((value & PPUMASK_RENDER) != 0) != rendering())) return false;
        break;
    case OAMDATA:
        if (mmc3 && (ppu.ctrl & PPUCTRL_SPRITE_8X16)) return false;  // 8x16 slots follow OAM
        break;
    case PPUADDR:
        if (mmc3 && kept_w && !a12_low_report_void(at, (uint16_t)((kept_t & 0xFF00) | value))) return false;
        break;
    case PPUDATA:
        if (mmc3) return false;  // reports v
        break;
    default:
        break;
    }
    if (reg == PPUCTRL)
        kept_t = (uint16_t)((kept_t & ~VRAM_NAMETABLE) | ((value & PPUCTRL_NAMETABLE) << VRAM_NAMETABLE_SHIFT));
    if (reg == PPUMASK) kept_masks |= value;
    if (reg == OAMADDR || reg == OAMDATA || (reg == PPUCTRL && ((value ^ ppu.ctrl) & PPUCTRL_SPRITE_8X16)))
        kept_moves_sprites = true;
    if (reg == PPUSCROLL || reg == PPUADDR) {
        uint8_t fx = 0;
        scroll_write(kept_t, kept_w, fx, reg, value);
    }
    return true;
}

// The writes kept up to dot `target`, each at its dot or ahead of it.
static void run_kept(uint64_t target) {
    while (kept_len) {
        const kept_write& k = kept[kept_head];
        if (k.dot > target) break;
        if (!applies_ahead(k)) run_dots(k.dot);
        if (k.reg == KEPT_STATUS_READ) {
            // The flag it clears is clear; the NMI output went low at the read.
            ppu.w = 0;
            ppu.io_latch = k.value;
        } else {
            write_now(k.reg, k.value);
        }
        kept_head = (kept_head + 1) % (int)(sizeof kept / sizeof kept[0]);
        kept_len--;
    }
}

// A PPUSTATUS read at dot `now` behind writes kept, answered and kept after
// them: while the vertical-blank flag is clear and no flag can move up to the
// read whatever rendering bits the writes kept set on the way (the writes kept
// may not move OAM or the sprite height), the read finds the flags as they
// stand and the last kept byte on the bus; what it changes (the toggle, the
// latch) waits for its dot, and the NMI output, low already, stays low. A
// read right behind another kept one (a poll) runs the queue instead, so that
// the polls after it are answered without one.
static bool status_read_kept(uint64_t now, uint8_t& value) {
    const int size = (int)(sizeof kept / sizeof kept[0]);
    if (kept_len == size || (ppu.status & PPUSTATUS_VBLANK) || kept_moves_sprites) return false;
    const kept_write& last = kept[(kept_head + kept_len - 1) % size];
    if (last.reg == KEPT_STATUS_READ || now > status_steady_until(ppu.mask | kept_masks)) return false;
    const uint8_t latch = last.value;
    value = (uint8_t)((ppu.status & PPUSTATUS_FLAGS) | (latch & ~PPUSTATUS_FLAGS));
    cpu_nmi_output(false, 0);
    kept[(kept_head + kept_len) % size] = {now, KEPT_STATUS_READ, value};
    kept_len++;
    kept_w = 0;
    return true;
}

void ppu_run_to(uint64_t target) {
    if (kept_len) run_kept(target);
    run_dots(target);
}

void ppu_reg_write(int reg, uint8_t value) {
    const uint64_t now = 3 * cpu.cycles;
    reg &= 7;
    if (write_may_wait(reg, value, now)) {
        kept[(kept_head + kept_len) % (int)(sizeof kept / sizeof kept[0])] = {now, (uint8_t)reg, value};
        kept_len++;
        return;
    }
    ppu_run_to(now);
    write_now(reg, value);
}

bool ppu_writes_kept() { return kept_len != 0; }

void ppu_run_kept() {
    if (kept_len) ppu_run_to(kept[(kept_head + kept_len - 1) % (int)(sizeof kept / sizeof kept[0])].dot);
}

void ppu_oam_dma(uint8_t page) {
    ppu_run_kept();  // a kept OAMADDR write comes first
    for (int j = 0; j < 256; j++) {
        uint16_t a = (uint16_t)(page * 256 + j);
        uint8_t b;
        if (a < 0x2000) b = ram[a & 0x7FF];
        else if (a >= 0x8000) b = mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
        else b = mem_read_slow(a);
        ppu.oam[(ppu.oam_addr + j) & 0xFF] = b;
    }
    cpu.cycles = ((cpu.cycles + 1) & ~1ull) + 513;
}

uint64_t ppu_next_event_dot() {
    if (kept_len) return ppu.dot_clock;  // the writes kept are run first
    int L = ppu.scanline, D = ppu.dot;
    if ((uint32_t)L > 261 || (uint32_t)D > 340) return ppu.dot_clock;
    static const int32_t events[3] = {240 * 341, 241 * 341 + 1, 261 * 341 + 1};
    int32_t pos = L * 341 + D, best = 262 * 341;
    for (int32_t e : events) {
        int32_t d = e - pos;
        if (d < 0) d += 262 * 341;
        if (d < best) best = d;
    }
    // The short frame is a dot shorter: one early rather than one late.
    uint64_t next = ppu.dot_clock + (uint64_t)(best > 0 ? best - 1 : 0);
    if (board_watches_bus()) {
        uint64_t irq = mmc3_irq_dot(next);
        if (irq < next) next = irq;
    }
    return next;
}

uint64_t ppu_status_steady_dot() { return kept_len ? ppu.dot_clock : status_steady_until(ppu.mask); }

uint64_t ppu_picture_hash() { return fnv1a64(ppu.framebuffer, sizeof ppu.framebuffer); }
