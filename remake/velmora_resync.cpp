// Rebuilding the level sandbox: the remake's area set-up from the arcade's current area,
// then every column from the area's start to the arcade's current column, in the order
// the arcade game built them, with the arcade's parser replayed in the 6502 sandbox so
// castle loops come out the same.
//
// A rebuild is done whole in the call that needs it: the picture that follows is drawn
// from the rebuilt sandbox, never from half of one. Every routine it runs has its own
// step limit, and a replay builds at most 512 columns, so its work is bounded.
#include "remake/velmora_resync.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_track.h"
#include "core/cart.h"
#include "core/ppu.h"
#include "core/sandbox.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace game_ram;
namespace grom = game_rom;
namespace rw = remake_ram;
namespace rc = remake_code;

const uint16_t header_vars[9] = {area_bg_kind,    scenery_back, area_style, alt_terrain_flag, terrain_pattern,
                                 area_entry_kind, area_hdr_b,   scenery_front, speedup_flag};

namespace {

enum { ARCADE_SETUP_LIMIT = 200000, ARCADE_COLUMN_LIMIT = 100000, MAX_REPLAY = 512 };
// The remake's routines' step limits.
enum {
    SETUP_LIMIT = 400000, OBJECTS_LIMIT = 4000000, FRAME_LIMIT = 400000, CODE_LIMIT = 100000,
    FINISH_LIMIT = 100000, COLUMN_LIMIT = 200000,
};

// Arcade RAM images: the live RAM with the identity worked on, and the replay's.
uint8_t rr[2048];
uint8_t sram[2048];
uint8_t swram[2048];
uint8_t sram0[2048];
uint8_t swram0[2048];
snes_sandbox* sb0;
uint8_t raw[1024];
uint8_t conv[1536];
uint8_t vram_keep[65536];
uint8_t water_tiles[4096];

// The 6502 sandbox's PPU ports for the rebuild's arcade runs.
sandbox_ppu ports;
// The arcade's registers after its area set-up: every column replay starts from them.
cpu_state setup_regs;

int target_column(const uint8_t* r) { return parse_column_of(r) + ((r[parse_tasks_left] & 0xFB) ? 1 : 0); }

void clear_flags() {
    memset(track_area.vs_ok, 0, sizeof track_area.vs_ok);
    memset(track_area.raw_ok, 0, sizeof track_area.raw_ok);
}

int loop_world(int k) { return vs_prg((uint16_t)(grom::loop_tables_world + k)); }
int loop_page(int k) { return vs_prg((uint16_t)(grom::loop_tables_page + k)); }

int misses(const uint8_t* ram_image) {
    int n = 0;
    for (int j = 0; j < 32; j++)
        for (int row = 0; row < 13; row++) {
            uint8_t b = track_area.vs_ok[j] ? track_area.vs_cols[j][row] : 0;
            uint8_t d = vs_prg((uint16_t)(grom::metatile_thresholds + (b >> 6)));
            uint8_t want = b >= d ? b : 0;
            uint16_t at = (uint16_t)(metatile_map + (j < 16 ? 0 : 0xD0) + 16 * row + (j & 15));
            if (want != ram_image[at]) n++;
        }
    return n;
}

// Columns from..end-1 (at most 512): for each the arcade's parser core on the working
// images, then the remake's column routine. The first column not built, or -1.
int replay(int from, int end) {
    int last = from + MAX_REPLAY < end ? from + MAX_REPLAY : end;
    for (int c = from; c < last; c++) {
        sram[parse_page] = (uint8_t)(c >> 4);
        sram[parse_column] = (uint8_t)(c & 15);
        cpu_state regs = setup_regs;
        sandbox_push_return_stop(regs, sram);
        regs.pc = game_code::hook_parser_core;
        if (cpu_sandbox_run(&regs, SANDBOX_RETURN_STOP, sram, swram, ARCADE_COLUMN_LIMIT, &ports) < 0) return -1;
        int j = c & 31;
        memcpy(track_area.vs_cols[j], sram + area_col_buf.base, 13);
        int x = sram[area_col_ofs];
        sram[area_col_ofs] = (uint8_t)((x + 1) & 31);
        if (c >= end - 64) {
            memcpy(track_snap[c & 63], sb->wram, 8192);
            track_snap_col[c & 63] = c;
        }
        sb->wram[parse_page] = (uint8_t)(c >> 4);
        sb->wram[parse_column] = (uint8_t)(c & 15);
        sb->wram[area_col_ofs] = (uint8_t)(x & 31);
        if (snes_call(sb, rc::column, 1, COLUMN_LIMIT) < 0) return -1;
        track_area.col_id[j] = c;
        column_parsed(j, sb->wram);
        track_area.vs_ok[j] = 1;
    }
    return last;
}

// To the loop's page, take loop k as the game does, then on to end.
int replay_loop(int from, int end, int k) {
    int L = loop_page(k) * 16;
    if (replay(from, L) != L) return -1;
    sram[obj_parse_page] = (uint8_t)(sram[obj_parse_page] - 4);
    sram[obj_page_set_flag] = 0;
    sram[area_list_ofs] = swram[area_extra_data[k] - 0x6000];
    loop_back(sb->wram, sram);
    return replay(L - 64, end);
}

// The search after a restored snapshot for the area start the screen belongs to; cur is
// the identity worked on.
void find_restored_start(uint8_t cur[5]) {
    track_jumped = 0;
    track_area_start.valid = 0;
    int sub = cur[4];
    int g = data_is(cur[3] & 3, sub & 0x1F);
    const visit_rec* found = nullptr;
    for (int pass = 0; pass < 2 && !found; pass++) {
        if (pass == 0 && g != 1) continue;
        for (int n = 0; n < 16 && !found; n++) {
            const visit_rec& v = track_visits[(track_visit_head - 1 - n) & 15];
            if (!v.valid || v.frame > ppu.frame || v.id[4] != sub) continue;
            if (pass == 0 ? memcmp(v.id, cur, 4) == 0 : data_is(v.id[3] & 3, sub & 0x1F) == 1) found = &v;
        }
    }
    if (found) {
        memcpy(cur, found->id, 5);
        int n = 0;
        for (const loop_rec& l : track_loops_seen)
            if (l.frame && l.frame <= ppu.frame && l.key == found->frame && l.epoch == found->epoch) n++;
        if (ram[parse_column] == 0 && loop_pending(found->id[0])) n++;
        if (found->page <= ram[view_left_page] + 4 * n) track_area_start = *found;
    } else if (g == 0) {
        for (int k = 0; k < 4; k++)
            if (data_is(k, sub & 0x1F)) {
                cur[3] = (uint8_t)k;
                break;
            }
    }
}

// The sandbox still matches the arcade game: nothing to rebuild.
bool in_step(const uint8_t cur[5], int T) {
    const visit_rec& a = track_area.applied;
    if (!a.valid || !track_area_start.valid || a.frame != track_area_start.frame || a.epoch != track_area_start.epoch ||
        a.page != track_area_start.page || memcmp(a.id, track_area_start.id, 5) != 0)
        return false;
    if (!track_area.ready || memcmp(track_area.id, cur, 5) != 0 || !same_data()) return false;
    int t1 = T - 1;
    if (t1 != track_last_world || !track_area.raw_ok[t1 & 31] || track_area.col_id[t1 & 31] != t1) return false;
    int upto_now = 0, upto_stamp = 0;
    for (const loop_rec& l : track_loops_seen)
        if (l.key == a.frame && l.epoch == a.epoch && l.frame) {
            if (l.frame <= ppu.frame) upto_now++;
            if (l.frame <= track_area.last_stamp) upto_stamp++;
        }
    return upto_now == upto_stamp;
}

void put_header(uint8_t* image) {
    uint8_t hv[9];
    area_header(rr, hv);
    for (int i = 0; i < 9; i++) image[header_vars[i]] = hv[i];
}

// The arcade's area set-up in the 6502 sandbox on the working images, corrected as the
// live game stands. The entry page (-1 none), or -2 when the set-up run failed.
int arcade_setup(const uint8_t cur[5]) {
    memcpy(rr, ram, sizeof rr);
    track_area.ready = 0;
    track_area.loop_flag = 0;
    memset(track_area.vs_ok, 0, sizeof track_area.vs_ok);
    area_id_write(rr, cur);
    memcpy(sram, rr, sizeof sram);
    memset(track_area.raw_ok, 0, sizeof track_area.raw_ok);
    memcpy(swram, cart.wram, sizeof swram);

    int e = -1;
    if (track_area_start.valid && area_id_matches(track_area_start.id, rr)) {
        e = track_area_start.page;
        sram[entry_mode] = 0;
        sram[player_block_b] = (uint8_t)e;
    }

    // Run to its return from the stack's top at $01F0, with the VRAM increment of 1 its
    // writes expect.
    mem_sandbox_begin(&ports);
    ports.ctrl &= (uint8_t)~PPUCTRL_INC32;
    setup_regs = cpu;
    setup_regs.s = 0xF0;
    sandbox_push_return_stop(setup_regs, sram);
    setup_regs.pc = game_code::hook_area_start;
    if (cpu_sandbox_run(&setup_regs, SANDBOX_RETURN_STOP, sram, swram, ARCADE_SETUP_LIMIT, &ports) < 0) return -2;

    sram[area_kind] = cur[3];
    memcpy(swram, cart.wram, sizeof swram);
    memcpy(sram + area_list_ptr.base, ram + area_list_ptr.base, 4);
    sram[level_index] = cur[1];
    sram[world_index] = cur[0];
    sram[area_index] = cur[2];
    sram[area_code] = ram[area_code];
    put_header(sram);
    return e;
}

int count_pages() {
    int n = 0;
    while (n < 16) {
        const uint8_t* b = sb->wram + rw::bg2_pages + 2048 * n;
        bool any = false;
        for (int i = 0; i < 2048 && !any; i++) any = b[i] != 0;
        if (!any) break;
        n++;
    }
    return n < 1 ? 1 : n;
}

void copy_object_list() {
    uint16_t p = (uint16_t)(rr[area_list_ptr.base] | (rr[area_list_ptr.base + 1] << 8));
    raw[0] = raw[1] = 0;
    int n = 0;
    while (n < 1022) {
        uint32_t a = (uint32_t)p + (uint32_t)n;
        if (a < 0x6000 || a > 0x67FF) {
            raw[2 + n++] = 0xFD;
            break;
        }
        uint8_t b = cart.wram[a - 0x6000];
        raw[2 + n++] = b;
        if (b == 0xFD) break;
    }
    memcpy(track_area.list, raw + 2, (size_t)n);
    track_area.list_len = n;
    int len = to_velmora_format(raw, n + 2, conv);
    placement_fix(conv, len);
    memcpy(sb->wram + rw::converted_list, conv, (size_t)len);
    point_at_converted_list(sb->wram);
}

// The remake's set-up of the area with code v, with the water and other-area-code
// branches.
void remake_setup(uint8_t v) {
    area_inputs(sb, rr, v);
    snes_call(sb, rc::area_setup, 1, SETUP_LIMIT);
    track_area.water = 0;
    uint8_t c = sb->wram[area_code];
    if (sb->wram[rw::area_class] != 3 || sb->wram[rw::area_kind] == 3) return;
    if (sb->wram[rw::area_kind] == 0) {
        // A water area: its tiles come from the set-up of area code 0.
        area_inputs(sb, rr, 0);
        snes_call(sb, rc::area_setup, 1, SETUP_LIMIT);
        if (sb->wram[rw::area_class] != 3) {
            snes_call(sb, rc::area_objects, 0, OBJECTS_LIMIT);
            sb->wram[rw::nmi_flag] = 0;
            snes_call(sb, rc::frame, 0, FRAME_LIMIT);
            track_area.water = 1;
            memcpy(water_tiles, sb->snesppu.vram + (((sb->snesppu.bg12nba + 1) * 8192) & 0xE000), 4096);
        }
        memcpy(sb, sb_base, sizeof *sb);
        area_inputs(sb, rr, c);
        snes_call(sb, rc::area_setup, 1, SETUP_LIMIT);
    }
    // The area code the remake really uses: when it is another, that code's pictures are
    // kept across the sandbox's reset.
    snes_call(sb, rc::area_code_of, 0, CODE_LIMIT);
    if ((sb->cpu816.A & 0xFF) != c) {
        area_inputs(sb, rr, (uint8_t)sb->cpu816.A);
        snes_call(sb, rc::area_setup, 1, SETUP_LIMIT);
        snes_call(sb, rc::area_objects, 0, OBJECTS_LIMIT);
        sb->wram[rw::nmi_flag] = 0;
        snes_call(sb, rc::frame, 0, FRAME_LIMIT);
        memcpy(vram_keep, sb->snesppu.vram, sizeof vram_keep);
        memcpy(sb, sb_base, sizeof *sb);
        memcpy(sb->snesppu.vram, vram_keep, sizeof vram_keep);
        area_inputs(sb, rr, c);
        snes_call(sb, rc::area_setup, 1, SETUP_LIMIT);
    }
}

void take_applied(int e) {
    if (e == -1) {
        track_area.applied = {};
        return;
    }
    track_area.applied = track_area_start;
    track_area.loop_scroll = -1;
    uint64_t best = 0;
    for (const loop_rec& l : track_loops_seen)
        if (l.key == track_area.applied.frame && l.epoch == track_area.applied.epoch && l.frame &&
            l.frame <= ppu.frame && l.frame >= best) {
            best = l.frame;
            track_area.loop_scroll = l.scroll;
        }
}

// Loops of the area start the sandbox is built from, taken up to this frame.
int loops_taken() {
    const visit_rec& a = track_area.applied;
    if (!a.valid) return 0;
    int n = 0;
    for (const loop_rec& l : track_loops_seen)
        if (l.frame != 0 && l.key == a.frame && l.epoch == a.epoch && l.frame <= ppu.frame) n++;
    return n;
}

// Loop k may have been taken, the arcade's column lying where the game would be after it:
// within the 32 columns that follow it (1), where the block buffer still holds columns
// from before the loop and so tells the laps apart; or past them (2), where it no longer
// does, when a loop of this area start was recorded up to this moment. 0: not.
int loop_candidate(int k, int world, int S, int T, bool looped) {
    int L = loop_page(k) * 16;
    if (loop_world(k) != world || S >= L || T < L - 64) return 0;
    if (T < L - 32) return 1;
    return looped ? 2 : 0;
}

void keep_copies() {
    memcpy(sram0, sram, sizeof sram0);
    memcpy(swram0, swram, sizeof swram0);
    memcpy(sb0, sb, sizeof *sb0);
}

void back_to_copies() {
    memcpy(sram, sram0, sizeof sram);
    memcpy(swram, swram0, sizeof swram);
    memcpy(sb, sb0, sizeof *sb);
    clear_flags();
}

// The castle loop whose replay matches the arcade's block buffer best, or -1: straight on.
// The straight replay competes (and wins a tie) where the columns can tell the laps apart.
int choose_loop(int world, int S, int T, bool looped) {
    bool any = false, straight = false;
    for (int k = 0; k < 11; k++) {
        int c = loop_candidate(k, world, S, T, looped);
        any = any || c != 0;
        straight = straight || c == 1;
    }
    if (!any) return -1;
    if (!sb0) sb0 = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    if (!sb0) return -1;
    keep_copies();
    int choice = -1, best = INT_MAX;
    if (straight && replay(S, T) == T) best = misses(rr);
    for (int k = 0; k < 11; k++) {
        if (!loop_candidate(k, world, S, T, looped)) continue;
        back_to_copies();
        if (replay_loop(S, T, k) == T) {
            int m = misses(rr);
            if (m < best) {
                best = m;
                choice = k;
            }
        }
    }
    back_to_copies();
    return choice;
}

} // namespace

