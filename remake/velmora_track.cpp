// Following the arcade level: area starts, column calls and castle loops seen at three
// program addresses keep the level sandbox building the same columns as the arcade game.
#include "remake/velmora_track.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_decor.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "core/cart.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cstring>
#include <initializer_list>

using namespace game_ram;
namespace grom = game_rom;

area_track area;
visit_rec area_start;
visit_rec visits[16];
int32_t visit_head;
loop_rec loops_seen[64];
int32_t loops_head;
uint32_t rec_seq;
uint32_t power_epoch;
int32_t last_world = -1;
uint8_t snap[64][8192];
int32_t snap_col[64];
uint8_t ws_stale;
uint8_t jumped;
rollback_mark left_behind;
uint8_t mt_seen[256];
uint8_t mt_seen_ok[256];

namespace {

int live_column() { return parse_column_of(ram); }

void record_start() {
    area_start = {};
    area_start.valid = 1;
    area_id_read(area_start.id, ram);
    area_start.page = ram[parse_page];
    area_start.frame = frame_stamp();
    area_start.seq = rec_seq++;
    area_start.epoch = power_epoch;
    jumped = 0;
    area.start_pending = 0;
    visits[visit_head & 15] = area_start;
    visit_head++;
    area.dirty = 1;
}

int32_t loop_scroll_now() {
    int L = view_left_of(ram) >> 1;
    if (sb->wram[remake_ram::area_class] == 3) return ((L & ~63) + 0x180) & 0x7FFF;
    return ((L & ~31) + 0x140) & 0x7FFF;
}

void column_call() {
    if (area.dirty) return;
    if (!area.ready || !area_id_matches(area.id, ram)) {
        area.dirty = 1;
        return;
    }
    int m = live_column();
    int s = m & 63;
    int g = last_world;
    if (g < 0) {
        keep_vs_column(m - 1);
    } else if (g == m + 63) {
        keep_vs_column(g);
        loop_back(sb->wram, ram);
        if (!area.loop_flag) {
            area.loop_scroll = loop_scroll_now();
            if (area.applied.valid) note_loop(frame_stamp());
        }
        area.loop_flag = 0;
    } else {
        keep_vs_column(m - 1);
        if (m != g + 1) {
            if (snap_col[s] != m) {
                area.dirty = 1;
                return;
            }
            memcpy(sb->wram, snap[s], 8192);
        }
    }
    snap_col[s] = m;
    memcpy(snap[s], sb->wram, 8192);
    last_world = m;
    area.col_id[m & 31] = m;
    area.vs_ok[m & 31] = 0;
    for (uint16_t a : {parse_page, parse_column, parse_prefill_flag, area_col_ofs}) sb->wram[a] = ram[a];
    if (snes_call(sb, remake_code::column, 1, 200000) >= 0) {
        column_parsed(m & 31, sb->wram);
        area.last_stamp = frame_stamp();
    }
}

} // namespace

uint64_t frame_stamp() { return ppu.frame + (ppu.scanline > 239 ? 1 : 0); }

void velmora_track_clear() {
    memset(visits, 0, sizeof visits);
    memset(loops_seen, 0, sizeof loops_seen);
    area.start_pending = 0;
    area.ready = 0;
    area.dirty = 1;
    area_start.valid = 0;
    jumped = 0;
    ws_stale = 0;
    left_behind.pending = 0;
    for (int i = 0; i < 64; i++) snap_col[i] = -1;
    memset(mt_seen_ok, 0, sizeof mt_seen_ok);
}

void velmora_track_unready() { area.ready = 0; }

void velmora_hook(uint16_t pc) {
    if (!vm.rom || !sb_base || !sb) return;
    if (pc == game_code::hook_area_start) {
        area.start_pending = 1;
        ws_stale = 0;
        return;
    }
    if (pc == game_code::hook_parser_core) {
        if (area.start_pending) {
            record_start();
            return;
        }
        if (ws_stale && ram[parse_page] == ram[view_left_page] && (ram[parse_column] & 15) == (ram[view_left_x] >> 4)) {
            uint64_t f = frame_stamp();
            bool seen = false;
            for (const visit_rec& v : visits)
                if (v.valid && v.epoch == power_epoch && v.frame == f && v.page == ram[parse_page] && area_id_matches(v.id, ram))
                    seen = true;
            if (!seen) {
                record_start();
                return;
            }
        }
        column_call();
        return;
    }
    if (pc == game_code::hook_engine_objects) {
        if (area.ready && !area.dirty && !area.loop_flag && loop_just_taken()) {
            area.loop_scroll = loop_scroll_now();
            if (area.applied.valid) note_loop(frame_stamp() - 1);
            area.loop_flag = 1;
        }
    }
}

