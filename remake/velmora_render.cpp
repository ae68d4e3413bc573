// The remake frame: once per presented picture the arcade frame is looked at (RAM,
// per-line capture, name tables, OAM) and drawn with the remake's graphics by the 16-bit
// line renderer from a copy of one of the remake sandboxes: the level from sb, kept in
// step column by column, the other screens from sb_screen. Every pixel of a level picture
// that the arcade's name tables do not vouch for is blacked out.
#include "remake/velmora_frame.h"
#include "remake/velmora_band.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_hud.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_special.h"
#include "remake/velmora_sprites.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_text.h"
#include "remake/velmora_title.h"
#include "remake/velmora_track.h"
#include "core/cart.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gr = game_ram;
namespace grom = game_rom;
namespace rw = remake_ram;

// Draws one picture into the caller's 32-bit pixel buffer. velmora_render chooses between a black
// fill, an intermission, a text screen and a level, and draw_level wraps level_picture with the
// step count that picture_allowance reads. level_picture first brings the maps in sb up to date,
// then copies its PPU state to render_level_ppu and draws up to three side-by-side segments from
// that copy, replaying HDMA line by line for each. Changes made to the copy, such as text and
// sprites, last for one picture, while those made to sb persist.
uint8_t velmora_enabled = 1;

snesppu_state render_level_ppu;
// About 3.5 ms of 65816 interpretation on a desktop machine.
int64_t render_build_budget = 500000;

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
// Indexed by HDMA transfer mode: the bytes sent per line, and for each byte the offset added to
// the target register. Mode 3 sends four bytes to offsets 0, 0, 1, 1.
const uint8_t dma_units[8] = {1, 2, 2, 4, 4, 4, 2, 4};
const uint8_t dma_pattern[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                                   {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};

constexpr size_t REGS_FROM = offsetof(snesppu_state, inidisp);
// The registers are saved and restored as one byte range, so each register that HDMA can change
// has to lie between inidisp and coldata in snesppu_state, or its value would carry over into the
// next segment.
constexpr size_t REGS_TO = offsetof(snesppu_state, coldata) + sizeof(snesppu_state::coldata);

uint16_t saved_cgram[256];
uint8_t saved_regs[REGS_TO - REGS_FROM];

struct sprite_list {
    snesppu_sprite s[192];
    int32_t count;
};
sprite_list lists[3];
uint8_t band_oam[256];

inline uint16_t rd16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
inline void wr16(uint8_t* b, uint16_t v) { b[0] = (uint8_t)v; b[1] = (uint8_t)(v >> 8); }

void take_list(sprite_list* l, const snesppu_state* p) {
    l->count = p->sprite_count < 0 ? 0 : (p->sprite_count > 192 ? 192 : p->sprite_count);
    memcpy(l->s, p->sprites, sizeof(snesppu_sprite) * (size_t)l->count);
}

// Acts once, more than 96 frames after the reset, and drops records written before the reset for
// frames later than the resync frame. With reset_seq 50 and resync_frame 1000, a record with seq
// 40 and frame 1200 goes, while one with frame 900 stays.
void purge_abandoned() {
    rollback_mark& m = track_left_behind;
    if (!(m.pending && m.stamped && m.reset_frame + 96 < ppu.frame)) return;
    m.pending = 0;
    for (visit_rec& v : track_visits)
        if (v.valid && v.seq < m.reset_seq && v.frame > m.resync_frame) v.valid = 0;
    for (loop_rec& l : track_loops_seen)
        if (l.frame != 0 && l.seq < m.reset_seq && l.frame > m.resync_frame) l.frame = 0;
}

void fill_black(uint32_t* out, int pitch, int y0, int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int k = 0; k < height; k++) {
        int line = y0 + k;
        if (line > 239) break;
        if (line < 0) continue;
        for (int x = 0; x < width; x++) out[(size_t)k * pitch + x] = BLACK;
    }
}

// Column slot s, metatile row r: the map word of the top-left tile in sb's BG1 map.
inline uint16_t slot_word(int s, int r) {
    // Slots 16 to 31 lie in the second 32 x 32 map, 0x400 words on. A metatile row is two map
    // lines, and row -2 is the top of the map: slot 17, row 0 gives 0x402 + 128 = 0x482.
    int base = s < 16 ? 2 * s : 0x400 + 2 * (s - 16);
    return (uint16_t)(base + 64 * (r + 2));
}