void area_header(const uint8_t* R, uint8_t out[9]) {
    uint16_t p = (uint16_t)(R[area_list_ptr.base] | (R[area_list_ptr.base + 1] << 8));
    memset(out, 0, 8);
    if ((uint16_t)(p - 0x6002) <= 0x7FE) {
        uint8_t o = cart.wram[p - 2 - 0x6000];
        uint8_t r = cart.wram[p - 1 - 0x6000];
        out[0] = (o & 4) ? (o & 7) : 0;
        out[1] = (r >> 4) & 3;
        out[2] = (r >> 6) != 3 ? (r >> 6) : 0;
        out[3] = (r >> 6) == 3 ? 3 : 0;
        out[4] = r & 15;
        out[5] = (o >> 3) & 7;
        out[6] = o >> 6;
        out[7] = (o & 4) ? 0 : (o & 7);
    }
    out[8] = R[speedup_flag];
}

int same_data() {
    if (track_area.list_len == 0) return 0;
    uint16_t p = (uint16_t)(ram[area_list_ptr.base] | (ram[area_list_ptr.base + 1] << 8));
    for (int i = 0; i < track_area.list_len; i++) {
        uint32_t a = (uint32_t)p + (uint32_t)i;
        if (a < 0x6000 || a > 0x67FF || cart.wram[a - 0x6000] != track_area.list[i]) return 0;
    }
    return 1;
}