void velmora_reset() {
    area.dirty = 1;
    left_behind.pending = 1;
    left_behind.stamped = 0;
    left_behind.reset_frame = ppu.frame;
    left_behind.reset_seq = rec_seq;
    area.start_pending = 0;
    jumped = 1;
    ws_stale = 1;
}

void velmora_power() {
    power_epoch++;
    area.start_pending = 0;
    area.dirty = 1;
    area_start.valid = 0;
    jumped = 0;
    ws_stale = 0;
    left_behind.pending = 0;
}

int loop_pending(int world) {
    for (int k = 0; k < 11; k++)
        if (vs_prg((uint16_t)(grom::loop_tables_world + k)) == world &&
            vs_prg((uint16_t)(grom::loop_tables_page + k)) == ram[parse_page] + 4 &&
            cart.wram[area_extra_data[k] - 0x6000] == ram[area_list_ofs])
            return 1;
    return 0;
}

int loop_just_taken() {
    if (last_world < 0) return 0;
    return (last_world - 63 == live_column() && ram[parse_column] == 0 && loop_pending(ram[world_index])) ? 1 : 0;
}

void note_loop(uint64_t f) {
    for (loop_rec& l : loops_seen)
        if (l.key == area.applied.frame && l.epoch == area.applied.epoch && l.frame >= f) l.frame = 0;
    loop_rec& l = loops_seen[loops_head & 63];
    l.key = area.applied.frame;
    l.frame = f;
    l.scroll = area.loop_scroll;
    l.seq = rec_seq++;
    l.epoch = area.applied.epoch;
    loops_head++;
}

void loop_back(uint8_t* W, const uint8_t* R) {
    int n = R[area_list_ofs];
    if (n > 1) {
        uint16_t p = (uint16_t)(R[area_list_ptr.base] | (R[area_list_ptr.base + 1] << 8));
        int extra = 0;
        for (int j = 0; j < n / 2; j++) {
            uint8_t b = cart.wram[(uint16_t)(p + 2 * j) & 0x7FF];
            if (b == 0xFD) break;
            if ((b & 15) == 15) extra++;
        }
        n += extra;
    }
    W[obj_parse_page] = (uint8_t)(W[obj_parse_page] - 4);
    W[obj_page_set_flag] = 0;
    W[area_list_ofs] = (uint8_t)n;
}

void column_parsed(int c, const uint8_t* W) {
    c &= 31;
    memcpy(area.raw_cols[c], W + area_col_buf.base, 13);
    area.raw_ok[c] = 1;
    for (int d = -3; d <= 0; d++) {
        int t = (c + d) & 31;
        if (!area.raw_ok[t]) continue;
        const uint8_t* window[7];
        for (int j = -3; j <= 3; j++) {
            int u = (t + j) & 31;
            bool near = area.raw_ok[u] && ((area.col_id[u] - area.col_id[t] - j) & 63) == 0;
            window[j + 3] = near ? area.raw_cols[u] : nullptr;
        }
        decorate(area.cols[t], window, area.id[3] & 3, area.col_id[t]);
    }
}

void keep_vs_column(int n) {
    if (n < 0 || area.col_id[n & 31] != n) return;
    int s = n & 31;
    memcpy(area.vs_cols[s], ram + area_col_buf.base, 13);
    area.vs_ok[s] = 1;
    for (int r = 0; r < 13; r++) {
        uint8_t m = area.vs_cols[s][r];
        if (!mt_seen_ok[m]) {
            mt_seen[m] = area.raw_cols[s][r];
            mt_seen_ok[m] = 1;
        }
    }
}
