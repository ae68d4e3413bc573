// The picture processing unit, run dot by dot up to the CPU's clock.
//
// ppu_tick() is the plain per-dot model. ppu_run_to() gives the same result
// faster: within one catch-up no register changes, so the visible dots of a
// line are run as a span with the sprite units resolved once per span, and
// the dots on which nothing happens are skipped in one step. The record is
// exact after every catch-up either way (tests run both and compare).
#include "core/ppu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/sys.h"
#include <cstring>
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

static inline void inc_coarse_x() {
    if ((ppu.v & 0x1F) == 31) ppu.v = (ppu.v & ~0x1F) ^ 0x0400;
    else ppu.v++;
}

static inline void inc_y() {
    if ((ppu.v & 0x7000) != 0x7000) {
        ppu.v += 0x1000;
        return;
    }
    ppu.v &= ~0x7000;
    int y = (ppu.v >> 5) & 31;
    if (y == 29) {
        y = 0;
        ppu.v ^= 0x0800;
    } else if (y == 31) {
        y = 0;
    } else {
        y++;
    }
    ppu.v = (ppu.v & ~0x03E0) | (y << 5);
}

static inline uint16_t at_addr() {
    return 0x23C0 | (ppu.v & 0x0C00) | ((ppu.v >> 4) & 0x38) | ((ppu.v >> 2) & 7);
}

static inline uint8_t at_bits() {
    uint8_t b = ppu.nt_ram[(ppu.nt_map[(ppu.v >> 10) & 3] + 0x3C0 + ((ppu.v >> 7) & 7) * 8 + ((ppu.v >> 2) & 7)) & 0xFFF];
    int s = ((ppu.v & 0x40) ? 4 : 0) + ((ppu.v & 0x02) ? 2 : 0);
    return (b >> s) & 3;
}