void area_inputs(snes_sandbox* s, const uint8_t* R, uint8_t v) {
    uint8_t* w = s->wram;
    w[area_code] = v;
    for (uint16_t a : {world_index, level_index, area_index, turn_player, power_level, player_block_b, entry_mode,
                       area_entry_page})
        w[a] = R[a];
    if (track_area_start.valid && area_id_matches(track_area_start.id, R)) {
        w[entry_mode] = 0;
        w[player_block_b] = track_area_start.page;
    }
    w[game_mode] = 1;
    w[mode_step] = 0;
    w[round_flag] = R[round_flag];
}

int replay_misses() { return misses(ram); }

void point_at_converted_list(uint8_t* w) {
    uint32_t a = 0x7E0000u + rw::converted_list + 2;
    w[rw::area_list_ptr] = (uint8_t)a;
    w[rw::area_list_ptr + 1] = (uint8_t)(a >> 8);
    w[rw::area_list_ptr + 2] = (uint8_t)(a >> 16);
}

void placement_fix(uint8_t* list, int len) {
    int page = 0, prev_page = -1, prev_col = 0;
    int i = 2;
    while (i < len && list[i] != 0xFD) {
        uint8_t b = list[i];
        bool three = (b & 15) == 15;
        int size = three ? 3 : 2;
        if (i + size > len) break;
        uint8_t second = list[i + 1];
        uint8_t last = three ? list[i + 2] : second;
        if (last & 0x80) page++;
        if (!three && (b & 15) == 13 && !(second & 0x40)) page = second & 0x1F;
        int col = b >> 4;
        if (three && (list[i + 2] & 0x70) == 0x20 && (second & 15) == 0 && col > 1 &&
            (page > prev_page || col > prev_col + 1)) {
            col -= 2;
            list[i] = (uint8_t)((col << 4) | 15);
        }
        prev_page = page;
        prev_col = col;
        i += size;
    }
}

