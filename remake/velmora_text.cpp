// Text screens (the VS. ranking, name entry and the like): the arcade name table copied
// cell by cell into the remake's status-bar layer in the remake's font, each arcade text
// colour given a tinted copy of the font's shades, and everything else redrawn as icons:
// 8 x 8 characters made from the arcade graphics with a light edge, a shadow edge and a
// dark outline. The icons are rebuilt only when a hash of what they are made of changes.
#include "remake/velmora_text.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_hud.h"
#include "remake/velmora_sprites.h"
#include "remake/velmora_title.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_cells.h"
#include "core/cart.h"
#include "core/mapper.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cstring>

namespace gr = game_ram;

// Rebuilt by draw_text_screen for each picture: it starts as a copy of the sandbox screen's
// picture state, then takes the tinted palettes, the text layer, the icon characters and finally
// the sprites. Working on a copy leaves the sandbox's cached intermission untouched. Text cells
// are settled first, then the leftover sprites are picked out, because the icon hash and the icon
// rebuild both depend on that choice.
snesppu_state text_ppu;

namespace {

// One above the largest 0x00RRGGBB value, so a transparent pixel cannot be confused with black.
constexpr uint32_t CLEAR = 0x1000000u;
// 30 rows x 32 columns: one icon for each cell of the screen, so the placement arrays cannot
// overflow.
constexpr int MAX_ICONS = 960;

// Result of the last rebuild_icons, reused while the hash stays the same. row, col and tile_of are
// indexed by placement; pixels and tile_pal are indexed by unique tile, which tile_of refers to.
struct icon_set {
    uint64_t hash;
    int32_t placements;
    int32_t tiles;
    int16_t row[MAX_ICONS], col[MAX_ICONS];
    uint16_t tile_of[MAX_ICONS];
    uint8_t pixels[MAX_ICONS][64];
    uint8_t tile_pal[MAX_ICONS];
    icon_palettes pals;
};
icon_set icons;
// Meaningful only where icon_ink is nonzero; rebuild_icons clears the ink but leaves old colours
// here.
uint32_t icon_rgb[240][256];
uint8_t icon_ink[240][256];
uint8_t icon_mark[30][32];
uint32_t icon_tiles[MAX_ICONS][64];
uint16_t icon_slots[MAX_ICONS];

uint8_t ink_of[256], ink_known[256];
uint32_t rgb_table[512];
bool rgb_built;

// Arcade colour (0-63) of each text cell; 0xFF marks a cell without shown text and lies outside
// the colour range.
uint8_t text_colour[30][32];
uint8_t oam_copy[256];
bool icon_sprite[64];

// Keeps the top five bits of each channel and puts red lowest: 0xFF8000 becomes 31 | 16 << 5 =
// 0x021F.
inline uint16_t bgr555(uint32_t rgb) {
    return (uint16_t)(((rgb >> 19) & 31) | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31) << 10);
}

// An attribute byte covers 4 x 4 cells, two bits for each 2 x 2 block. Row 2, column 5 reads byte
// 0x3C1 and shifts by 4, the lower left block.
inline int cell_pal(const uint8_t* nt, int row, int col) {
    uint8_t a = nt[0x3C0 + (row >> 2) * 8 + (col >> 2)];
    return (a >> (((row & 2) << 1) | (col & 2))) & 3;
}

// Weighted 3:6:1 and not divided back, so it serves only to compare colours with each other.
inline int lum(uint32_t c) { return (int)(3 * ((c >> 16) & 255) + 6 * ((c >> 8) & 255) + (c & 255)); }

void chr_row(unsigned table, uint8_t tile, int row, uint8_t out[8]) {
    unsigned a = table + tile * 16u + (unsigned)(row & 7);
    const uint8_t* bank = mapper_chr_bank_ptr(ppu.line0_chr_bank[(a >> 10) & 7]);
    uint8_t p0 = bank[a & 0x3FF], p1 = bank[(a + 8) & 0x3FF];
    for (int x = 0; x < 8; x++) out[x] = (uint8_t)(((p0 >> (7 - x)) & 1) | (((p1 >> (7 - x)) & 1) << 1));
}

