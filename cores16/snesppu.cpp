// The line renderer. It keeps nothing between calls: each line is drawn from the
// record's contents at the time of the call, into fixed working buffers.
#include "cores16/snesppu.h"

#include <cstring>

// Rows are picked by bits 5-7 of obsel; the columns are small width, small height, large width,
// large height. Row 6, for example, gives 16x32 small sprites and 32x64 large ones.
const uint8_t obj_sizes[8][4] = {
    {8, 8, 16, 16},  {8, 8, 32, 32},   {8, 8, 64, 64},   {16, 16, 32, 32},
    {16, 16, 64, 64}, {32, 32, 64, 64}, {16, 32, 32, 64}, {16, 32, 32, 32},
};

namespace {

// The values double as bit numbers: 4 is the sprite bit in tm, ts and cgadsub, and 5 makes the
// cgadsub shift in snesppu_line test the backdrop's bit. BG layers use 0-3 the same way.
enum { LAYER_OBJ = 4, LAYER_NONE = 5 };
enum { W = SNESPPU_MAX_WIDTH };

struct px {
    // A full cgram index with the palette already added, so the compositor needs no further
    // lookup.
    uint8_t ci;   // colour index, 0 transparent
    uint8_t pri;  // BG: priority bit; sprites: priority 0-3
};

// Working buffers, reused by every call.
px bg[4][W];
px obj[W];
// Not cleared between lines. An entry is valid only where obj holds an opaque pixel of the current
// line, because draw_sprites writes both together.
uint8_t objmath[W];  // 1 where the sprite pixel may take part in colour math
// Nonzero means the pixel lies in that layer's window area; whether this hides the layer is
// decided per screen by tmw and tsw.
uint8_t win[6][W];   // BG1-BG4, sprites, colour window

// Word addresses wrap at 32K words, so callers may add bases and offsets freely: word 0x8000 reads
// word 0.
inline uint16_t vram_word(const snesppu_state *p, unsigned w) {
    unsigned a = (w & 0x7FFF) * 2;
    return uint16_t(p->vram[a] | (p->vram[a + 1] << 8));
}

// Fills bg[k] tile by tile, fetching the map entry and the bit planes once per tile. Scrolling can
// start the line in mid-tile, so the first and last tiles may be partial.
void draw_bg(const snesppu_state *p, int k, int bpp, int pal_base, unsigned line, int start_x, int width) {
    px *dst = bg[k];
    // The map base moves in steps of 1,024 words: a bgsc value of 0x04 gives word 0x400.
    unsigned map_base = unsigned(p->bgsc[k] & 0xFC) << 8;
    uint8_t nba = k < 2 ? p->bg12nba : p->bg34nba;
    unsigned char_base = unsigned((nba >> (4 * (k & 1))) & 15) << 12;
    unsigned tile_words = bpp == 2 ? 8 : 16;
    unsigned pal_size = bpp == 2 ? 4 : 16;
    bool cols64 = p->bgsc[k] & 1, rows64 = p->bgsc[k] & 2;

    unsigned y = (line + p->vofs[k]) & 0xFFFF;
    unsigned row = (y >> 3) & 31, vbit = (y >> 8) & 1, fine_y = y & 7;
    // The 16-bit wrap makes a negative start_x work: -8 with no scroll becomes 0xFFF8, column 31
    // of the right-hand map when the layer is 64 columns wide.
    unsigned x = unsigned(start_x + p->hofs[k]) & 0xFFFF;

    int i = 0;
    while (i < width) {
        unsigned col = (x >> 3) & 31, hbit = (x >> 8) & 1;
        // Each block is a 32x32 map of 1,024 entries. The lower half is block 2 when the layer is
        // also 64 columns wide, but block 1 when it is only tall.
        unsigned block = cols64 ? hbit + (rows64 ? 2 * vbit : 0) : (rows64 ? vbit : 0);
        uint16_t entry = vram_word(p, map_base + block * 1024 + row * 32 + col);
        unsigned chr = entry & 0x3FF, pal = (entry >> 10) & 7;
        uint8_t pri = (entry >> 13) & 1;
        bool hflip = entry & 0x4000, vflip = entry & 0x8000;
        unsigned rw = chr * tile_words + char_base + (vflip ? 7 - fine_y : fine_y);
        uint16_t w01 = vram_word(p, rw);
        uint16_t w23 = bpp == 4 ? vram_word(p, rw + 8) : 0;
        // The rest of this tile's pixels on the line.
        do {
            // The leftmost pixel sits in bit 7 of each plane byte, so flipping only reverses the
            // bit order. The low byte of a word holds the lower plane, the high byte the next.
            unsigned bit = hflip ? (x & 7) : 7 - (x & 7);
            unsigned v = ((w01 >> bit) & 1) | (((w01 >> (bit + 8)) & 1) << 1);
            if (bpp == 4) v |= (((w23 >> bit) & 1) << 2) | (((w23 >> (bit + 8)) & 1) << 3);
            // In mode 0 each layer has its own 32 colours: layer 1, palette 3, value 2 gives 32 +
            // 12 + 2 = 46. The highest BG index is 127, just below the sprite colours.
            dst[i].ci = v ? uint8_t(pal_base + pal * pal_size + v) : 0;
            dst[i].pri = pri;
            i++;
            x = (x + 1) & 0xFFFF;
        } while (i < width && (x & 7) != 0);
    }
}

void draw_sprites(const snesppu_state *p, unsigned line, int start_x, int width) {
    memset(obj, 0, sizeof(px) * width);
    int cls = (p->obsel >> 5) & 7;
    int count = p->sprite_count < 0 ? 0 : (p->sprite_count > 192 ? 192 : p->sprite_count);
    // From the last entry down, so a lower entry covers a higher one whatever their priorities.
    for (int n = count - 1; n >= 0; n--) {
        const snesppu_sprite &s = p->sprites[n];
        int w = obj_sizes[cls][s.large ? 2 : 0], h = obj_sizes[cls][s.large ? 3 : 1];
        // A line above the sprite turns into a huge unsigned number, so the single comparison with
        // h rejects lines on both sides.
        unsigned dy = unsigned(int(line) - s.y);
        if (w == 0 || dy >= unsigned(h)) continue;
        // x is used as given: sprites beyond the usual range do not wrap.
        if (s.x >= start_x + width || s.x + w <= start_x) continue;
        unsigned r = (s.attr & 0x80) ? unsigned(h) - 1 - dy : dy;
        bool hflip = s.attr & 0x40;
        uint8_t pal = (s.attr >> 1) & 7;
        uint8_t pri = (s.attr >> 4) & 3;
        unsigned table = (s.tile & 0x100) ? p->obj_gap : 0;
        // c0 and c1 clip the sprite's columns to the line, which keeps the index o below within 0
        // to width - 1. With start_x 0 and s.x -3, drawing begins at column 3.
        int c0 = start_x - s.x > 0 ? start_x - s.x : 0;
        int c1 = start_x + width - s.x < w ? start_x + width - s.x : w;
        // No character number can equal this, as chr is at most 255, so the first column always
        // fetches its planes.
        unsigned last_chr = ~0u;
        uint16_t w01 = 0, w23 = 0;
        for (int c = c0; c < c1; c++) {
            unsigned sc = hflip ? unsigned(w - 1 - c) : unsigned(c);
            // Both parts of the character number wrap within the 16 x 16 table.
            unsigned chr = ((s.tile + (r >> 3) * 16) & 0xF0) | ((s.tile + (sc >> 3)) & 0x0F);
            if (chr != last_chr) {
                unsigned word = p->obj_base + (r & 7) + chr * 16 + table;
                w01 = vram_word(p, word);
                w23 = vram_word(p, word + 8);
                last_chr = chr;
            }
            unsigned bit = 7 - (sc & 7);
            unsigned v = ((w01 >> bit) & 1) | (((w01 >> (bit + 8)) & 1) << 1) |
                         (((w23 >> bit) & 1) << 2) | (((w23 >> (bit + 8)) & 1) << 3);
            // A transparent pixel leaves whatever a higher-numbered sprite has already put there.
            if (!v) continue;
            int o = s.x + c - start_x;
            obj[o].ci = uint8_t(128 + pal * 16 + v);
            obj[o].pri = pri;
            objmath[o] = pal >= 4;
        }
    }
}

// In sel, bits 0 and 2 invert windows 1 and 2, and bits 1 and 3 enable them. With neither enabled
// the mask is all zero, even if an invert bit is set.
void draw_window(const snesppu_state *p, uint8_t *mask, unsigned sel, unsigned logic, int start_x, int width) {
    bool en1 = sel & 2, en2 = sel & 8;
    if (!en1 && !en2) {
        memset(mask, 0, size_t(width));
        return;
    }
    bool inv1 = sel & 1, inv2 = sel & 4;
    for (int i = 0; i < width; i++) {
        // Pixels beside the picture take the window state of its edge columns.
        int pos = start_x + i;
        pos = pos < 0 ? 0 : (pos > 255 ? 255 : pos);
        // Both edges are inclusive. A left edge greater than the right gives an empty window,
        // which inversion turns into the full line.
        bool in1 = (p->wh[0] <= pos && pos <= p->wh[1]) != inv1;
        bool in2 = (p->wh[2] <= pos && pos <= p->wh[3]) != inv2;
        bool m;
        // With a single window enabled the logic bits play no part.
        if (en1 && !en2) m = in1;
        else if (en2 && !en1) m = in2;
        else switch (logic & 3) {
            case 0: m = in1 || in2; break;
            case 1: m = in1 && in2; break;
            case 2: m = in1 != in2; break;
            default: m = in1 == in2; break;
            }
        mask[i] = m;
    }
}

// Front-to-back numbers, higher in front: BG k with priority bit 0/1, sprites 0-3.
const uint8_t prio_bg[2][4][2] = {
    {{8, 11}, {7, 10}, {2, 5}, {1, 4}},   // modes 0 and 2-7
    {{7, 10}, {6, 9}, {2, 4}, {0, 0}},    // mode 1 (BG3 bit 1 may be 12)
};
// Within a mode's set no sprite number equals a BG number, so a sprite and a BG pixel never tie.
const uint8_t prio_obj[2][4] = {{3, 6, 9, 12}, {3, 5, 8, 11}};

struct pick {
    uint8_t layer;
    uint8_t ci;
};

// Picks the front opaque pixel of one screen, taking that screen's own enable and window masks;
// snesppu_line uses it for main and sub alike. In mode 1 a sprite of priority 2 scores 8 and beats
// BG1 with bit 0, which scores 7. If nothing qualifies, the result is LAYER_NONE.
inline pick screen_pixel(int i, int layers, unsigned screen, unsigned wmask, const uint8_t pb[4][2],
                         const uint8_t po[4]) {
    pick r{LAYER_NONE, 0};
    int best = 0;
    for (int k = 0; k < layers; k++) {
        const px &b = bg[k][i];
        if (!(screen & (1u << k)) || !b.ci || ((wmask & (1u << k)) && win[k][i])) continue;
        int n = pb[k][b.pri];
        if (n > best) {
            best = n;
            r = {uint8_t(k), b.ci};
        }
    }
    const px &o = obj[i];
    if ((screen & 0x10) && o.ci && !((wmask & 0x10) && win[4][i]) && po[o.pri] > best)
        r = {LAYER_OBJ, o.ci};
    return r;
}

// Mode 0 applies nowhere, 1 outside the colour window, 2 inside it, 3 everywhere.
inline bool by_window(unsigned mode, bool cw) {
    switch (mode & 3) {
    case 0: return false;
    case 1: return !cw;
    case 2: return cw;
    default: return true;
    }
}

}  // namespace