// Picks the remake metatile for a cell, 0 for blank. If the arcade's metatile map still agrees
// with the tracked column, or the name table still shows the tracked metatile, the tracked remake
// value stands. Otherwise the cell was changed in play and the RAM value is translated, by a
// mapping already seen if there is one, else by the static table.
int level_metatile(int s, int r) {
    if (!track_area.vs_ok[s]) return 0;
    uint8_t k = track_area.vs_cols[s][r];
    if (bridge_gone(s, r, k)) return 0;
    // Metatiles below the threshold of their group (the top two bits) are compared as 0, because
    // the RAM map holds 0 for them.
    int kk = k < vs_prg((uint16_t)(grom::metatile_thresholds + (k >> 6))) ? 0 : k;
    uint8_t v = ram[gr::metatile_map + (s < 16 ? 0 : 0xD0) + 16 * r + (s & 15)];
    if (v != kk && !nt_shows(s, r, k)) {
        if (v == 0) return 0;
        return track_mt_seen_ok[v] ? track_mt_seen[v] : tables_mt_static[v];
    }
    return track_area.cols[s][r];
}

// 2-bit character $29 of BG3 as colour indices.
void bg3_coin(const snesppu_state* p, uint8_t out[64]) {
    unsigned a = ((unsigned)p->bg34nba * 0x2000u + 0x290u) & 0xFFF0u;
    for (int y = 0; y < 8; y++) {
        uint8_t p0 = p->vram[(a + 2 * y) & 0xFFFF], p1 = p->vram[(a + 2 * y + 1) & 0xFFFF];
        for (int x = 0; x < 8; x++) out[y * 8 + x] = (uint8_t)(((p0 >> (7 - x)) & 1) | ((p1 >> (7 - x)) & 1) << 1);
    }
}

// True if the tile has a pixel whose colour differs from the backdrop, so text hidden by its
// palette is not drawn. The attribute byte has two bits per 2 x 2 tiles: row 6, column 3 reads
// byte 0x3C8 with a shift of 6.
bool cell_visible(const uint8_t* nt, int row, int col, uint8_t tile) {
    uint8_t a = nt[0x3C0 + (row >> 2) * 8 + (col >> 2)];
    int pal = (a >> (((row & 2) << 1) | (col & 2))) & 3;
    bool used[4] = {};
    for (int y = 0; y < 8; y++) {
        uint8_t px[8];
        nes_bg_row(tile, y, px);
        for (int x = 0; x < 8; x++) used[px[x]] = true;
    }
    for (int i = 1; i <= 3; i++)
        if (used[i] && (ppu.palette[(pal * 4 + i) & 31] & 63) != (ppu.palette[0] & 63)) return true;
    return false;
}

void arcade_text(int title) {
    int t0 = ppu_line_scroll_x(120) >> 3;
    uint16_t map = (uint16_t)((render_level_ppu.bgsc[0] & 0xFC) << 8);
    int coin = -1;
    bool coin_searched = false;
    for (int dt = 0; dt <= 32; dt++) {
        // 33 columns are visited because a fine scroll shows parts of two edge columns; the AND
        // wraps from the second name table to the first.
        int t = (t0 + dt) & 63;
        int n = (t >> 5) & 1, c = t & 31;
        const uint8_t* nt = ppu.nt_ram + (ppu.nt_map[n] & 0xC00);
        for (int row = 4; row <= 29; row++) {
            uint8_t T = nt[row * 32 + c];
            if (!text_tile(T) || T == 0x2E || !cell_visible(nt, row, c, T)) continue;
            uint16_t A = (row == 15 && title) ? 0x400 : 0x800;
            uint16_t w;
            if (T == 0xCF) {
                w = (uint16_t)(0x022F | A);
            } else if (T == 0xAF) {
                if (coin < 0 && !coin_searched) {
                    uint16_t slot;
                    if (free_tiles(&render_level_ppu, 1, &slot) == 1) {
                        uint8_t px[64];
                        // The BG3 character has two bits per pixel, so it is unpacked and stored
                        // again in a free BG1 slot, which later cells share.
                        bg3_coin(&render_level_ppu, px);
                        put_tile4(&render_level_ppu, slot, px);
                        coin = slot;
                        coin_searched = true;
                    }
                }
                if (coin < 0) continue;
                w = (uint16_t)(coin | A);
            } else {
                w = (uint16_t)(T | A);
            }
            vram_put(&render_level_ppu, (uint16_t)(map + n * 0x400 + row * 32 + c), w);
        }
    }
}

} // namespace