// Covers what the icons are drawn from: name table with attributes, palettes, character banks,
// pattern table selection and the sprites flagged in icon_sprite. Those flags must be set for the
// current picture before the call. The sprite's number is hashed too, since it decides which
// sprite lies on top.
uint64_t screen_hash(const uint8_t* nt) {
    uint64_t h = fnv_basis;
    for (int i = 0; i < 1024; i++) h = fnv1a_step(h, nt[i]);
    for (int i = 0; i < 32; i++) h = fnv1a_step(h, ppu.palette[i]);
    for (int i = 0; i < 8; i++) {
        h = fnv1a_step(h, (uint8_t)ppu.line0_chr_bank[i]);
        h = fnv1a_step(h, (uint8_t)(ppu.line0_chr_bank[i] >> 8));
    }
    h = fnv1a_step(h, ppu.line0_ctrl & (PPUCTRL_SPRITE_1000 | PPUCTRL_BG_1000));
    for (int i = 0; i < 64; i++) {
        if (!icon_sprite[i]) continue;
        for (int k = 0; k < 4; k++) h = fnv1a_step(h, (uint8_t)(i >> (8 * k)));
        for (int k = 0; k < 4; k++) h = fnv1a_step(h, ppu.oam[i * 4 + k]);
    }
    return h;
}

// Paints background cells and then leftover sprites into one ink and colour image, shades the
// marked cells into tiles, merges equal tiles and fits palettes to them. Shading waits until the
// image is complete because it looks at neighbouring pixels across cell borders.
void rebuild_icons(const uint8_t* nt, int n) {
    icons.placements = icons.tiles = 0;
    memset(&icons.pals, 0, sizeof icons.pals);
    memset(icon_ink, 0, sizeof icon_ink);
    memset(icon_mark, 0, sizeof icon_mark);
    const uint32_t* rgb = nes_rgb();
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            uint8_t T = nt[row * 32 + col];
            if (T == 0x24 || text_tile(T) || !nt_shown(n, row, col)) continue;
            int pal = cell_pal(nt, row, col);
            for (int y = 0; y < 8; y++) {
                uint8_t px[8];
                nes_bg_row(T, y, px);
                for (int x = 0; x < 8; x++) {
                    icon_ink[row * 8 + y][col * 8 + x] = px[x];
                    icon_rgb[row * 8 + y][col * 8 + x] = rgb[ppu.palette[(pal * 4 + px[x]) & 31] & 63];
                    if (px[x]) icon_mark[row][col] = 1;
                }
            }
        }
    unsigned table = (ppu.line0_ctrl & PPUCTRL_SPRITE_1000) ? 0x1000 : 0;
    // Runs downwards so that lower numbered sprites are painted last and end up on top, as on the
    // NES.
    for (int i = 63; i >= 0; i--) {
        if (!icon_sprite[i]) continue;
        const uint8_t* o = ppu.oam + i * 4;
        for (int r = 0; r < 8; r++) {
            uint8_t px[8];
            chr_row(table, o[1], (o[2] & SPRITE_FLIP_Y) ? 7 - r : r, px);
            for (int x = 0; x < 8; x++) {
                int v = px[(o[2] & SPRITE_FLIP_X) ? 7 - x : x];
                // The NES shows a sprite one line below its stored Y.
                int sx = o[3] + x, sy = o[0] + 1 + r;
                if (sx >= 256 || sy >= 240 || !v) continue;
                icon_ink[sy][sx] = (uint8_t)v;
                icon_rgb[sy][sx] = rgb[ppu.palette[0x10 + (o[2] & SPRITE_PALETTE) * 4 + v] & 63];
                // A sprite need not sit on the cell grid, so it can mark up to four cells.
                icon_mark[sy >> 3][sx >> 3] = 1;
            }
        }
    }
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            // Only marked cells become icons, so an outline pixel that would fall into an unmarked
            // neighbour is not drawn.
            if (!icon_mark[row][col] || icons.placements >= MAX_ICONS) continue;
            uint32_t t[64];
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) t[y * 8 + x] = icon_shade(&icon_ink[0][0], &icon_rgb[0][0], col * 8 + x, row * 8 + y);
            // Equal tiles share one entry; if none matches, k equals icons.tiles and the new tile
            // is appended there.
            int k = 0;
            while (k < icons.tiles && memcmp(icon_tiles[k], t, sizeof t)) k++;
            if (k == icons.tiles) memcpy(icon_tiles[icons.tiles++], t, sizeof t);
            icons.row[icons.placements] = (int16_t)row;
            icons.col[icons.placements] = (int16_t)col;
            icons.tile_of[icons.placements++] = (uint16_t)k;
        }
    icon_fit(icon_tiles, icons.tiles, &icons.pals, icons.tile_pal, icons.pixels);
}

} // namespace

const uint32_t* nes_rgb() {
    // cart.vs_ppu is read at the first call only, so the cartridge has to be loaded by then.
    if (!rgb_built) {
        nes_palette_build_rgb(rgb_table, cart.vs_ppu);
        rgb_built = true;
    }
    return rgb_table;
}

