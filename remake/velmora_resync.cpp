// Rebuilding the level sandbox: the remake's area set-up from the arcade's current area,
// then every column from the area's start to the arcade's current column, in the order
// the arcade game built them, with the arcade's parser replayed in the 6502 sandbox so
// castle loops come out the same.
//
// A rebuild can take many millions of steps (up to 512 columns, replayed again for every
// castle loop that might have been taken), so it is split across frames: each call of
// resync spends at most resync_budget steps and carries the rest to the next call, its
// state kept in the job record below. It works from a copy of the machine taken when it
// starts; when it took more than one frame it then replays the columns the arcade game
// built meanwhile, so the sandbox ends where the one-call rebuild would have left it.
// `area.ready` is set only at the very end: until then the shell draws the arcade picture.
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
// About 5 ms of 65816 and 6502 interpretation on a desktop machine.
int64_t resync_budget = 500000;

namespace {

// The arcade's own routines replayed, and where an RTS through a planted $FFFF lands.
enum : uint16_t { AREA_START = 0x965C, PARSER_CORE = 0xA2D7, RETURN_STOP = 0x0000 };
enum { ARCADE_SETUP_LIMIT = 200000, ARCADE_COLUMN_LIMIT = 100000, MAX_REPLAY = 512 };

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

// The live machine as it was when the rebuild began.
uint8_t cap_ram[2048];
uint8_t cap_wram[2048];
cpu_state cap_cpu;

// The rebuild's steps, in order. A state that calls a remake routine comes back to
// itself until the call is done; the work before a call is the previous state's.
enum rs_state : uint8_t {
    RS_BEGIN,                    // everything up to the remake's area set-up, in one go
    RS_SETUP,                    // the area set-up
    RS_WATER_SETUP,              // water areas: the set-up of area code 0 ...
    RS_WATER_OBJECTS,            // ... its objects, for its tiles
    RS_WATER_FRAME,
    RS_WATER_BACK,               // the set-up again for the area itself
    RS_CODE_CHECK,               // the area code the remake really uses
    RS_CODE_SETUP,               // another code: its set-up, objects and frame, for the VRAM
    RS_CODE_OBJECTS,
    RS_CODE_FRAME,
    RS_CODE_BACK,
    RS_OBJECTS,                  // the area's own objects from the converted list
    RS_OBJECTS_FINISH,
    RS_FRAME,
    RS_LOOP_STRAIGHT,            // which castle loop, if any: the straight replay ...
    RS_LOOP_TRY,                 // ... and each candidate loop's
    RS_REPLAY,                   // the replay to the arcade's column
    RS_CATCH_UP,                 // columns the arcade built while the rebuild waited
    RS_DONE,
};

// A column replay: each column runs the arcade's parser core, then the remake's column
// routine. The straight replay and the one through a castle loop share it.
enum replay_step : uint8_t { RP_ARCADE, RP_REMAKE, RP_DONE };
enum loop_step : uint8_t { LP_TO_LOOP, LP_AFTER_LOOP, LP_DONE };

struct replay_run {
    replay_step step;
    int c, from, end, last;
    int x;                       // area_col_ofs before the column
    int result;                  // the first column not built, or -1
};

struct loop_run {
    loop_step step;
    int k;                       // the loop table entry taken
    int L;                       // its first column
    int end;
};

struct resync_job {
    int active;
    rs_state state;
    int64_t left;                // steps this call may still take
    uint64_t frame;              // ppu.frame when it began
    uint8_t cur[5];              // the identity worked on
    int T;                       // the column to build up to
    int S;                       // the column the arcade's set-up starts at
    int e;                       // the entry page, -1 none
    int c;                       // the remake's area code after the first set-up
    int k, choice, tried, best;
    int r;
    cpu_state image;             // the arcade's registers after the area set-up
    sandbox_ppu ports;           // the 6502 sandbox's PPU ports for this rebuild
    uint8_t calling;             // the state's remake call has started
    snes_job call;
    int result;                  // of the last remake call
    replay_run rp;
    loop_run lp;
};

resync_job job;

bool ids_equal(const uint8_t* a, const uint8_t* ram_image) {
    for (int i = 0; i < 5; i++)
        if (a[i] != ram_image[area_id_addr[i]]) return false;
    return true;
}

int target_column(const uint8_t* r) { return parse_column_of(r) + ((r[parse_tasks_left] & 0xFB) ? 1 : 0); }

void clear_flags() {
    memset(area.vs_ok, 0, sizeof area.vs_ok);
    memset(area.raw_ok, 0, sizeof area.raw_ok);
}

// One 6502 run of the arcade's code on the working images, with this rebuild's ports.
int run6502(cpu_state* regs, int limit) {
    int n = cpu_sandbox_run(regs, RETURN_STOP, sram, swram, limit, &job.ports);
    job.left -= n >= 0 ? n : limit;
    return n;
}

// The state's remake call in sb: started on the first visit, run within what is left of
// this call's steps. true when it has finished (job.result), false to come back later.
bool remake_call(uint32_t addr, int near, int limit) {
    if (!job.calling) {
        snes_job_start(&job.call, sb, addr, near, limit);
        job.calling = 1;
    }
    int32_t before = job.call.steps;
    int done = snes_job_run(&job.call, job.left, &job.result);
    job.left -= job.call.steps - before;
    if (!done) return false;
    job.calling = 0;
    return true;
}

int loop_world(int k) { return vs_prg((uint16_t)(grom::loop_tables_world + k)); }
int loop_page(int k) { return vs_prg((uint16_t)(grom::loop_tables_page + k)); }

int misses(const uint8_t* ram_image) {
    int n = 0;
    for (int j = 0; j < 32; j++)
        for (int row = 0; row < 13; row++) {
            uint8_t b = area.vs_ok[j] ? area.vs_cols[j][row] : 0;
            uint8_t d = vs_prg((uint16_t)(grom::metatile_thresholds + (b >> 6)));
            uint8_t want = b >= d ? b : 0;
            uint16_t at = (uint16_t)(metatile_map + (j < 16 ? 0 : 0xD0) + 16 * row + (j & 15));
            if (want != ram_image[at]) n++;
        }
    return n;
}

// Columns from..end-1, at most 512.
void replay_start(int from, int end) {
    replay_run& p = job.rp;
    p.step = RP_ARCADE;
    p.c = from;
    p.from = from;
    p.end = end;
    p.last = from + MAX_REPLAY < end ? from + MAX_REPLAY : end;
}

void replay_fail() {
    job.rp.result = -1;
    job.rp.step = RP_DONE;
}

// true when the replay is over (rp.result), false to come back in the next call.
bool replay_run_steps() {
    replay_run& p = job.rp;
    for (;;) {
        switch (p.step) {
        case RP_ARCADE: {
            if (p.c >= p.last) {
                p.result = p.last;
                p.step = RP_DONE;
                break;
            }
            if (job.left <= 0) return false;
            sram[parse_page] = (uint8_t)(p.c >> 4);
            sram[parse_column] = (uint8_t)(p.c & 15);
            cpu_state regs = job.image;
            sram[0x100 + regs.s] = 0xFF;
            sram[0x100 + ((regs.s - 1) & 0xFF)] = 0xFF;
            regs.s = (uint8_t)(regs.s - 2);
            regs.pc = PARSER_CORE;
            if (run6502(&regs, ARCADE_COLUMN_LIMIT) < 0) {
                replay_fail();
                break;
            }
            int j = p.c & 31;
            memcpy(area.vs_cols[j], sram + area_col_buf.base, 13);
            p.x = sram[area_col_ofs];
            sram[area_col_ofs] = (uint8_t)((p.x + 1) & 31);
            if (p.c >= p.end - 64) {
                memcpy(snap[p.c & 63], sb->wram, 8192);
                snap_col[p.c & 63] = p.c;
            }
            sb->wram[parse_page] = (uint8_t)(p.c >> 4);
            sb->wram[parse_column] = (uint8_t)(p.c & 15);
            sb->wram[area_col_ofs] = (uint8_t)(p.x & 31);
            p.step = RP_REMAKE;
            break;
        }
        case RP_REMAKE:
            if (!remake_call(rc::column, 1, 200000)) return false;
            if (job.result < 0) {
                replay_fail();
                break;
            }
            area.col_id[p.c & 31] = p.c;
            column_parsed(p.c & 31, sb->wram);
            area.vs_ok[p.c & 31] = 1;
            p.c++;
            p.step = RP_ARCADE;
            break;
        case RP_DONE:
            return true;
        }
    }
}

// To the loop's page, take loop k as the game does, then on to end.
void replay_loop_start(int from, int end, int k) {
    job.lp.step = LP_TO_LOOP;
    job.lp.k = k;
    job.lp.L = loop_page(k) * 16;
    job.lp.end = end;
    replay_start(from, job.lp.L);
}

// true when it is over (rp.result), false to come back.
bool replay_loop_run_steps() {
    loop_run& l = job.lp;
    for (;;) {
        switch (l.step) {
        case LP_TO_LOOP:
            if (!replay_run_steps()) return false;
            if (job.rp.result != l.L) {
                job.rp.result = -1;
                l.step = LP_DONE;
                break;
            }
            sram[obj_parse_page] = (uint8_t)(sram[obj_parse_page] - 4);
            sram[obj_page_set_flag] = 0;
            sram[area_list_ofs] = swram[area_extra_data[l.k] - 0x6000];
            loop_back(sb->wram, sram);
            replay_start(l.L - 64, l.end);
            l.step = LP_AFTER_LOOP;
            break;
        case LP_AFTER_LOOP:
            if (!replay_run_steps()) return false;
            l.step = LP_DONE;
            break;
        case LP_DONE:
            return true;
        }
    }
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

// The search after a restored snapshot for the area start the screen belongs to.
void find_restored_start() {
    jumped = 0;
    area_start.valid = 0;
    int sub = job.cur[4];
    int g = data_is(job.cur[3] & 3, sub & 0x1F);
    const visit_rec* found = nullptr;
    for (int pass = 0; pass < 2 && !found; pass++) {
        if (pass == 0 && g != 1) continue;
        for (int n = 0; n < 16 && !found; n++) {
            const visit_rec& v = visits[(visit_head - 1 - n) & 15];
            if (!v.valid || v.frame > ppu.frame || v.id[4] != sub) continue;
            if (pass == 0 ? memcmp(v.id, job.cur, 4) == 0 : data_is(v.id[3] & 3, sub & 0x1F) == 1) found = &v;
        }
    }
    if (found) {
        memcpy(job.cur, found->id, 5);
        int n = 0;
        for (const loop_rec& l : loops_seen)
            if (l.frame && l.frame <= ppu.frame && l.key == found->frame && l.epoch == found->epoch) n++;
        if (ram[parse_column] == 0 && loop_pending(found->id[0])) n++;
        if (found->page <= ram[view_left_page] + 4 * n) area_start = *found;
    } else if (g == 0) {
        for (int k = 0; k < 4; k++)
            if (data_is(k, sub & 0x1F)) {
                job.cur[3] = (uint8_t)k;
                break;
            }
    }
}

bool in_step() {
    const visit_rec& a = area.applied;
    if (!a.valid || !area_start.valid || a.frame != area_start.frame || a.epoch != area_start.epoch ||
        a.page != area_start.page || memcmp(a.id, area_start.id, 5) != 0)
        return false;
    if (!area.ready || memcmp(area.id, job.cur, 5) != 0 || !same_data()) return false;
    int t1 = job.T - 1;
    if (t1 != last_world || !area.raw_ok[t1 & 31] || area.col_id[t1 & 31] != t1) return false;
    int upto_now = 0, upto_stamp = 0;
    for (const loop_rec& l : loops_seen)
        if (l.key == a.frame && l.epoch == a.epoch && l.frame) {
            if (l.frame <= ppu.frame) upto_now++;
            if (l.frame <= area.last_stamp) upto_stamp++;
        }
    return upto_now == upto_stamp;
}

void put_header(uint8_t* image) {
    uint8_t hv[9];
    area_header(rr, hv);
    for (int i = 0; i < 9; i++) image[header_vars[i]] = hv[i];
}

// Everything up to the remake's area set-up. true when the remake calls follow, false
// when the rebuild ends here.
bool begin() {
    area.dirty = 0;
    if (left_behind.pending && !left_behind.stamped) {
        left_behind.stamped = 1;
        left_behind.resync_frame = ppu.frame;
    }
    job.frame = ppu.frame;
    memcpy(cap_ram, ram, sizeof cap_ram);
    memcpy(cap_wram, cart.wram, sizeof cap_wram);
    cap_cpu = cpu;
    for (int i = 0; i < 5; i++) job.cur[i] = ram[area_id_addr[i]];
    job.T = target_column(ram);
    if (jumped) find_restored_start();
    if (in_step()) {
        area.last_stamp = ppu.frame;
        return false;
    }

    memcpy(rr, ram, sizeof rr);
    area.ready = 0;
    area.loop_flag = 0;
    memset(area.vs_ok, 0, sizeof area.vs_ok);
    for (int i = 0; i < 5; i++) rr[area_id_addr[i]] = job.cur[i];
    memcpy(sram, rr, sizeof sram);
    memset(area.raw_ok, 0, sizeof area.raw_ok);
    memcpy(swram, cap_wram, sizeof swram);

    job.e = -1;
    if (area_start.valid && ids_equal(area_start.id, rr)) {
        job.e = area_start.page;
        sram[entry_mode] = 0;
        sram[player_block_b] = (uint8_t)job.e;
    }

    // The arcade's area set-up, returning to $0000 through a planted $FFFF, with the
    // VRAM increment of 1 its writes expect.
    mem_sandbox_begin(&job.ports);
    job.ports.ctrl &= (uint8_t)~4;
    job.image = cap_cpu;
    sram[0x01F0] = 0xFF;
    sram[0x01EF] = 0xFF;
    job.image.s = 0xF0 - 2;
    job.image.pc = AREA_START;
    if (run6502(&job.image, ARCADE_SETUP_LIMIT) < 0) return false;

    sram[area_kind] = job.cur[3];
    memcpy(swram, cap_wram, sizeof swram);
    memcpy(sram + area_list_ptr.base, cap_ram + area_list_ptr.base, 4);
    sram[level_index] = job.cur[1];
    sram[world_index] = job.cur[0];
    sram[area_index] = job.cur[2];
    sram[area_code] = cap_ram[area_code];
    put_header(sram);

    area.ready = 0;
    if (!sb_base || !sb) return false;
    memcpy(sb, sb_base, sizeof *sb);

    int kind = rr[area_kind] & 3;
    area.vm_area = area_map[kind][rr[area_sub_id] & 31];
    uint32_t first_at = remake_data::area_first + (uint32_t)kind;
    job.k = vm_in_image(first_at) ? (uint8_t)(area.vm_area - velmora_byte(first_at)) : area.vm_area;
    area.area_code = rr[area_code];
    for (int i = 0; i < 5; i++) area.id[i] = rr[area_id_addr[i]];
    area_inputs(sb, rr, (uint8_t)(kind * 32 + job.k));
    return true;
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
        uint8_t b = cap_wram[a - 0x6000];
        raw[2 + n++] = b;
        if (b == 0xFD) break;
    }
    memcpy(area.list, raw + 2, (size_t)n);
    area.list_len = n;
    int len = to_velmora_format(raw, n + 2, conv);
    placement_fix(conv, len);
    memcpy(sb->wram + rw::converted_list, conv, (size_t)len);
    point_at_converted_list(sb->wram);
}

void take_applied() {
    if (job.e == -1) {
        area.applied = {};
        return;
    }
    area.applied = area_start;
    area.loop_scroll = -1;
    uint64_t best = 0;
    for (const loop_rec& l : loops_seen)
        if (l.key == area.applied.frame && l.epoch == area.applied.epoch && l.frame && l.frame <= job.frame &&
            l.frame >= best) {
            best = l.frame;
            area.loop_scroll = l.scroll;
        }
}

bool loop_candidate(int k) {
    int L = loop_page(k) * 16;
    return loop_world(k) == job.cur[0] && job.S < L && L - 64 <= job.T && job.T < L - 32;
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

// The next candidate loop from job.k on: its replay starts (the straight one first when
// none was tried), or, with none left, the final replay. The state to go on with.
rs_state next_loop() {
    for (; job.k < 11; job.k++) {
        if (!loop_candidate(job.k)) continue;
        if (!job.tried) {
            if (!sb0) sb0 = (snes_sandbox*)malloc(sizeof(snes_sandbox));
            if (!sb0) break;
            keep_copies();
            job.tried = 1;
            replay_start(job.S, job.T);
            return RS_LOOP_STRAIGHT;
        }
        back_to_copies();
        replay_loop_start(job.S, job.T, job.k);
        return RS_LOOP_TRY;
    }
    if (job.tried) back_to_copies();
    for (int i = 0; i < 64; i++) snap_col[i] = -1;
    if (job.choice < 0 || loop_page(job.choice) * 16 - 64 == job.T) {
        replay_start(job.S, job.T);
        job.choice = -1;
    } else {
        replay_loop_start(job.S, job.T, job.choice);
    }
    return RS_REPLAY;
}

// After the replay (or a catch-up) ended at r: on to the columns the arcade game built
// while the rebuild waited, or done.
rs_state after_replay(int r) {
    job.r = r;
    if (r >= 0) last_world = r - 1;
    if (r >= 0 && ppu.frame != job.frame && ids_equal(area.id, ram)) {
        job.T = target_column(ram);
        if (job.T > r && job.T - r <= MAX_REPLAY) {
            replay_start(r, job.T);
            return RS_CATCH_UP;
        }
    }
    if (ppu.frame != job.frame) area.last_stamp = ppu.frame;
    area.ready = 1;
    return RS_DONE;
}

// The rebuild, resumable at every state. true when it is over.
bool run() {
    for (;;) {
        switch (job.state) {
        case RS_BEGIN:
            if (!begin()) return true;
            job.state = RS_SETUP;
            break;
        case RS_SETUP:
            if (!remake_call(rc::area_setup, 1, 400000)) return false;
            area.water = 0;
            job.c = sb->wram[area_code];
            if (sb->wram[rw::area_class] == 3 && sb->wram[rw::area_kind] != 3) {
                if (sb->wram[rw::area_kind] == 0) {
                    area_inputs(sb, rr, 0);
                    job.state = RS_WATER_SETUP;
                } else {
                    job.state = RS_CODE_CHECK;
                }
            } else {
                job.state = RS_OBJECTS;
            }
            break;
        case RS_WATER_SETUP:
            if (!remake_call(rc::area_setup, 1, 400000)) return false;
            job.state = sb->wram[rw::area_class] != 3 ? RS_WATER_OBJECTS : RS_WATER_BACK;
            if (job.state == RS_WATER_BACK) {
                memcpy(sb, sb_base, sizeof *sb);
                area_inputs(sb, rr, (uint8_t)job.c);
            }
            break;
        case RS_WATER_OBJECTS:
            if (!remake_call(rc::area_objects, 0, 4000000)) return false;
            sb->wram[rw::nmi_flag] = 0;
            job.state = RS_WATER_FRAME;
            break;
        case RS_WATER_FRAME:
            if (!remake_call(rc::frame, 0, 400000)) return false;
            area.water = 1;
            memcpy(water_tiles, sb->snesppu.vram + (((sb->snesppu.bg12nba + 1) * 8192) & 0xE000), 4096);
            memcpy(sb, sb_base, sizeof *sb);
            area_inputs(sb, rr, (uint8_t)job.c);
            job.state = RS_WATER_BACK;
            break;
        case RS_WATER_BACK:
            if (!remake_call(rc::area_setup, 1, 400000)) return false;
            job.state = RS_CODE_CHECK;
            break;
        case RS_CODE_CHECK:
            if (!remake_call(rc::area_code_of, 0, 100000)) return false;
            if ((sb->cpu816.A & 0xFF) != job.c) {
                area_inputs(sb, rr, (uint8_t)sb->cpu816.A);
                job.state = RS_CODE_SETUP;
            } else {
                job.state = RS_OBJECTS;
            }
            break;
        case RS_CODE_SETUP:
            if (!remake_call(rc::area_setup, 1, 400000)) return false;
            job.state = RS_CODE_OBJECTS;
            break;
        case RS_CODE_OBJECTS:
            if (!remake_call(rc::area_objects, 0, 4000000)) return false;
            sb->wram[rw::nmi_flag] = 0;
            job.state = RS_CODE_FRAME;
            break;
        case RS_CODE_FRAME:
            if (!remake_call(rc::frame, 0, 400000)) return false;
            memcpy(vram_keep, sb->snesppu.vram, sizeof vram_keep);
            memcpy(sb, sb_base, sizeof *sb);
            memcpy(sb->snesppu.vram, vram_keep, sizeof vram_keep);
            area_inputs(sb, rr, (uint8_t)job.c);
            job.state = RS_CODE_BACK;
            break;
        case RS_CODE_BACK:
            if (!remake_call(rc::area_setup, 1, 400000)) return false;
            job.state = RS_OBJECTS;
            break;
        case RS_OBJECTS:
            if (!job.calling) {
                put_header(sb->wram);
                copy_object_list();
            }
            if (!remake_call(rc::area_objects, 0, 4000000)) return false;
            job.state = RS_OBJECTS_FINISH;
            break;
        case RS_OBJECTS_FINISH:
            if (!remake_call(rc::area_finish, 0, 100000)) return false;
            area.wram_pages = count_pages();
            area.loop_scroll = -1;
            sb->wram[rw::nmi_flag] = 0;
            job.state = RS_FRAME;
            break;
        case RS_FRAME:
            if (!remake_call(rc::frame, 0, 400000)) return false;
            if (area.water)
                memcpy(sb->snesppu.vram + ((sb->snesppu.bg12nba * 8192 + 24576) & 0xE000), water_tiles, 4096);
            area.start_pending = 0;
            clear_flags();
            take_applied();
            area.last_stamp = job.frame;
            job.S = parse_column_of(sram);
            job.choice = -1;
            job.tried = 0;
            job.best = INT_MAX;
            job.k = 0;
            job.state = next_loop();
            break;
        case RS_LOOP_STRAIGHT:
            if (!replay_run_steps()) return false;
            job.best = job.rp.result == job.T ? misses(rr) : INT_MAX;
            back_to_copies();
            replay_loop_start(job.S, job.T, job.k);
            job.state = RS_LOOP_TRY;
            break;
        case RS_LOOP_TRY:
            if (!replay_loop_run_steps()) return false;
            if (job.rp.result == job.T) {
                int m = misses(rr);
                if (m < job.best) {
                    job.best = m;
                    job.choice = job.k;
                }
            }
            job.k++;
            job.state = next_loop();
            break;
        case RS_REPLAY:
            if (!(job.choice < 0 ? replay_run_steps() : replay_loop_run_steps())) return false;
            job.state = after_replay(job.rp.result);
            break;
        case RS_CATCH_UP:
            if (!replay_run_steps()) return false;
            job.state = after_replay(job.rp.result);
            break;
        case RS_DONE:
            return true;
        }
    }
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
    if (area.list_len == 0) return 0;
    uint16_t p = (uint16_t)(ram[area_list_ptr.base] | (ram[area_list_ptr.base + 1] << 8));
    for (int i = 0; i < area.list_len; i++) {
        uint32_t a = (uint32_t)p + (uint32_t)i;
        if (a < 0x6000 || a > 0x67FF || cart.wram[a - 0x6000] != area.list[i]) return 0;
    }
    return 1;
}

void area_inputs(snes_sandbox* s, const uint8_t* R, uint8_t v) {
    uint8_t* w = s->wram;
    w[area_code] = v;
    for (uint16_t a : {world_index, level_index, area_index, turn_player, power_level, player_block_b, entry_mode,
                       area_entry_page})
        w[a] = R[a];
    if (area_start.valid && ids_equal(area_start.id, R)) {
        w[entry_mode] = 0;
        w[player_block_b] = area_start.page;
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

void resync() {
    if (area.dirty || !job.active) {
        memset(&job, 0, sizeof job);
        job.active = 1;
        job.state = RS_BEGIN;
    }
    job.left = resync_budget > 0 ? resync_budget : INT64_MAX;
    if (run()) job.active = 0;
}

int resync_busy() { return job.active; }

void resync_cancel() { job.active = 0; }