// -1 while no level is being drawn, otherwise the value of snes_steps_run when the picture began.
int64_t render_picture_steps_at = -1;

namespace {

// Returns 0 before any pixel is written, so the caller's buffer is then unchanged, and 1 once the
// picture is drawn. lo and hi bound the x range, hi excluded, whose pixels are kept.
int level_picture(uint32_t* out, int pitch, int x0, int y0, int width, int height, int32_t lo, int32_t hi) {
    if (!velmora_loaded() || !out || width <= 0 || height <= 0) return 0;
    if (width > SNESPPU_MAX_WIDTH) width = SNESPPU_MAX_WIDTH;
    if (track_area.dirty) {
        resync();
        if (!track_area.ready) return 0;
    } else if (!track_area.ready) {
        if (track_area.start_pending) return 0;
        resync();
        if (!track_area.ready) return 0;
    }
    if (!sb) return 0;
    // A differing area id is accepted only if no start is pending, the sub id still matches and
    // same_data() agrees.
    if (!gr::area_id_matches(track_area.id, ram) &&
        (track_area.start_pending || ram[gr::area_sub_id] != track_area.id[4] || !same_data()))
        return 0;
    if (track_ws_stale && track_area.applied.valid) {
        int count = 0;
        for (const loop_rec& l : track_loops_seen)
            if (l.frame != 0 && l.key == track_area.applied.frame && l.epoch == track_area.applied.epoch &&
                l.frame <= ppu.frame)
                count++;
        widescreen_level_window_loop(&lo, &hi, count != 0);
    }
    // These three write to sb, so they have to come before the copy into render_level_ppu to
    // appear in this picture.
    keep_vs_column(track_last_world);
    animate_tiles_in(sb, ram[gr::frame_tick]);
    write_hud_to(sb);

    int32_t vl = gr::view_left_of(ram);
    int kind = track_area.id[3] & 3;
    track_area.half_scroll = (uint16_t)(vl >> 1);
    track_area.alt_scroll = (uint16_t)(kind == 1 ? vl >> 2 : vl);
    int S1 = sb->wram[rw::bg2_split], SL = sb->wram[rw::bg2_split_line], SM = sb->wram[rw::bg2_lower_mode];

    for (int s = 0; s < 32; s++)
        for (int r = -2; r <= 13; r++) {
            // Rows -2, -1 and 13 lie outside the 13 level rows and keep this filler word.
            uint16_t words[4] = {0x0024, 0x0024, 0x0024, 0x0024};
            if (r >= 0 && r <= 12) metatile_words(level_metatile(s, r), track_area.water, words);
            put_metatile(sb, s, r, words);
        }

    // With INT32_MIN no position is below L0, so without a previous page the keep test falls back
    // to the lo and hi window.
    int32_t L0 = INT32_MIN;
    uint32_t M = 0;
    if (x0 < 0) previous_page(x0, x0 + width < 0 ? x0 + width : 0, &L0, &M);

    int B = track_area.loop_scroll;
    if (!track_area.loop_flag && loop_just_taken()) {
        bool tall = sb->wram[rw::area_class] == 3;
        // The half-speed scroll is rounded down to a step of 32, or 64 when tall, before the
        // offsets are added: vl = 1000 gives 480 + 64 + 256 = 800.
        int mask = tall ? ~63 : ~31, add = tall ? 128 : 64;
        B = (((vl >> 1) & mask) + add + 256) & 0x7FFF;
    }
    if (S1 == 0) {
        write_bg2_rows(track_area.half_scroll, x0, width, 0, 32, B);
        if (kind == 1) write_bg3_metatiles(x0, width);
        else write_bg3_plain(kind == 0);
    } else {
        // Finds the BG2 map row where the split line falls. Rows above it are laid out for
        // alt_scroll and rows from it on for half_scroll, which has to match the hofs[1] choice in
        // the line loop.
        int split = (sb->snesppu.vofs[1] + 1 + SL) >> 3;
        if (split > 32) split = 32;
        write_bg2_rows(track_area.alt_scroll, x0, width, 0, split, -1);
        write_bg2_rows(track_area.half_scroll, x0, width, split, 32, B);
        write_bg3_plain(0);
    }

    memcpy(&render_level_ppu, &sb->snesppu, sizeof render_level_ppu);
    render_level_ppu.inidisp = 15;

    int32_t flag = 0;
    const uint8_t* shown = widescreen_shown_ram(&flag);
    if (!shown) {
        shown = ram;
        flag = 1;
    }
    uint8_t mode = ram[gr::game_mode];
    int title = mode == 0 || (mode == 1 && ram[gr::mode_step] <= 2);
    arcade_text(title);
    if (title) banner_overlay();

    build_sprites(&render_level_ppu, shown, flag, 0, ppu.oam, 0, nullptr, 0);
    // Each build_sprites call leaves its result in render_level_ppu, so the list is put aside
    // before the next call.
    take_list(&lists[1], &render_level_ppu);
    lists[0].count = lists[2].count = 0;
    for (int side = 0; side < 2; side++) {
        bool want = side == 0 ? x0 < 0 : x0 + width > 256;
        if (!want) continue;
        int32_t ofs = 0;
        if (!widescreen_band_oam(side, band_oam, &ofs)) continue;
        build_sprites(&render_level_ppu, shown, 0, 0, band_oam, ofs, ppu.oam, 0);
        take_list(&lists[side == 0 ? 0 : 2], &render_level_ppu);
        // The second pass, with the last argument 1, gives band sprites that join the centre list
        // until it holds 192.
        build_sprites(&render_level_ppu, shown, 0, 0, band_oam, ofs, ppu.oam, 1);
        for (int i = 0; i < render_level_ppu.sprite_count && lists[1].count < 192; i++)
            lists[1].s[lists[1].count++] = render_level_ppu.sprites[i];
    }

    // Replaying HDMA can alter colours and registers, so each segment starts again from these
    // copies.
    memcpy(saved_cgram, render_level_ppu.cgram, sizeof saved_cgram);
    memcpy(saved_regs, (const uint8_t*)&render_level_ppu + REGS_FROM, sizeof saved_regs);

    // For x0 = -64 and width 384 the segments are -64 to 0, 0 to 256 and 256 to 320; an empty one
    // has end <= start and is skipped.
    struct segment { int start, end; sprite_list* l; } segs[3] = {
        {x0, x0 + width < 0 ? x0 + width : 0, &lists[0]},
        {x0 > 0 ? x0 : 0, x0 + width < 256 ? x0 + width : 256, &lists[1]},
        {x0 > 256 ? x0 : 256, x0 + width, &lists[2]},
    };
    int last_line = y0 + height - 1;
    if (last_line > 239) last_line = 239;
    for (const segment& g : segs) {
        if (g.end <= g.start) continue;
        memcpy(render_level_ppu.cgram, saved_cgram, sizeof saved_cgram);
        memcpy((uint8_t*)&render_level_ppu + REGS_FROM, saved_regs, sizeof saved_regs);
        memcpy(render_level_ppu.sprites, g.l->s, sizeof(snesppu_sprite) * (size_t)g.l->count);
        render_level_ppu.sprite_count = g.l->count;
        hdma_run h;
        // The scroll registers take two writes, and the latches hold the earlier byte. Local
        // copies leave those in sb unchanged.
        uint8_t latch[2] = {sb->scroll_prev, sb->hofs_prev};
        hdma_start(sb, &h);
        hdma_line(sb, &h, &render_level_ppu, latch);
        int w = g.end - g.start;
        for (int L = 0; L <= last_line; L++) {
            if (L <= 222) hdma_line(sb, &h, &render_level_ppu, latch);
            int X = ppu_line_scroll_x(L);
            // Set after hdma_line, so the scroll captured from the arcade replaces whatever HDMA
            // wrote for this line.
            render_level_ppu.hofs[0] = (uint16_t)X;
            render_level_ppu.vofs[0] = 0;
            bool lower = L > SL && SM != 0;
            if (S1 == 0) {
                render_level_ppu.hofs[1] = track_area.half_scroll;
                render_level_ppu.hofs[2] = lower ? track_area.alt_scroll : 0;
            } else {
                render_level_ppu.hofs[1] = lower ? track_area.half_scroll : track_area.alt_scroll;
                render_level_ppu.hofs[2] = 0;
            }
            // Lines above y0 still have to run HDMA, because each line continues from the table
            // position and register values of the one before.
            if (L < y0) continue;
            uint32_t* row = out + (size_t)(L - y0) * pitch + (g.start - x0);
            snesppu_line(&render_level_ppu, (unsigned)L, g.start, w, row);
            // Signed distance from vl to this line's scroll, modulo 512: X = 2 and vl = 510 give
            // 4, so the line starts at 514. A distance beyond 8 either way, as on a line with a
            // fixed scroll, is not used and vl stands.
            int d = (((X - vl) % 512) + 512) % 512;
            if (d > 256) d -= 512;
            int64_t lineleft = (d >= -8 && d <= 8) ? (int64_t)vl + d : vl;
            for (int i = 0; i < w; i++) {
                int x = g.start + i;
                int64_t lx = lineleft + x;
                bool keep;
                // M has one bit per 16-pixel column of the 256 pixels before L0: lx = L0 - 40
                // tests bit 216 >> 4 = 13.
                if (x < 0 && lx < L0) keep = lx >= (int64_t)L0 - 256 && ((M >> ((lx - L0 + 256) >> 4)) & 1);
                else keep = x >= lo && x < hi;
                if (!keep) row[i] = BLACK;
            }
        }
    }
    return 1;
}

} // namespace