// The xor comes before the multiplication, which is what makes this FNV-1a; the product wraps at
// 64 bits as intended.
uint64_t fnv1a_step(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001B3ull; }

// The most frequent nonzero colour index of the tile. A tie goes to the lower index, and a tile
// with no ink gives 1. The answer is kept per tile number after the first call.
uint8_t tile_ink(uint8_t tile) {
    if (!ink_known[tile]) {
        int count[4] = {};
        for (int y = 0; y < 8; y++) {
            uint8_t px[8];
            nes_bg_row(tile, y, px);
            for (int x = 0; x < 8; x++) count[px[x]]++;
        }
        int best = 1;
        for (int i = 2; i <= 3; i++)
            if (count[i] > count[best]) best = i;
        ink_of[tile] = (uint8_t)best;
        ink_known[tile] = 1;
    }
    return ink_of[tile];
}

// A cell counts as shown when at least one of its palette's three colours differs from the
// backdrop. Text that the arcade hides by setting its palette to the backdrop colour is thereby
// skipped.
int nt_shown(int n, int row, int col) {
    const uint8_t* nt = ppu.nt_ram + (ppu.nt_map[n & 3] & 0xC00);
    int pal = cell_pal(nt, row, col);
    uint8_t bg = ppu.palette[0] & 63;
    for (int i = 1; i <= 3; i++)
        if ((ppu.palette[(pal * 4 + i) & 31] & 63) != bg) return 1;
    return 0;
}

// Scales the arcade colour by each shade's brightness relative to the brightest shade, which
// receives the colour itself. With white as the brightest (310), a shade of 155 turns a channel of
// 200 into 200 - 200 * 155 / 310 = 100. Starting mx at 1 avoids dividing by zero for an all black
// font.
void text_tint(const uint16_t font[3], uint32_t rgb, uint16_t out[3]) {
    int l[3], mx = 1;
    for (int i = 0; i < 3; i++) {
        int r = font[i] & 31, g = (font[i] >> 5) & 31, b = (font[i] >> 10) & 31;
        l[i] = b + 3 * r + 6 * g;
        if (l[i] > mx) mx = l[i];
    }
    for (int i = 0; i < 3; i++) {
        uint32_t c = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            int v = (int)((rgb >> sh) & 255);
            v -= v * (mx - l[i]) / mx;
            c |= (uint32_t)v << sh;
        }
        out[i] = bgr555(c);
    }
}

uint32_t icon_shade(const uint8_t* ink, const uint32_t* rgb, int x, int y) {
    // Positions off the screen count as transparent, so icons touching the border get an edge
    // there too.
    auto opaque = [&](int xx, int yy) { return xx >= 0 && xx < 256 && yy >= 0 && yy < 240 && ink[yy * 256 + xx] != 0; };
    auto each = [](uint32_t c, auto f) {
        uint32_t o = 0;
        for (int sh = 0; sh <= 16; sh += 8) o |= (uint32_t)f((int)((c >> sh) & 255)) << sh;
        return o;
    };
    if (opaque(x, y)) {
        uint32_t c = rgb[y * 256 + x];
        // Ink below and to the right but not both above and left means an upper left edge, which
        // is lightened; the reverse is darkened. Thin strokes and interiors match neither case and
        // keep their colour. A channel of 100 becomes 162 when lit and 60 in shadow.
        bool br = opaque(x, y + 1) && opaque(x + 1, y);
        bool al = opaque(x, y - 1) && opaque(x - 1, y);
        if (br && !al) return each(c, [](int v) { return v + 2 * (255 - v) / 5; });
        if (!br && al) return each(c, [](int v) { return v - 2 * v / 5; });
        return c;
    }
    // A transparent pixel touching ink, diagonals included, takes the darkest neighbouring colour
    // at about 30 percent: 100 becomes 30. With no ink around it stays clear.
    int best = -1;
    uint32_t bc = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            if (!opaque(x + dx, y + dy)) continue;
            uint32_t c = rgb[(y + dy) * 256 + x + dx];
            if (best < 0 || lum(c) < best) { best = lum(c); bc = c; }
        }
    if (best < 0) return CLEAR;
    return each(bc, [](int v) { return v - 7 * v / 10; });
}