void resync() {
    track_area.dirty = 0;
    if (track_left_behind.pending && !track_left_behind.stamped) {
        track_left_behind.stamped = 1;
        track_left_behind.resync_frame = ppu.frame;
    }
    uint8_t cur[5];
    area_id_read(cur, ram);
    int T = target_column(ram);
    if (track_jumped) find_restored_start(cur);
    if (in_step(cur, T)) {
        track_area.last_stamp = ppu.frame;
        return;
    }

    int e = arcade_setup(cur);
    if (e == -2) return;
    track_area.ready = 0;
    if (!sb_base || !sb) return;
    memcpy(sb, sb_base, sizeof *sb);

    int kind = rr[area_kind] & 3;
    track_area.vm_area = tables_area_map[kind][rr[area_sub_id] & 31];
    uint32_t first_at = remake_data::area_first + (uint32_t)kind;
    int i = vm_in_image(first_at) ? (uint8_t)(track_area.vm_area - velmora_byte(first_at)) : track_area.vm_area;
    track_area.area_code = rr[area_code];
    area_id_read(track_area.id, rr);
    remake_setup((uint8_t)(kind * 32 + i));

    put_header(sb->wram);
    copy_object_list();
    snes_call(sb, rc::area_objects, 0, OBJECTS_LIMIT);
    snes_call(sb, rc::area_finish, 0, FINISH_LIMIT);
    track_area.wram_pages = count_pages();
    track_area.loop_scroll = -1;
    sb->wram[rw::nmi_flag] = 0;
    snes_call(sb, rc::frame, 0, FRAME_LIMIT);
    if (track_area.water) memcpy(sb->snesppu.vram + ((sb->snesppu.bg12nba * 8192 + 24576) & 0xE000), water_tiles, 4096);
    track_area.start_pending = 0;
    track_area.ready = 1;
    clear_flags();
    take_applied(e);
    track_area.last_stamp = ppu.frame;

    int S = parse_column_of(sram);
    int looped = loops_taken();
    int k = choose_loop(cur[0], S, T, looped != 0);
    for (int n = 0; n < 64; n++) track_snap_col[n] = -1;
    int r;
    if (k < 0) {
        r = replay(S, T);
    } else if (loop_page(k) * 16 - 64 == T) {
        // The parser has just gone back with the loop and builds no column before its next
        // column call, which finds the sandbox at the loop's page and takes the loop as it
        // does in play. The loop is the one recorded (when one is): it is not noted again.
        r = replay(S, loop_page(k) * 16);
        if (looped) track_area.loop_flag = 1;
    } else {
        r = replay_loop(S, T, k);
    }
    if (r >= 0) track_last_world = r - 1;
}