static inline uint16_t bg_pattern_addr() {
    return ((ppu.ctrl & PPUCTRL_BG_1000) ? 0x1000 : 0) + ppu.nt_latch * 16 + ((ppu.v >> 12) & 7);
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
        ppu.at_latch = at_bits();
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

// The four fetches of a tile, at dots with d AND 7 = 2, 4, 6 and 0, for the
// spans: they report nothing (a12_feed tells the board of the span's lines).
[[gnu::always_inline]] static inline void fetch_nt(int) { ppu.nt_latch = nt_read(ppu.v); }
[[gnu::always_inline]] static inline void fetch_at(int) { ppu.at_latch = at_bits(); }
[[gnu::always_inline]] static inline void fetch_lo(int) { ppu.pat_lo_latch = chr_read(bg_pattern_addr()); }
[[gnu::always_inline]] static inline void fetch_hi(int d) {
    ppu.pat_hi_latch = chr_read((uint16_t)(bg_pattern_addr() + 8));
    if (d == 256) inc_y();
    inc_coarse_x();
}

// The fetch of background dot d, without the shift.
[[gnu::always_inline]] static inline void bg_fetch(int d) {
    switch (d & 7) {
    case 2: fetch_nt(d); break;
    case 4: fetch_at(d); break;
    case 6: fetch_lo(d); break;
    case 0: fetch_hi(d); break;
    default: break;
    }
}

// Background dots d .. d+k-1, all within one tile (dots 8t+1 .. 8t+8): the
// fetches at their dots, then the k shifts at once, with the reload when the
// tile's last dot is among them.
static inline void bg_tile(int d, int k) {
    if (k == 8) {
        fetch_nt(d + 1);
        fetch_at(d + 3);
        fetch_lo(d + 5);
        fetch_hi(d + 7);
    } else {
        int t0 = ((d - 1) & ~7) + 1;
        for (int f = t0 + 1; f < t0 + 8; f += 2)
            if (f >= d && f < d + k) bg_fetch(f);
    }
    ppu.bg_pat_lo = (uint16_t)(ppu.bg_pat_lo << k);
    ppu.bg_pat_hi = (uint16_t)(ppu.bg_pat_hi << k);
    ppu.bg_at_lo = (uint16_t)(ppu.bg_at_lo << k);
    ppu.bg_at_hi = (uint16_t)(ppu.bg_at_hi << k);
    if (((d + k - 1) & 7) == 0) {
        ppu.bg_pat_lo = (ppu.bg_pat_lo & 0xFF00) | ppu.pat_lo_latch;
        ppu.bg_pat_hi = (ppu.bg_pat_hi & 0xFF00) | ppu.pat_hi_latch;
        ppu.bg_at_lo = (ppu.bg_at_lo & 0xFF00) | ((ppu.at_latch & 1) ? 0xFF : 0);
        ppu.bg_at_hi = (ppu.bg_at_hi & 0xFF00) | ((ppu.at_latch & 2) ? 0xFF : 0);
    }
}

// Background dots d .. end-1 without pixels (pre-render line, dots 321-336).
static void bg_dots(int d, int end) {
    while (d < end) {
        int k = 8 - ((d - 1) & 7);
        if (k > end - d) k = end - d;
        bg_tile(d, k);
        d += k;
    }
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

// Dot 257 of a visible line: which sprites lie on the next line.
static void sprite_eval() {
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
            ppu.v = (ppu.v & 0xFBE0) | (ppu.t & 0x041F);
            memset(ppu.line_oam, 0xFF, sizeof ppu.line_oam);
            ppu.next_count = 0;
            ppu.spr0_next = 0;
            if (L < 240) sprite_eval();
        } else if (D >= 258 && D <= 320) {
            ppu.oam_addr = 0;
            if (L == 261 && D >= 280 && D <= 304) ppu.v = (ppu.v & 0x841F) | (ppu.t & 0x7BE0);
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
    sl.frame = ppu.frame;
    sl.line = ppu.scanline;
    sl.count = ppu.line_sprites;
    sl.used = 0;
    sl.any = false;
    memset(sl.buf, 0, sizeof sl.buf);
    for (int i = sl.count - 1; i >= 0; i--) {
        int c = sl.x0[i] = ppu.unit_x[i];
        uint8_t lo = sl.lo0[i] = ppu.unit_lo[i], hi = sl.hi0[i] = ppu.unit_hi[i];
        if (c >= 256 || !(lo | hi)) continue;
        uint8_t tag = (uint8_t)(((ppu.unit_attr[i] & SPRITE_PALETTE) << 2) | (ppu.unit_attr[i] & SPRITE_BEHIND) |
                                ((i == 0 && ppu.spr0_line) ? 0x40 : 0));
        for (int k = c; k < c + 8; k++) {
            int sh = 7 - (k - c);
            int px = ((hi >> sh) & 1) << 1 | ((lo >> sh) & 1);
            if (px) sl.buf[k] = (uint8_t)(tag | px);
        }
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
    sl.used += n;
    for (int i = 0; i < sl.count; i++) {
        int c = sl.x0[i];
        if (sl.used <= c) {
            ppu.unit_x[i] = (uint8_t)(c - sl.used);
        } else {
            int sh = sl.used - c;
            ppu.unit_x[i] = 0;
            ppu.unit_lo[i] = sh >= 8 ? 0 : (uint8_t)(sl.lo0[i] << sh);
            ppu.unit_hi[i] = sh >= 8 ? 0 : (uint8_t)(sl.hi0[i] << sh);
        }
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

// Colour indices (0-31) to palette bytes, n a multiple of 8.
static void pal_convert_plain(uint8_t* out, const uint8_t* idx, int n, const uint8_t* pal) {
    for (int i = 0; i < n; i++) out[i] = pal[idx[i]];
}
#if defined(__GNUC__) && defined(__x86_64__)
// Sixteen at a time by byte shuffles where the processor has them.
[[gnu::target("ssse3")]] static void pal_convert_ssse3(uint8_t* out, const uint8_t* idx, int n, const uint8_t* pal) {
    const __m128i p0 = _mm_loadu_si128((const __m128i*)pal), p1 = _mm_loadu_si128((const __m128i*)(pal + 16));
    const __m128i bit4 = _mm_set1_epi8(0x10), low = _mm_set1_epi8(0x0F);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i c = _mm_loadu_si128((const __m128i*)(idx + i));
        __m128i k = _mm_and_si128(c, low);
        __m128i hi = _mm_cmpeq_epi8(_mm_and_si128(c, bit4), bit4);
        __m128i r = _mm_or_si128(_mm_and_si128(hi, _mm_shuffle_epi8(p1, k)), _mm_andnot_si128(hi, _mm_shuffle_epi8(p0, k)));
        _mm_storeu_si128((__m128i*)(out + i), r);
    }
    for (; i < n; i++) out[i] = pal[idx[i]];
}
static auto pick_pal_convert() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? pal_convert_ssse3 : pal_convert_plain;
}
static void (*const pal_convert_fn)(uint8_t*, const uint8_t*, int, const uint8_t*) = pick_pal_convert();
static inline void pal_convert(uint8_t* out, const uint8_t* idx, int n, const uint8_t* pal) {
    pal_convert_fn(out, idx, n, pal);
}
#else
static inline void pal_convert(uint8_t* out, const uint8_t* idx, int n, const uint8_t* pal) {
    pal_convert_plain(out, idx, n, pal);
}
#endif

// Dots d .. d+n-1 (within 1-256) of a visible line with rendering on.
static void visible_span(int d, int n) {
    const uint8_t* spr = sprite_pixels(n);
    const uint8_t m = ppu.mask;
    // Local copies: the picture stores could otherwise alias the record.
    uint8_t* const row = &ppu.framebuffer[256 * ppu.scanline];
    const int bg_from = (m & PPUMASK_BG) ? ((m & PPUMASK_BG_LEFT) ? 0 : 8) : 256;
    const int sp_from = (m & PPUMASK_SPRITES) ? ((m & PPUMASK_SPRITE_LEFT) ? 0 : 8) : 256;
    uint8_t pal[32];
    const uint8_t grey = (m & PPUMASK_GREY) ? PPU_GREY_COLUMN : 0x3F;
    for (int i = 0; i < 32; i++) pal[i] = ppu.palette[i] & grey;
    const int fx = ppu.fine_x;
    const uint64_t* const sp = bits.spread;
    uint8_t hit = 0;
    clock_base = ppu.dot_clock - (uint64_t)d;
    const int end = d + n;
    int D = d;
    // Background indices of the tile run at x from the shifters as they stand.
    auto bg8 = [&](int x, uint16_t plo, uint16_t phi, uint16_t alo, uint16_t ahi) -> uint64_t {
        if (x < bg_from) return 0;
        uint64_t b8 = sp[(uint8_t)((plo << fx) >> 8)] | sp[(uint8_t)((phi << fx) >> 8)] << 1;
        uint64_t q8 = sp[(uint8_t)((alo << fx) >> 8)] | sp[(uint8_t)((ahi << fx) >> 8)] << 1;
        uint64_t nz = (b8 | b8 >> 1) & 0x0101010101010101ull;
        return (q8 << 2 | b8) & (nz * 0xFF);
    };
    auto sprites8 = [&](int x, int k) -> uint64_t {
        uint64_t s8 = 0;
        if (spr && x >= sp_from) {
            memcpy(&s8, spr + (x + 1 - d), 8);
            if (k < 8) s8 &= ~0ull >> (64 - 8 * k);
        }
        return s8;
    };
    // A run within one tile, through the record (the ends of the span).
    auto partial = [&](int k) {
        const int x = D - 1;
        uint64_t idx = bg8(x, ppu.bg_pat_lo, ppu.bg_pat_hi, ppu.bg_at_lo, ppu.bg_at_hi);
        uint64_t s8 = sprites8(x, k);
        if (s8) idx = merge8(idx, s8, x, hit);
        for (int j = 0; j < k; j++) row[x + j] = pal[(idx >> (8 * j)) & 31];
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
        // Whole tiles: the fetch state in locals, written back once. Each
        // tile's background indices are made once, when it is fetched, as
        // eight lanes; the run of a dot is a window of the two tiles held.
        uint16_t v = ppu.v, plo = ppu.bg_pat_lo, phi = ppu.bg_pat_hi, alo = ppu.bg_at_lo, ahi = ppu.bg_at_hi;
        uint8_t ntl = ppu.nt_latch, atl = ppu.at_latch, pl = ppu.pat_lo_latch, ph = ppu.pat_hi_latch;
        uint16_t ntm[4];
        memcpy(ntm, ppu.nt_map, sizeof ntm);
        uint8_t* chr[8];
        memcpy(chr, mapper.chr_ptr, sizeof chr);
        const uint8_t* const nt = ppu.nt_ram;
        const int bg_base = (ppu.ctrl & PPUCTRL_BG_1000) ? 0x1000 : 0;
        auto lanes = [sp](uint8_t lo, uint8_t hi, uint64_t q8) -> uint64_t {
            uint64_t b8 = sp[lo] | sp[hi] << 1;
            uint64_t nz = (b8 | b8 >> 1) & 0x0101010101010101ull;
            return (q8 << 2 | b8) & (nz * 0xFF);
        };
        uint64_t cur = lanes((uint8_t)(plo >> 8), (uint8_t)(phi >> 8), sp[(uint8_t)(alo >> 8)] | sp[(uint8_t)(ahi >> 8)] << 1);
        uint64_t nxt = lanes((uint8_t)plo, (uint8_t)phi, sp[(uint8_t)alo] | sp[(uint8_t)ahi] << 1);
        const int x0 = D - 1;
        uint8_t line[256];
        while (end - D >= 8) {
            const int x = D - 1;
            uint64_t idx = 0;
            if (x >= bg_from) idx = fx ? (cur >> (8 * fx)) | (nxt << (64 - 8 * fx)) : cur;
            uint64_t s8 = sprites8(x, 8);
            if (s8) idx = merge8(idx, s8, x, hit);
            memcpy(&line[x], &idx, 8);
            // The tile's four fetches (dots D+1, D+3, D+5, D+7).
            ntl = nt[(ntm[(v >> 10) & 3] + (v & 0x3FF)) & 0xFFF];
            uint8_t ab = nt[(ntm[(v >> 10) & 3] + 0x3C0 + ((v >> 7) & 7) * 8 + ((v >> 2) & 7)) & 0xFFF];
            atl = (uint8_t)((ab >> (((v & 0x40) ? 4 : 0) + ((v & 0x02) ? 2 : 0))) & 3);
            uint16_t pa = (uint16_t)(bg_base + ntl * 16 + ((v >> 12) & 7));
            pl = chr[(pa >> 10) & 7][pa & 0x3FF];
            uint16_t pb = (uint16_t)(pa + 8);
            ph = chr[(pb >> 10) & 7][pb & 0x3FF];
            if (D + 7 == 256) {
                ppu.v = v;
                inc_y();
                v = ppu.v;
            }
            if ((v & 0x1F) == 31) v = (uint16_t)((v & ~0x1F) ^ 0x0400);
            else v++;
            plo = (uint16_t)(plo << 8 | pl);
            phi = (uint16_t)(phi << 8 | ph);
            alo = (uint16_t)(alo << 8 | ((atl & 1) ? 0xFF : 0));
            ahi = (uint16_t)(ahi << 8 | ((atl & 2) ? 0xFF : 0));
            cur = nxt;
            nxt = lanes(pl, ph, atl * 0x0101010101010101ull);
            D += 8;
        }
        pal_convert(&row[x0], &line[x0], D - 1 - x0, pal);
        ppu.v = v;
        ppu.bg_pat_lo = plo;
        ppu.bg_pat_hi = phi;
        ppu.bg_at_lo = alo;
        ppu.bg_at_hi = ahi;
        ppu.nt_latch = ntl;
        ppu.at_latch = atl;
        ppu.pat_lo_latch = pl;
        ppu.pat_hi_latch = ph;
    }
    if (D < end) partial(end - D);
    ppu.status |= hit;
    ppu.dot = end;
    ppu.dot_clock = clock_base + (uint64_t)end;
    sl.end_clock = ppu.dot_clock;
}

// Dots d .. end-1 (within 257-340) of a rendering line: only the dots that
// change something are run.
static void late_span(int d, int end) {
    const int L = ppu.scanline;
    clock_base = ppu.dot_clock - (uint64_t)d;
    if (d <= 257 && 257 < end) {
        ppu.v = (ppu.v & 0xFBE0) | (ppu.t & 0x041F);
        memset(ppu.line_oam, 0xFF, sizeof ppu.line_oam);
        ppu.next_count = 0;
        ppu.spr0_next = 0;
        if (L < 240) sprite_eval();
    }
    int lo = d > 258 ? d : 258, hi = end - 1 < 320 ? end - 1 : 320;
    if (lo <= hi) {
        ppu.oam_addr = 0;
        // The copy repeats over dots 280-304 with the same t: once is the same.
        if (L == 261 && lo <= 304 && hi >= 280) ppu.v = (ppu.v & 0x841F) | (ppu.t & 0x7BE0);
        for (int m = 0; m < 8; m++) {
            int d5 = 262 + 8 * m, d7 = 264 + 8 * m;
            if (lo <= d5 && d5 <= hi) ppu.unit_lo[m] = sprite_byte(m, sprite_addr(m, false));
            if (lo <= d7 && d7 <= hi) {
                ppu.unit_hi[m] = sprite_byte(m, sprite_addr(m, true));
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
    int m = 0;
    for (int j = 0; j < 64 && m < 8; j++) {
        if ((unsigned)(L - ppu.oam[j * 4]) >= 16u) continue;
        if (!(ppu.oam[j * 4 + 1] & 1)) hi &= (uint8_t)~(1 << m);
        m++;
    }
    return hi;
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
    if (groups(2, 32, bg_hi)) return true;
    if (slots == 0 || slots == 0xFF) {
        if (groups(258, 8, slots != 0)) return true;
    } else {
        for (int m = 0; m < 8; m++)
            if (group(258 + 8 * m, (slots >> m) & 1)) return true;
    }
    if (groups(322, 2, bg_hi)) return true;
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
static uint64_t mmc3_irq_dot(uint64_t horizon) {
    if (!mapper.irq_enable || (cpu.irq & IRQ_MAPPER) || !rendering()) return ~0ull;
    lookahead_sink sink;
    sink.m = mapper;
    const bool bg_hi = ppu.ctrl & PPUCTRL_BG_1000;
    // With 8x8 sprites every visible line reports alike: a line that begins
    // as the one before began (A12 low or not, and since when) repeats it, and
    // so does every visible line after it.
    const bool alike = !(ppu.ctrl & PPUCTRL_SPRITE_8X16);
    struct start {
        bool seen = false;
        uint8_t low = 0;
        uint64_t since = 0;
        int rises = 0, rise_at = 0;
    } last;
    int L = ppu.scanline, D = ppu.dot;
    uint64_t base = ppu.dot_clock - (uint64_t)D;
    while (base < horizon) {
        if (L < 240 || L == 261) {
            if (alike && L < 240 && D == 0) {
                const uint8_t low = sink.m.a12_low;
                const uint64_t since = low ? base - sink.m.a12_low_dot : 0;
                if (last.seen && last.low == low && last.since == since && last.rises <= 1) {
                    if (last.rises == 0) return ~0ull;   // no rise counts on the lines up to the blank
                    // One counted rise a line, the reload request spent: the
                    // counter reaches 0 at the rise its value gives.
                    const mapper_state& m = sink.m;
                    uint64_t n = m.irq_counter ? m.irq_counter : 1u + m.irq_latch;
                    if (n > (uint64_t)(240 - L)) return ~0ull;
                    return base + (n - 1) * 341 + (uint64_t)last.rise_at;
                }
                last = {true, low, since, 0, 0};
            }
            sink.line_base = base;
            sink.rises = 0;
            // On an odd frame the pre-render line ends after dot 339 (338 reports).
            int to = (L == 261 && ppu.odd) ? 339 : 341;
            if (a12_line(D, to, base, bg_hi, slot_levels(L, L == ppu.scanline && ppu.dot > 257), sink))
                return sink.irq_at;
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

void ppu_run_to(uint64_t target) {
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
    memset(&ppu, 0, sizeof ppu);
    mapper_set_mirroring(cart.four_screen ? 4 : cart.vertical ? 1 : 0);
}

void ppu_reset() {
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
    struct cache {
        bool valid;
        uint8_t tall;
        uint8_t oam[256];
        uint64_t lines[4];       // bit l: the evaluation on line l sets the flag
    };
    static cache c;
    const uint8_t tall = (ppu.ctrl & PPUCTRL_SPRITE_8X16) ? 1 : 0;
    if (!c.valid || c.tall != tall || memcmp(c.oam, ppu.oam, sizeof c.oam) != 0) {
        uint8_t count[256 + 16] = {};
        const int h = tall ? 16 : 8;
        for (int j = 0; j < 64; j++)
            for (int r = 0; r < h; r++) count[ppu.oam[j * 4] + r]++;
        memset(c.lines, 0, sizeof c.lines);
        for (int l = 0; l < 240; l++)
            if (count[l] > 8) c.lines[l >> 6] |= 1ull << (l & 63);
        memcpy(c.oam, ppu.oam, sizeof c.oam);
        c.tall = tall;
        c.valid = true;
    }
    for (int l = from < 0 ? 0 : from; l < 240;) {
        uint64_t w = c.lines[l >> 6] >> (l & 63);
        if (w) return l + __builtin_ctzll(w);
        l = (l | 63) + 1;
    }
    return 240;
}

// The dot clock up to which a PPUSTATUS read may be answered before the dots
// ahead of it run: none of its flags can change up to there (the blank's start
// at 241:1 and end at 261:1, a sprite-0 hit, an overflow at an evaluation),
// and the dots 241:1-3, where the read itself acts, are not in the way.
static uint64_t status_steady_until() {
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
    if (rendering()) {
        if (!(ppu.status & PPUSTATUS_SPRITE0) && (ppu.mask & PPUMASK_BG) && (ppu.mask & PPUMASK_SPRITES)) {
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

// v after a $2007 access: during rendering the access bumps both counters.
static void advance_v() {
    if (rendering() && (ppu.scanline < 240 || ppu.scanline == 261)) {
        inc_coarse_x();
        inc_y();
    } else {
        ppu.v = (uint16_t)((ppu.v + ((ppu.ctrl & PPUCTRL_INC32) ? 32 : 1)) & 0x7FFF);
    }
    report(ppu.v);
}

uint8_t ppu_reg_read(int reg) {
    const uint64_t now = 3 * cpu.cycles;
    // A PPUSTATUS read needs only the flags: while none of them can move it is
    // answered from the record as it stands, and the dots before it run later,
    // as they would have (they do not depend on what the read changes).
    if ((reg & 7) != 2 || ppu_plain_dots || now > status_steady_until()) ppu_run_to(now);
    uint8_t value = ppu.io_latch;
    switch (reg & 7) {
    case 2:
        value = (uint8_t)((ppu.status & 0xE0) | (ppu.io_latch & 0x1F));  // the flags over the stale latch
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
    case 4:
        value = ppu.oam[ppu.oam_addr];
        if ((ppu.oam_addr & 3) == 2) value &= 0xE3;
        break;
    case 7: {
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

void ppu_reg_write(int reg, uint8_t value) {
    ppu_run_to(3 * cpu.cycles);
    ppu.io_latch = value;
    switch (reg & 7) {
    case 0:
        ppu.ctrl = value;
        ppu.t = (uint16_t)((ppu.t & ~0x0C00) | ((value & 3) << 10));
        cpu_nmi_output((ppu.status & PPUSTATUS_VBLANK) && (value & PPUCTRL_NMI), ppu.dot_clock / 3);
        break;
    case 1:
        ppu.mask = value;
        break;
    case 3:
        ppu.oam_addr = value;
        break;
    case 4:
        ppu.oam[ppu.oam_addr++] = value;
        break;
    case 5:
        if (!ppu.w) {
            ppu.fine_x = value & 7;
            ppu.t = (uint16_t)((ppu.t & ~0x001F) | (value >> 3));
            ppu.w = 1;
        } else {
            ppu.t = (uint16_t)((ppu.t & ~0x73E0) | ((value & 7) << 12) | ((value >> 3) << 5));
            ppu.w = 0;
        }
        break;
    case 6:
        if (!ppu.w) {
            ppu.t = (uint16_t)((ppu.t & 0x00FF) | ((value & 0x3F) << 8));
            ppu.w = 1;
        } else {
            ppu.t = (uint16_t)((ppu.t & 0xFF00) | value);
            ppu.v = ppu.t;
            report(ppu.v);
            ppu.w = 0;
        }
        break;
    case 7: {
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

void ppu_oam_dma(uint8_t page) {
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

uint64_t ppu_picture_hash() { return fnv1a64(ppu.framebuffer, sizeof ppu.framebuffer); }