// Must run after obsel changes: draw_sprites takes the character addresses from these two fields,
// but reads the size bits from obsel directly.
void snesppu_obsel(snesppu_state *p) {
    p->obj_base = uint16_t((p->obsel & 7) << 13);
    p->obj_gap = uint16_t((((p->obsel >> 3) & 3) + 1) << 12);
}

void snesppu_load_oam(snesppu_state *p, const uint8_t *oam) {
    for (int i = 0; i < 128; i++) {
        const uint8_t *e = oam + 4 * i;
        // After the 512 bytes of main entries come two bits per sprite, x bit 8 and then the size.
        // Sprite 5 uses bits 2-3 of byte 513.
        unsigned h = (oam[512 + i / 4] >> (2 * (i % 4))) & 3;
        int x = int(((h & 1) << 8) | e[0]);
        int y = e[1];
        snesppu_sprite &s = p->sprites[i];
        // Positions become signed so sprites can hang over the left and top edges: x 511 becomes
        // -1, and y 240 becomes -16.
        s.x = int16_t(x > 255 ? x - 512 : x);
        s.y = int16_t(y > 239 ? y - 256 : y);
        s.tile = uint16_t(((e[3] & 1) << 8) | e[2]);
        s.attr = e[3];
        s.large = uint8_t(h >> 1);
    }
    p->sprite_count = 128;
}