int draw_level(uint32_t* out, int pitch, int x0, int y0, int width, int height, int32_t lo, int32_t hi) {
    render_picture_steps_at = snes_steps_run;
    int r = level_picture(out, pitch, x0, y0, width, height, lo, hi);
    render_picture_steps_at = -1;
    return r;
}

// Steps that may still be spent on the current picture, 0 once the budget is used up. A budget of
// zero or less means no limit, and outside draw_level the full budget is returned.
int64_t picture_allowance() {
    if (render_build_budget <= 0) return INT64_MAX;
    int64_t used = render_picture_steps_at >= 0 ? snes_steps_run - render_picture_steps_at : 0;
    return render_build_budget > used ? render_build_budget - used : 0;
}

int text_tile(uint8_t t) { return t <= 0x23 || t == 0x28 || t == 0x29 || t == 0x2B || t == 0x2E || t == 0xAF || t == 0xCF; }

void metatile_words(int m, int water, uint16_t out[4]) {
    uint32_t a = map16_addr(m) + (uint32_t)(m & 63) * 8;
    for (int i = 0; i < 4; i++) {
        uint16_t w = (uint16_t)(vm_rom_byte(a + 2u * i) | vm_rom_byte(a + 2u * i + 1) << 8);
        // Moves only the character number: 0x17F becomes 0x37F, which still fits its ten bits and
        // leaves palette and flip bits alone.
        if (water && (w & 0x3FF) >= 0x100 && (w & 0x3FF) <= 0x17F) w = (uint16_t)(w + 0x200);
        out[i] = w;
    }
}