// Greedy, in tile order: a tile joins the first palette that can hold its missing colours,
// otherwise opens a new one, otherwise takes the one lacking fewest. Palettes only grow, so the
// indices already written for earlier tiles stay valid.
void icon_fit(const uint32_t (*tiles)[64], int n, icon_palettes* pals, uint8_t* tile_pal, uint8_t (*indices)[64]) {
    memset(pals, 0, sizeof *pals);
    for (int t = 0; t < n; t++) {
        uint32_t cols[64];
        int nc = 0;
        for (int i = 0; i < 64; i++) {
            uint32_t c = tiles[t][i];
            if (c >= CLEAR) continue;
            bool seen = false;
            for (int k = 0; k < nc && !seen; k++) seen = cols[k] == c;
            if (!seen) cols[nc++] = c;
        }
        auto lacking = [&](int p) {
            int miss = 0;
            for (int k = 0; k < nc; k++) {
                bool has = false;
                for (int j = 0; j < pals->size[p] && !has; j++) has = pals->colours[p][j] == cols[k];
                if (!has) miss++;
            }
            return miss;
        };
        int chosen = -1;
        for (int p = 0; p < pals->count && chosen < 0; p++)
            if (pals->size[p] + lacking(p) <= 15) chosen = p;
        if (chosen < 0) {
            if (pals->count < 6) {
                chosen = pals->count++;
            } else {
                int least = 1 << 30;
                for (int p = 0; p < pals->count; p++) {
                    int m = lacking(p);
                    if (m < least) { least = m; chosen = p; }
                }
            }
        }
        // Stops at 15 colours; those left over are matched to the nearest entry below.
        for (int k = 0; k < nc && pals->size[chosen] < 15; k++) {
            bool has = false;
            for (int j = 0; j < pals->size[chosen] && !has; j++) has = pals->colours[chosen][j] == cols[k];
            if (!has) pals->colours[chosen][pals->size[chosen]++] = cols[k];
        }
        tile_pal[t] = (uint8_t)chosen;
        for (int i = 0; i < 64; i++) {
            uint32_t c = tiles[t][i];
            // A palette can still be empty here only if the tile has no colours at all.
            if (c >= CLEAR || pals->size[chosen] == 0) { indices[t][i] = 0; continue; }
            int64_t bd = -1;
            int bi = 0;
            for (int j = 0; j < pals->size[chosen]; j++) {
                uint32_t q = pals->colours[chosen][j];
                int64_t dd = 0;
                for (int sh = 0; sh <= 16; sh += 8) {
                    int64_t e = (int64_t)((c >> sh) & 255) - (int64_t)((q >> sh) & 255);
                    dd += e * e;
                }
                if (bd < 0 || dd < bd) { bd = dd; bi = j; }
            }
            // Index 0 is transparent, so palette entries are numbered from 1.
            indices[t][i] = (uint8_t)(bi + 1);
        }
    }
}

