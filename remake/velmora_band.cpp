// The left band's page before the area's first page. When an area starts on a later page
// the arcade never builds the page before it; the remake's column code builds its 16
// columns in a sandbox of their own, decorated and kept until the page changes.
//
// A rebuild is done whole in the picture that needs it, its 17 remake calls each within
// their own step limit.
#include "remake/velmora_band.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_decor.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_track.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace gr = game_ram;

before_rec band_before = {-1, 0, -1, -1, 0, {}};

namespace {

snes_sandbox* sb_before;
uint8_t before_ram[2048];
uint8_t before_raw[16][13];

bool loop_taken_since(const visit_rec& a) {
    for (const loop_rec& l : track_loops_seen)
        if (l.frame != 0 && l.key == a.frame && l.epoch == a.epoch && l.frame <= ppu.frame) return true;
    return false;
}

// Rebuilds page P for the key (G, applied); band_before.ok tells whether it is complete.
void rebuild(int G, int P) {
    band_before.gen = G;
    band_before.via_loop = track_area.applied.valid;
    band_before.seq = (int32_t)track_area.applied.seq;
    band_before.page = P;
    band_before.ok = 0;
    if (!sb_base) return;
    if (!sb_before) sb_before = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    if (!sb_before) return;
    memcpy(before_ram, ram, sizeof before_ram);
    gr::area_id_write(before_ram, track_area.id);
    memcpy(sb_before, sb_base, sizeof *sb_before);
    int kind = track_area.id[3] & 3;
    uint32_t first_at = remake_data::area_first + (uint32_t)kind;
    uint8_t v = track_area.vm_area;
    if (vm_in_image(first_at)) v = (uint8_t)(v - velmora_byte(first_at));
    area_inputs(sb_before, before_ram, (uint8_t)(((kind << 5) | v) & 0xFF));
    uint8_t* w = sb_before->wram;
    w[gr::entry_mode] = 0;
    w[gr::player_block_b] = (uint8_t)(P & 0xFF);
    if (snes_call(sb_before, remake_code::area_setup, 1, 400000) < 0) return;
    uint8_t header[9];
    area_header(before_ram, header);
    for (int k = 0; k < 9; k++) w[header_vars[k] & 0x1FFF] = header[k];
    if (sb) memcpy(w + remake_ram::converted_list, sb->wram + remake_ram::converted_list, remake_ram::converted_list_size);
    point_at_converted_list(w);
    for (int i = 0; i < 16; i++) {
        int c = 16 * P + i;
        w[gr::parse_page] = (uint8_t)(c >> 4);
        w[gr::parse_column] = (uint8_t)i;
        w[gr::area_col_ofs] = (uint8_t)(c & 31);
        if (snes_call(sb_before, remake_code::column, 1, 200000) < 0) return;
        memcpy(before_raw[i], w + gr::area_col_buf, 13);
    }
    band_before.ok = 1;
    // The window reaches past the page's last column into the next page's first three,
    // as the area record holds them.
    for (int i = 0; i < 16; i++) {
        const uint8_t* win[7];
        for (int o = -3; o <= 3; o++) {
            int j = i + o;
            win[o + 3] = nullptr;
            if (j >= 0 && j <= 15) {
                win[o + 3] = before_raw[j];
            } else if (j >= 16) {
                int col = 16 * (P + 1) + (j - 16);
                int s = col & 31;
                if (track_area.raw_ok[s] && track_area.col_id[s] == col) win[o + 3] = track_area.raw_cols[s];
            }
        }
        decorate(band_before.cols[i], win, kind, 16 * P + i);
    }
}

} // namespace

void previous_page(int x0, int e, int32_t* l0, uint32_t* mask) {
    *l0 = INT32_MIN;
    *mask = 0;
    int32_t L, G;
    int32_t vl = gr::view_left_of(ram);
    if (!track_ws_stale) {
        if (!widescreen_fill_page(track_area.id, &L, &G)) return;
    } else {
        const visit_rec& a = track_area.applied;
        if (!widescreen_fill || !a.valid || a.page == 0 || vl < a.page * 256 || loop_taken_since(a)) return;
        L = a.page * 256;
        G = 0;
    }
    if (x0 >= e || vl + x0 > L + 7 || vl + e + 7 < L - 256) {
        *l0 = L;
        return;
    }
    int P = L / 256 - 1;
    bool cached;
    if (!track_ws_stale && band_before.gen == G) {
        cached = true;
    } else if (track_ws_stale && band_before.via_loop && band_before.seq == (int32_t)track_area.applied.seq &&
               band_before.page == P) {
        cached = true;
    } else {
        cached = false;
    }
    if (!cached) rebuild(G, P);
    if (!band_before.ok) {
        *l0 = track_ws_stale ? INT32_MIN : L;
        return;
    }
    int parser = gr::parse_column_of(ram);
    uint32_t m = 0;
    for (int i = 0; i < 16; i++) {
        int c = 16 * band_before.page + i;
        if (vl + x0 > 16 * (c + 1) + 7 || vl + e < 16 * c - 7) continue;
        int s = c & 31;
        if (track_area.raw_ok[s] && track_area.col_id[s] != c && track_area.col_id[s] < parser) continue;
        for (int r = 0; r < 13; r++) {
            uint16_t words[4];
            metatile_words(band_before.cols[i][r], track_area.water, words);
            put_metatile(sb, s, r, words);
        }
        m |= 1u << i;
    }
    *l0 = L;
    *mask = m;
}