// The words run down the left column and then down the right one, the order metatile_words
// delivers.
void put_metatile(snes_sandbox* s, int slot, int row, const uint16_t w[4]) {
    uint16_t a = slot_word(slot & 31, row);
    vram_put(&s->snesppu, a, w[0]);
    vram_put(&s->snesppu, (uint16_t)(a + 32), w[1]);
    vram_put(&s->snesppu, (uint16_t)(a + 1), w[2]);
    vram_put(&s->snesppu, (uint16_t)(a + 33), w[3]);
}

// Tells whether the name table shows all four tiles of arcade metatile m at this cell. Row 12 ends
// on the last tile row, 29, and anything lower gives 0.
int nt_shows(int slot, int r, uint8_t m) {
    int g = m >> 6;
    uint16_t table = (uint16_t)(vs_prg((uint16_t)(grom::metatile_gfx_ptrs_lo + g)) | vs_prg((uint16_t)(grom::metatile_gfx_ptrs_hi + g)) << 8);
    const uint8_t* nt = ppu.nt_ram + (ppu.nt_map[(slot >> 4) & 1] & 0xC00);
    int row = 2 * (r + 2), col = 2 * (slot & 15);
    if (row < 0 || row + 1 > 29) return 0;
    static const int dy[4] = {0, 1, 0, 1}, dx[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; k++)
        if (vs_prg((uint16_t)(table + (m & 63) * 4 + k)) != nt[(row + dy[k]) * 32 + col + dx[k]]) return 0;
    return 1;
}