void snesppu_sprite_size(const snesppu_state *p, int large, int *w, int *h) {
    int cls = (p->obsel >> 5) & 7;
    *w = obj_sizes[cls][large ? 2 : 0];
    *h = obj_sizes[cls][large ? 3 : 1];
}

// Draws the layers and windows into the shared buffers, then picks, blends and scales each pixel
// into out. Calls must not overlap, since they all write the same buffers. Pixels past the width
// limit are left untouched in out.
void snesppu_line(const snesppu_state *p, unsigned line, int start_x, int width, uint32_t *out) {
    if (width > W) width = W;
    if (width <= 0) return;
    if (p->inidisp & 0x80) {
        for (int i = 0; i < width; i++) out[i] = 0xFF000000u;
        return;
    }

    int mode = p->bgmode & 7;
    int layers = mode == 0 ? 4 : (mode == 1 ? 3 : 2);
    // A layer is drawn once if either screen shows it, as both screens read the same buffer.
    unsigned shown = p->tm | p->ts;
    for (int k = 0; k < layers; k++) {
        if (shown & (1u << k)) {
            int bpp = (mode == 0 || (mode == 1 && k == 2)) ? 2 : 4;
            draw_bg(p, k, bpp, mode == 0 ? 32 * k : 0, line, start_x, width);
        } else {
            memset(bg[k], 0, sizeof(px) * width);
        }
    }
    if (shown & 0x10) draw_sprites(p, line, start_x, width);
    else memset(obj, 0, sizeof(px) * width);

    draw_window(p, win[0], p->w12sel & 15, p->wbglog, start_x, width);
    draw_window(p, win[1], p->w12sel >> 4, p->wbglog >> 2, start_x, width);
    draw_window(p, win[2], p->w34sel & 15, p->wbglog >> 4, start_x, width);
    draw_window(p, win[3], p->w34sel >> 4, p->wbglog >> 6, start_x, width);
    draw_window(p, win[4], p->wobjsel & 15, p->wobjlog, start_x, width);
    draw_window(p, win[5], p->wobjsel >> 4, p->wobjlog >> 2, start_x, width);

    int set = mode == 1 ? 1 : 0;
    uint8_t pb[4][2];
    memcpy(pb, prio_bg[set], sizeof pb);
    // 12 puts high-priority BG3 pixels in front of even priority 3 sprites, which score 11 in this
    // mode.
    if (mode == 1 && (p->bgmode & 8)) pb[2][1] = 12;
    const uint8_t *po = prio_obj[set];

    uint8_t lut[32];
    int bright = (p->inidisp & 15) + 1;
    // Widens 5 bits to 8 by repeating the top bits, then scales by brightness: 31 becomes 255 at
    // level 15 and 127 at level 7.
    for (int c = 0; c < 32; c++) lut[c] = uint8_t(((c << 3 | c >> 2) * bright) >> 4);

    const bool use_sub = p->cgwsel & 2;
    const bool subtract = p->cgadsub & 0x80, half = p->cgadsub & 0x40;
    const unsigned clip_mode = p->cgwsel >> 6, prevent_mode = (p->cgwsel >> 4) & 3;
    const uint16_t fixed = uint16_t(p->coldata[0] & 31) | uint16_t((p->coldata[1] & 31) << 5) |
                           uint16_t((p->coldata[2] & 31) << 10);

    for (int i = 0; i < width; i++) {
        pick m = screen_pixel(i, layers, p->tm, p->tmw, pb, po);
        uint16_t col = p->cgram[m.layer == LAYER_NONE ? 0 : m.ci];
        bool cw = win[5][i];
        bool black = by_window(clip_mode, cw);
        // Only the colour is blackened. The layer is kept, so math may still add the other colour
        // to the black.
        if (black) col = 0;
        bool math = (p->cgadsub >> m.layer) & 1;
        if (by_window(prevent_mode, cw)) math = false;
        if (m.layer == LAYER_OBJ && !objmath[i]) math = false;  // palettes 0-3 take no math
        int r = col & 31, g = (col >> 5) & 31, b = (col >> 10) & 31;
        if (math) {
            uint16_t add = fixed;
            bool may_halve = true;
            if (use_sub) {
                pick s = screen_pixel(i, layers, p->ts, p->tsw, pb, po);
                if (s.layer != LAYER_NONE) add = p->cgram[s.ci];
                else may_halve = false;  // the sub screen's backdrop is the fixed colour, never halved
            }
            int ar = add & 31, ag = (add >> 5) & 31, ab = (add >> 10) & 31;
            if (subtract) {
                r -= ar; g -= ag; b -= ab;
            } else {
                r += ar; g += ag; b += ab;
            }
            // Halving comes before the clamp so a sum keeps its extra bit: 20 + 30 gives 25, where
            // clamping first would give 15.
            if (half && may_halve && !black) {
                r >>= 1; g >>= 1; b >>= 1;
            }
            r = r < 0 ? 0 : (r > 31 ? 31 : r);
            g = g < 0 ? 0 : (g > 31 ? 31 : g);
            b = b < 0 ? 0 : (b > 31 ? 31 : b);
        }
        out[i] = 0xFF000000u | uint32_t(lut[r]) << 16 | uint32_t(lut[g]) << 8 | lut[b];
    }
}
