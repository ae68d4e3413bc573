// The left band's page before the area's first page. When an area starts on a later page
// the arcade never builds the page before it; the remake's column code builds its 16
// columns in a sandbox of their own, decorated and kept until the page changes.
//
// The 17 remake calls of a rebuild can take millions of steps, so a rebuild is spread
// over pictures: each call runs what its allowance covers and carries the rest to the
// next one. Everything the rebuild reads from outside its sandbox (the game RAM, the area
// header, the converted object list, the next page's first columns) is taken when it
// starts, so the finished page is the one a rebuild within one picture would have made.
// Until then the page counts as incomplete: the band shows no previous page.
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

before_rec before = {-1, 0, -1, -1, 0, {}};

namespace {

snes_sandbox* sb_before;
uint8_t before_ram[2048];
uint8_t before_raw[16][13];

// A rebuild under way: the next call (-1 the area set-up, 0-15 the columns), whether it
// has started, the ROM it began with, and what it took from outside when it began.
struct page_job {
    uint8_t active;
    uint8_t started;
    int32_t next;
    snes_job call;
    char sha1[41];
    int32_t kind;
    uint8_t header[9];
    uint8_t list[remake_ram::converted_list_size];
    uint8_t have_list;
    uint8_t next_raw[3][13];
    uint8_t next_ok[3];
};
page_job pjob;

bool loop_taken_since(const visit_rec& a) {
    for (const loop_rec& l : loops_seen)
        if (l.frame != 0 && l.key == a.frame && l.epoch == a.epoch && l.frame <= ppu.frame) return true;
    return false;
}

// Starts a rebuild of page P for the key (G, applied): the sandbox is reset and seeded.
bool rebuild_start(int G, int P) {
    before.gen = G;
    before.via_loop = area.applied.valid;
    before.seq = (int32_t)area.applied.seq;
    before.page = P;
    before.ok = 0;
    pjob.active = 0;
    if (!sb_base) return false;
    if (!sb_before) sb_before = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    if (!sb_before) return false;
    memcpy(before_ram, ram, sizeof before_ram);
    for (int i = 0; i < 5; i++) before_ram[gr::area_id_addr[i] & 0x7FF] = area.id[i];
    memcpy(sb_before, sb_base, sizeof *sb_before);
    uint32_t first_at = remake_data::area_first + (uint32_t)(area.id[3] & 3);
    uint8_t v = area.vm_area;
    if (vm_in_image(first_at)) v = (uint8_t)(v - velmora_byte(first_at));
    area_inputs(sb_before, before_ram, (uint8_t)((((area.id[3] & 3) << 5) | v) & 0xFF));
    uint8_t* w = sb_before->wram;
    w[gr::entry_mode] = 0;
    w[gr::player_block_b] = (uint8_t)(P & 0xFF);

    pjob.kind = area.id[3] & 3;
    area_header(before_ram, pjob.header);
    pjob.have_list = sb ? 1 : 0;
    if (sb) memcpy(pjob.list, sb->wram + remake_ram::converted_list, sizeof pjob.list);
    for (int k = 0; k < 3; k++) {
        int col = 16 * (P + 1) + k;
        int s = col & 31;
        pjob.next_ok[k] = area.raw_ok[s] && area.col_id[s] == col;
        memcpy(pjob.next_raw[k], area.raw_cols[s], 13);
    }
    memcpy(pjob.sha1, vm.sha1_hex, sizeof pjob.sha1);
    pjob.next = -1;
    pjob.started = 0;
    pjob.active = 1;
    return true;
}

void decorate_page() {
    for (int i = 0; i < 16; i++) {
        const uint8_t* win[7];
        for (int o = -3; o <= 3; o++) {
            int j = i + o;
            win[o + 3] = nullptr;
            if (j >= 0 && j <= 15) win[o + 3] = before_raw[j];
            else if (j >= 16 && pjob.next_ok[j - 16]) win[o + 3] = pjob.next_raw[j - 16];
        }
        decorate(before.cols[i], win, pjob.kind, 16 * before.page + i);
    }
}

// Runs the rebuild for at most `allow` steps. It ends (active 0) complete, with
// before.ok set, or failed.
void rebuild_run(int64_t allow) {
    uint8_t* w = sb_before->wram;
    while (pjob.active) {
        int i = pjob.next;
        if (!pjob.started) {
            if (i < 0) {
                snes_job_start(&pjob.call, sb_before, remake_code::area_setup, 1, 400000);
            } else {
                int c = 16 * before.page + i;
                w[gr::parse_page] = (uint8_t)(c >> 4);
                w[gr::parse_column] = (uint8_t)i;
                w[gr::area_col_ofs] = (uint8_t)(c & 31);
                snes_job_start(&pjob.call, sb_before, remake_code::column, 1, 200000);
            }
            pjob.started = 1;
        }
        int32_t taken = pjob.call.steps;
        int result = -1;
        int done = snes_job_run(&pjob.call, allow, &result);
        allow -= pjob.call.steps - taken;
        if (!done) return;
        pjob.started = 0;
        if (result < 0) {
            pjob.active = 0;
            return;
        }
        if (i < 0) {
            for (int k = 0; k < 9; k++) w[header_vars[k] & 0x1FFF] = pjob.header[k];
            if (pjob.have_list) memcpy(w + remake_ram::converted_list, pjob.list, sizeof pjob.list);
            point_at_converted_list(w);
        } else {
            memcpy(before_raw[i], w + gr::area_col_buf, 13);
        }
        if (++pjob.next == 16) {
            pjob.active = 0;
            before.ok = 1;
            decorate_page();
        }
    }
}

} // namespace

void previous_page(int x0, int e, int32_t* l0, uint32_t* mask, int64_t allow) {
    *l0 = INT32_MIN;
    *mask = 0;
    int32_t L, G;
    int32_t vl = gr::view_left_of(ram);
    if (!ws_stale) {
        if (!widescreen_fill_page(area.id, &L, &G)) return;
    } else {
        const visit_rec& a = area.applied;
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
    if (!ws_stale && before.gen == G) {
        cached = true;
    } else if (ws_stale && before.via_loop && before.seq == (int32_t)area.applied.seq && before.page == P) {
        cached = true;
    } else {
        cached = false;
    }
    // A rebuild of this page still under way goes on; one begun with another ROM begins
    // again, as does any page that is not the cached one.
    if (cached && pjob.active && memcmp(pjob.sha1, vm.sha1_hex, sizeof pjob.sha1) != 0) cached = false;
    if (!cached) rebuild_start(G, P);
    if (pjob.active) rebuild_run(allow);
    if (!before.ok) {
        *l0 = ws_stale ? INT32_MIN : L;
        return;
    }
    int parser = gr::parse_column_of(ram);
    uint32_t m = 0;
    for (int i = 0; i < 16; i++) {
        int c = 16 * before.page + i;
        if (vl + x0 > 16 * (c + 1) + 7 || vl + e < 16 * c - 7) continue;
        int s = c & 31;
        if (area.raw_ok[s] && area.col_id[s] != c && area.col_id[s] < parser) continue;
        for (int r = 0; r < 13; r++) {
            uint16_t words[4];
            metatile_words(before.cols[i][r], area.water, words);
            put_metatile(sb, s, r, words);
        }
        m |= 1u << i;
    }
    *l0 = L;
    *mask = m;
}