int draw_text_screen(uint32_t* out, int pitch, int x0, int y0, int width, int height) {
    build_intermission();
    if (!title_inter.ready) return 0;
    memcpy(&text_ppu, &sb_screen->snesppu, sizeof text_ppu);
    // Full brightness without forced blanking; the next line turns colour math off.
    text_ppu.inidisp = 15;
    text_ppu.cgadsub = 0;
    // The backdrop takes the colour of the top left pixel of the map entry at 0x0021. This must be
    // read before the loop below overwrites the maps.
    uint16_t w21 = vram_get(&text_ppu, 0x0021);
    text_ppu.cgram[0] = text_ppu.cgram[(((w21 >> 10) & 7) * 16 + bg1_px(&text_ppu, w21, 0, 0)) & 255];
    for (int b = 0; b < 2; b++) {
        uint16_t base = (uint16_t)((text_ppu.bgsc[b] & 0xFC) << 8);
        for (int i = 0; i < 0x800; i++) vram_put(&text_ppu, (uint16_t)(base + i), 0x0024);
    }
    int n = (ppu.line_v[120] & VRAM_NAMETABLE) >> VRAM_NAMETABLE_SHIFT;
    const uint8_t* nt = ppu.nt_ram + (ppu.nt_map[n] & 0xC00);
    const uint32_t* rgb = nes_rgb();
    int8_t pal_of[64];
    memset(pal_of, -1, sizeof pal_of);
    // Tints go to the four-colour palettes 4-7, CGRAM 16-31. Icon palettes count down from
    // sixteen-colour palette 7 to 2, CGRAM 32-127, so the two never overlap.
    int next = 4;
    uint16_t font[3] = {text_ppu.cgram[1], text_ppu.cgram[2], text_ppu.cgram[3]};
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            text_colour[row][col] = 0xFF;
            uint8_t T = nt[row * 32 + col];
            if (!text_tile(T) || !nt_shown(n, row, col)) continue;
            uint8_t c = ppu.palette[(cell_pal(nt, row, col) * 4 + tile_ink(T)) & 31] & 63;
            text_colour[row][col] = c;
            uint32_t v = rgb[c];
            // Colours with all three channels above 0x9F are near white and keep the font's own
            // shades, saving a palette. Once four tints are taken, further colours also fall back
            // to the font.
            bool tintable = ((v >> 16) & 255) <= 0x9F || ((v >> 8) & 255) <= 0x9F || (v & 255) <= 0x9F;
            if (pal_of[c] < 0 && next <= 7 && tintable) {
                uint16_t t[3];
                text_tint(font, v, t);
                for (int i = 0; i < 3; i++) text_ppu.cgram[4 * next + 1 + i] = t[i];
                pal_of[c] = (int8_t)next++;
            }
        }
    for (int row = 0; row < 32; row++)
        for (int col = 0; col < 64; col++) {
            uint16_t w = 0x2028;
            if (row < 30 && col < 32 && text_colour[row][col] != 0xFF) {
                uint8_t T = nt[row * 32 + col];
                if (T < 0x24) w = (uint16_t)(0x2000 | T);
                else if (T == 0x28) w = 0x2024;
                else if (T == 0x29) w = 0x2025;
                else if (T == 0x2B) w = 0x2026;
                else if (T == 0x2E) w = 0x2427;
                else if (T == 0xAF) w = 0x2029;
                else w = 0x2028;
                int p = pal_of[text_colour[row][col]];
                // The palette number goes into bits 10-12, which are zero in these words: 0x200A
                // with palette 5 becomes 0x340A. Tile 0x2E is left out because its word already
                // carries palette 1.
                if (T != 0x2E && p >= 0) w = (uint16_t)(w | p << 10);
            }
            vram_put(&text_ppu, map_pos(0x5800, row, col), w);
        }

    memcpy(oam_copy, ppu.oam, sizeof oam_copy);
    screen_owners();
    for (int i = 0; i < 64; i++) {
        icon_sprite[i] = false;
        // Y above 0xEE is below the visible picture.
        if (sprite_owner[i] != OWN_OTHER || oam_copy[i * 4] > 0xEE) continue;
        snesppu_sprite s = {};
        int pal;
        if (misc_sprite(&s, oam_copy[i * 4 + 1], oam_copy[i * 4 + 2], &pal) != -1) continue;
        icon_sprite[i] = true;
        // Moved off screen in the copy only, so build_sprites does not show it a second time; the
        // hash and the rebuild read the real OAM.
        oam_copy[i * 4] = 0xF8;
    }
    uint64_t h = screen_hash(nt);
    if (h != icons.hash) {
        icons.hash = h;
        rebuild_icons(nt, n);
    }
    if (icons.placements > 0) {
        // Slots are looked up and filled again for each picture because text_ppu was just
        // overwritten. If fewer are free than needed, the placements of the remaining tiles are
        // skipped.
        int got = free_tiles(&text_ppu, icons.tiles, icon_slots);
        for (int k = 0; k < icons.pals.count; k++)
            for (int j = 0; j < icons.pals.size[k]; j++) text_ppu.cgram[(7 - k) * 16 + 1 + j] = bgr555(icons.pals.colours[k][j]);
        for (int t = 0; t < got; t++) put_tile4(&text_ppu, icon_slots[t], icons.pixels[t]);
        uint16_t map = (uint16_t)((text_ppu.bgsc[0] & 0xFC) << 8);
        for (int i = 0; i < icons.placements; i++) {
            int t = icons.tile_of[i];
            if (t >= got) continue;
            int col = icons.col[i];
            uint16_t w = (uint16_t)((icon_slots[t] & 0x3FF) | (7 - icons.tile_pal[t]) << 10);
            vram_put(&text_ppu, (uint16_t)(map + (icons.row[i] + (col & 32)) * 32 + (col & 31)), w);
        }
    }
    for (int b = 0; b < 4; b++) text_ppu.hofs[b] = text_ppu.vofs[b] = 0;
    build_sprites(&text_ppu, ram, 0, 1, oam_copy, 0, nullptr, 0);
    // Rows are relative to y0: with y0 = -8 the first row written is 8. Columns outside 0-255 are
    // painted black.
    for (int L = y0 < 0 ? 0 : y0; L < 240 && L < y0 + height; L++) {
        uint32_t* row = out + (size_t)(L - y0) * pitch;
        snesppu_line(&text_ppu, (unsigned)L, x0, width, row);
        for (int i = 0; i < width; i++)
            if (x0 + i < 0 || x0 + i > 255) row[i] = 0xFF000000u;
    }
    return 1;
}