// Loads the first table entry of each enabled channel into a private copy of the registers, so a
// replay can be repeated for each segment without changing the sandbox. A channel whose first line
// count is 0 is switched off.
void hdma_start(snes_sandbox* s, hdma_run* h) {
    memcpy(h->regs, s->dma, sizeof h->regs);
    h->enable = s->hdmaen;
    for (int i = 0; i < 8; i++) {
        h->transfer[i] = 0;
        if (!(h->enable & (1 << i))) continue;
        uint8_t* c = h->regs[i];
        uint16_t A = rd16(c + 2);
        uint32_t B = (uint32_t)c[4] << 16;
        c[10] = sb_read(s, B | A);
        if (c[0] & 0x40) {
            c[5] = sb_read(s, B | (uint16_t)(A + 1));
            c[6] = sb_read(s, B | (uint16_t)(A + 2));
            A = (uint16_t)(A + 3);
        } else {
            A = (uint16_t)(A + 1);
        }
        wr16(c + 8, A);
        if (c[10] == 0) h->enable &= (uint8_t)~(1 << i);
        h->transfer[i] = 1;
    }
}

void hdma_line(snes_sandbox* s, hdma_run* h, snesppu_state* p, uint8_t latch[2]) {
    for (int i = 0; i < 8; i++) {
        if (!(h->enable & (1 << i))) continue;
        uint8_t* c = h->regs[i];
        int mode = c[0] & 7;
        bool indirect = (c[0] & 0x40) != 0;
        uint16_t A = rd16(c + 8);
        uint32_t B = (uint32_t)c[4] << 16;
        if (h->transfer[i]) {
            for (int k = 0; k < dma_units[mode]; k++) {
                uint8_t v;
                if (indirect) {
                    uint16_t ia = rd16(c + 5);
                    v = sb_read(s, (uint32_t)c[7] << 16 | ia);
                    wr16(c + 5, (uint16_t)(ia + 1));
                } else {
                    v = sb_read(s, B | A);
                    A = (uint16_t)(A + 1);
                }
                snes_reg_write(p, &latch[0], &latch[1], (uint16_t)(0x2100 | ((dma_pattern[mode][k] + c[1]) & 0xFF)), v);
            }
        }
        // Bit 7 of the count asks for a transfer on each line, otherwise only the first line of an
        // entry transfers. 0x83 sends on three lines running; 0x03 sends once and waits two lines.
        c[10] = (uint8_t)(c[10] - 1);
        h->transfer[i] = (c[10] >> 7) & 1;
        if ((c[10] & 0x7F) == 0) {
            c[10] = sb_read(s, B | A);
            A = (uint16_t)(A + 1);
            if (indirect) {
                c[5] = sb_read(s, B | A);
                c[6] = sb_read(s, B | (uint16_t)(A + 1));
                A = (uint16_t)(A + 2);
            }
            // A zero count ends the channel for the rest of the picture, and its registers keep
            // their last values.
            if (c[10] == 0) h->enable &= (uint8_t)~(1 << i);
            h->transfer[i] = 1;
        }
        wr16(c + 8, A);
    }
}

// Returns 0 if no remake picture was drawn. The order of the tests matters: the intermission and
// text screens are ruled out before a level is drawn with the window in lo and hi.
int velmora_render(uint32_t* out, int pitch, int x0, int y0, int width, int height) {
    if (!velmora_enabled || !velmora_loaded()) return 0;
    purge_abandoned();
    if (!(ppu.line_mask[120] & PPUMASK_RENDER)) {
        if (out) fill_black(out, pitch, y0, width, height);
        return 1;
    }
    if (!out || width <= 0 || height <= 0) return 0;
    if (width > SNESPPU_MAX_WIDTH) width = SNESPPU_MAX_WIDTH;
    int32_t lo = 0, hi = 256;
    uint8_t mode = ram[gr::game_mode];
    if (mode == 2 && !widescreen_level_window(&lo, &hi) && (nt_has(9) || nt_has(10) || nt_has(11) || nt_has(12)))
        return draw_intermission(out, pitch, x0, y0, width, height);
    if (mode == 1 && ram[gr::mode_step] > 2) return draw_text_screen(out, pitch, x0, y0, width, height);
    if (!widescreen_level_window(&lo, &hi)) return draw_text_screen(out, pitch, x0, y0, width, height);
    return draw_level(out, pitch, x0, y0, width, height, lo, hi);
}
