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

area_track track_area;
visit_rec track_area_start;
visit_rec track_visits[16];
int32_t track_visit_head;
loop_rec track_loops_seen[64];
int32_t track_loops_head;
uint32_t track_rec_seq;
uint32_t track_power_epoch;
int32_t track_last_world = -1;
// Slot s holds the sandbox's first 8192 bytes of WRAM as they stood just before column
// track_snap_col[s] was parsed, with s the column modulo 64.
uint8_t track_snap[64][8192];
int32_t track_snap_col[64];
uint8_t track_ws_stale;
uint8_t track_jumped;
rollback_mark track_left_behind;
uint8_t track_mt_seen[256];
uint8_t track_mt_seen_ok[256];

namespace {

int live_column() { return parse_column_of(ram); }

// Setting dirty makes column_call return at once, so no column is parsed until the area has been
// rebuilt for this start. The ring keeps the last 16 starts and overwrites the oldest.
void record_start() {
    track_area_start = {};
    track_area_start.valid = 1;
    area_id_read(track_area_start.id, ram);
    track_area_start.page = ram[parse_page];
    track_area_start.frame = frame_stamp();
    track_area_start.seq = track_rec_seq++;
    track_area_start.epoch = track_power_epoch;
    track_jumped = 0;
    track_area.start_pending = 0;
    track_visits[track_visit_head & 15] = track_area_start;
    track_visit_head++;
    track_area.dirty = 1;
}

// Half the view's left edge is rounded down to a step of 32, or 64 for area class 3, and moved
// ahead: 0x123 gives 0x260, or 0x280 for class 3. The result stays within 15 bits.
int32_t loop_scroll_now() {
    int L = view_left_of(ram) >> 1;
    if (sb->wram[remake_ram::area_class] == 3) return ((L & ~63) + 0x180) & 0x7FFF;
    return ((L & ~31) + 0x140) & 0x7FFF;
}

void column_call() {
    if (track_area.dirty) return;
    if (!track_area.ready || !area_id_matches(track_area.id, ram)) {
        track_area.dirty = 1;
        return;
    }
    int m = live_column();
    int s = m & 63;
    int g = track_last_world;
    if (g < 0) {
        keep_vs_column(m - 1);
    } else if (g == m + 63) {
        // The castle loop goes back 64 columns: after column 100 comes 37 instead of 101, and 100
        // is 37 + 63. The arcade's buffer is therefore kept as column 100, not as 36.
        keep_vs_column(g);
        loop_back(sb->wram, ram);
        // With loop_flag set, velmora_hook has already noted this loop, and a second record would
        // follow.
        if (!track_area.loop_flag) {
            track_area.loop_scroll = loop_scroll_now();
            if (track_area.applied.valid) note_loop(frame_stamp());
        }
        track_area.loop_flag = 0;
    } else {
        keep_vs_column(m - 1);
        // Any other jump needs the memory from before that column. Going from 100 to 97 restores
        // the snapshot of 97 and parses it again; if the slot holds another column, the area has
        // to be rebuilt.
        if (m != g + 1) {
            if (track_snap_col[s] != m) {
                track_area.dirty = 1;
                return;
            }
            memcpy(sb->wram, track_snap[s], 8192);
        }
    }
    // Saved after a loop or restore but before the parse, so that the same column can be run again
    // from here.
    track_snap_col[s] = m;
    memcpy(track_snap[s], sb->wram, 8192);
    track_last_world = m;
    track_area.col_id[m & 31] = m;
    // The arcade's own version of this column is kept only at a later call.
    track_area.vs_ok[m & 31] = 0;
    for (uint16_t a : {parse_page, parse_column, parse_prefill_flag, area_col_ofs}) sb->wram[a] = ram[a];
    if (snes_call(sb, remake_code::column, 1, 200000) >= 0) {
        column_parsed(m & 31, sb->wram);
        track_area.last_stamp = frame_stamp();
    }
}

} // namespace

uint64_t frame_stamp() { return ppu.frame + (ppu.scanline > 239 ? 1 : 0); }

void velmora_track_clear() {
    memset(track_visits, 0, sizeof track_visits);
    memset(track_loops_seen, 0, sizeof track_loops_seen);
    track_area.start_pending = 0;
    track_area.ready = 0;
    track_area.dirty = 1;
    track_area_start.valid = 0;
    track_jumped = 0;
    track_ws_stale = 0;
    track_left_behind.pending = 0;
    // Column 0 is a real column, so an empty slot needs -1.
    for (int i = 0; i < 64; i++) track_snap_col[i] = -1;
    memset(track_mt_seen_ok, 0, sizeof track_mt_seen_ok);
}

void velmora_track_unready() { track_area.ready = 0; }

void velmora_hook(uint16_t pc) {
    if (!vm.rom || !sb_base || !sb) return;
    if (pc == game_code::hook_area_start) {
        track_area.start_pending = 1;
        track_ws_stale = 0;
        return;
    }
    if (pc == game_code::hook_parser_core) {
        // The id and page are read at the first parser call after the area start, not at the start
        // itself.
        if (track_area.start_pending) {
            record_start();
            return;
        }
        // After a reset, a parser call at the view's own left column also counts as an area start,
        // unless the ring already has one with the same epoch, frame, page and area.
        if (track_ws_stale && ram[parse_page] == ram[view_left_page] &&
            (ram[parse_column] & 15) == (ram[view_left_x] >> 4)) {
            uint64_t f = frame_stamp();
            bool seen = false;
            for (const visit_rec& v : track_visits)
                if (v.valid && v.epoch == track_power_epoch && v.frame == f && v.page == ram[parse_page] &&
                    area_id_matches(v.id, ram))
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
        if (track_area.ready && !track_area.dirty && !track_area.loop_flag && loop_just_taken()) {
            // note_loop copies loop_scroll into the record, so it is set first.
            track_area.loop_scroll = loop_scroll_now();
            if (track_area.applied.valid) note_loop(frame_stamp() - 1);
            track_area.loop_flag = 1;
        }
    }
}

// The old records stay. Those numbered reset_seq or higher were made after this call.
void velmora_reset() {
    track_area.dirty = 1;
    track_left_behind.pending = 1;
    track_left_behind.stamped = 0;
    track_left_behind.reset_frame = ppu.frame;
    track_left_behind.reset_seq = track_rec_seq;
    track_area.start_pending = 0;
    track_jumped = 1;
    track_ws_stale = 1;
}

// The new epoch keeps earlier starts from matching in velmora_hook, even when their frame numbers
// agree.
void velmora_power() {
    track_power_epoch++;
    track_area.start_pending = 0;
    track_area.dirty = 1;
    track_area_start.valid = 0;
    track_jumped = 0;
    track_ws_stale = 0;
    track_left_behind.pending = 0;
}

// The arcade has already gone back four pages when this is asked, so a table entry for page 9
// matches at page 5.
int loop_pending(int world) {
    for (int k = 0; k < 11; k++)
        if (vs_prg((uint16_t)(grom::loop_tables_world + k)) == world &&
            vs_prg((uint16_t)(grom::loop_tables_page + k)) == ram[parse_page] + 4 &&
            cart.wram[area_extra_data[k] - 0x6000] == ram[area_list_ofs])
            return 1;
    return 0;
}

int loop_just_taken() {
    if (track_last_world < 0) return 0;
    return (track_last_world - 63 == live_column() && ram[parse_column] == 0 && loop_pending(ram[world_index])) ? 1 : 0;
}

// Records of the same area start at frame f or later are freed first, since a replay after a
// rollback passes the same loop again.
void note_loop(uint64_t f) {
    for (loop_rec& l : track_loops_seen)
        if (l.key == track_area.applied.frame && l.epoch == track_area.applied.epoch && l.frame >= f) l.frame = 0;
    loop_rec& l = track_loops_seen[track_loops_head & 63];
    l.key = track_area.applied.frame;
    l.frame = f;
    l.scroll = track_area.loop_scroll;
    l.seq = track_rec_seq++;
    l.epoch = track_area.applied.epoch;
    track_loops_head++;
}

// The remake's list offset is one byte larger for each two-byte arcade entry whose first byte ends
// in 15. Offset 12 with two such entries before it becomes 14; the byte 0xFD ends the count.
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
    memcpy(track_area.raw_cols[c], W + area_col_buf.base, 13);
    track_area.raw_ok[c] = 1;
    // Decoration looks three columns to each side, so a new column also changes the three before
    // it.
    for (int d = -3; d <= 0; d++) {
        int t = (c + d) & 31;
        if (!track_area.raw_ok[t]) continue;
        const uint8_t* window[7];
        for (int j = -3; j <= 3; j++) {
            int u = (t + j) & 31;
            // Slots are reused, so a neighbour counts only when its column number fits. Comparing
            // modulo 64 joins the ends of a castle loop: 37 follows 100, because 37 - 100 - 1 is
            // -64.
            bool near = track_area.raw_ok[u] && ((track_area.col_id[u] - track_area.col_id[t] - j) & 63) == 0;
            window[j + 3] = near ? track_area.raw_cols[u] : nullptr;
        }
        decorate(track_area.cols[t], window, track_area.id[3] & 3, track_area.col_id[t]);
    }
}

void keep_vs_column(int n) {
    if (n < 0 || track_area.col_id[n & 31] != n) return;
    int s = n & 31;
    memcpy(track_area.vs_cols[s], ram + area_col_buf.base, 13);
    track_area.vs_ok[s] = 1;
    for (int r = 0; r < 13; r++) {
        uint8_t m = track_area.vs_cols[s][r];
        // The first pairing learned for an arcade metatile stays; later columns do not replace it.
        if (!track_mt_seen_ok[m]) {
            track_mt_seen[m] = track_area.raw_cols[s][r];
            track_mt_seen_ok[m] = 1;
        }
    }
}
