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
#include "remake/velmora_internal.h"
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

const uint16_t header_vars[9] = {area_bg_kind,    scenery_back, area_style, alt_terrain_flag, terrain_pattern,
                                 area_entry_kind, area_hdr_b,   scenery_front, speedup_flag};
uint8_t rr[2048];
uint8_t sram[2048];
uint8_t swram[2048];
// About 5 ms of 65816 and 6502 interpretation on a desktop machine.
int64_t resync_budget = 500000;

namespace {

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

struct replay_run {
    int pc;
    cpu_state image;
    int c, from, end, last;
    int x;
    int result;
};

struct resync_job {
    int active;
    int pc;
    int64_t left;                // steps this call may still take
    uint64_t frame;              // ppu.frame when it began
    uint8_t cur[5];              // the identity worked on
    int T;
    int S;
    int e;
    int c;
    int k, choice, tried, best;
    int r;
    int result;
    cpu_state image;             // the arcade's registers after the area set-up
    sandbox_ppu ports;           // the 6502 sandbox's PPU ports for this rebuild
    snes_job call;
    replay_run rp;
    int loop_k, loop_L;          // replay_loop
    int loop_pc;
};

resync_job job;

bool ids_equal(const uint8_t* a, const uint8_t* ram_image) {
    for (int i = 0; i < 5; i++)
        if (a[i] != ram_image[area_id_addr[i]]) return false;
    return true;
}

int column_of(const uint8_t* r) { return r[parse_page] * 16 + (r[parse_column] & 15); }

void clear_flags() {
    memset(area.vs_ok, 0, sizeof area.vs_ok);
    memset(area.raw_ok, 0, sizeof area.raw_ok);
}

// One 6502 run of the arcade's code on the working images, with this rebuild's ports.
int run6502(cpu_state* regs, int limit) {
    sandbox_ppu outer = sbp;
    sbp = job.ports;
    int n = cpu_sandbox_run(regs, 0x0000, sram, swram, limit);
    job.ports = sbp;
    sbp = outer;
    job.left -= n >= 0 ? n : limit;
    return n;
}

// Runs the pending remake call; 1 when it finished (result in job.result).
bool run_call() {
    int32_t before = job.call.steps;
    int done = snes_job_run(&job.call, job.left, &job.result);
    job.left -= job.call.steps - before;
    return done != 0;
}

#define RS_YIELD_POINT(state) \
    state = __LINE__;         \
    [[fallthrough]];          \
    case __LINE__:
// Starts a remake call in sb and comes back here until it is done.
#define RS_CALL(state, addr, near, limit)                                         \
    snes_job_start(&job.call, sb, addr, near, limit);                             \
    RS_YIELD_POINT(state) if (!run_call()) return 0;

int loop_world(int k) { return vs_prg((uint16_t)(0xBF84 + k)); }
int loop_page(int k) { return vs_prg((uint16_t)(0xBF8F + k)); }

int misses(const uint8_t* ram_image) {
    int n = 0;
    for (int j = 0; j < 32; j++)
        for (int row = 0; row < 13; row++) {
            uint8_t b = area.vs_ok[j] ? area.vs_cols[j][row] : 0;
            uint8_t d = vs_prg((uint16_t)(0xA3DF + (b >> 6)));
            uint8_t want = b >= d ? b : 0;
            uint16_t at = (uint16_t)((j < 16 ? 0x0500 : 0x05D0) + 16 * row + (j & 15));
            if (want != ram_image[at]) n++;
        }
    return n;
}

// replay: columns from..end-1 (at most 512). 1 finished (result in rp.result), 0 to come back.
void replay_start(const cpu_state* image, int from, int end) {
    replay_run& p = job.rp;
    p.pc = 0;
    p.image = *image;
    p.from = from;
    p.end = end;
    p.last = from + 512 < end ? from + 512 : end;
}

int replay_step() {
    replay_run& p = job.rp;
    switch (p.pc) {
    case 0:
        for (p.c = p.from; p.c < p.last; p.c++) {
            RS_YIELD_POINT(p.pc)
            if (job.left <= 0) return 0;
            {
                sram[parse_page] = (uint8_t)(p.c >> 4);
                sram[parse_column] = (uint8_t)(p.c & 15);
                cpu_state regs = p.image;
                sram[0x100 + regs.s] = 0xFF;
                sram[0x100 + ((regs.s - 1) & 0xFF)] = 0xFF;
                regs.s = (uint8_t)(regs.s - 2);
                regs.pc = 0xA2D7;
                if (run6502(&regs, 100000) < 0) {
                    p.result = -1;
                    p.pc = -1;
                    return 1;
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
            }
            RS_CALL(p.pc, 0x03A436, 1, 200000)
            if (job.result < 0) {
                p.result = -1;
                p.pc = -1;
                return 1;
            }
            area.col_id[p.c & 31] = p.c;
            column_parsed(p.c & 31, sb->wram);
            area.vs_ok[p.c & 31] = 1;
        }
        p.result = p.last;
        p.pc = -1;
        return 1;
    default:
        return 1;
    }
}

// replay_loop: to the loop's page, take loop k as the game does, then on to end.
void replay_loop_start(int from, int end, int k) {
    job.loop_k = k;
    job.loop_L = loop_page(k) * 16;
    job.loop_pc = 0;
    job.r = end;
    replay_start(&job.image, from, job.loop_L);
}

int replay_loop_step() {
    switch (job.loop_pc) {
    case 0:
        RS_YIELD_POINT(job.loop_pc)
        if (!replay_step()) return 0;
        if (job.rp.result != job.loop_L) {
            job.rp.result = -1;
            job.loop_pc = -1;
            return 1;
        }
        sram[obj_parse_page] = (uint8_t)(sram[obj_parse_page] - 4);
        sram[obj_page_set_flag] = 0;
        sram[area_list_ofs] = swram[job.loop_k];
        loop_back(sb->wram, sram);
        replay_start(&job.image, job.loop_L - 64, job.r);
        RS_YIELD_POINT(job.loop_pc)
        if (!replay_step()) return 0;
        job.loop_pc = -1;
        return 1;
    default:
        return 1;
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

// Steps 3 and 4 of the search after a restored snapshot.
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

// Steps 1 to 10: everything up to the remake's area set-up, in one go.
// 1 when the remake calls follow, 0 when the rebuild ends here.
int begin() {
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
    job.T = column_of(ram) + ((ram[parse_tasks_left] & 0xFB) ? 1 : 0);
    if (jumped) find_restored_start();
    if (in_step()) {
        area.last_stamp = ppu.frame;
        return 0;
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

    // The arcade's area set-up, returning to $0000 through a planted $FFFF.
    uint8_t ctrl = ppu.ctrl;
    ppu.ctrl = (uint8_t)(ctrl & ~4);
    sandbox_ppu outer = sbp;
    mem_sandbox_begin();
    job.ports = sbp;
    sbp = outer;
    ppu.ctrl = ctrl;
    job.image = cap_cpu;
    sram[0x01F0] = 0xFF;
    sram[0x01EF] = 0xFF;
    job.image.s = 0xF0 - 2;
    job.image.pc = 0x965C;
    if (run6502(&job.image, 200000) < 0) return 0;

    sram[area_kind] = job.cur[3];
    memcpy(swram, cap_wram, sizeof swram);
    memcpy(sram + 0xE7, cap_ram + 0xE7, 4);
    sram[level_index] = job.cur[1];
    sram[world_index] = job.cur[0];
    sram[area_index] = job.cur[2];
    sram[area_code] = cap_ram[area_code];
    uint8_t hv[9];
    area_header(rr, hv);
    for (int i = 0; i < 9; i++) sram[header_vars[i]] = hv[i];

    area.ready = 0;
    if (!sb_base || !sb) return 0;
    memcpy(sb, sb_base, sizeof *sb);

    int kind = rr[area_kind] & 3;
    area.vm_area = area_map[kind][rr[area_sub_id] & 31];
    uint32_t first_at = velmora_reloc(0x04C190 + (uint32_t)kind);
    bool past = !vm.rom || vm_offset(first_at) >= vm.size;
    job.k = past ? area.vm_area : (uint8_t)(area.vm_area - vm_rom_byte(first_at));
    area.area_code = rr[area_code];
    for (int i = 0; i < 5; i++) area.id[i] = rr[area_id_addr[i]];
    area_inputs(rr, (uint8_t)(kind * 32 + job.k));
    return 1;
}

int count_pages() {
    int n = 0;
    while (n < 16) {
        const uint8_t* b = sb->wram + 0x2000 + 2048 * n;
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
    memcpy(sb->wram + 0x1E000, conv, (size_t)len);
    sb->wram[0x00FA] = 0x02;
    sb->wram[0x00FB] = 0xE0;
    sb->wram[0x00FC] = 0x7F;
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

// The rebuild, resumable at every yield point. 1 when it is over.
int run() {
    switch (job.pc) {
    case 0:
        if (!begin()) return 1;
        RS_CALL(job.pc, 0x039E0C, 1, 400000)
        area.water = 0;
        job.c = sb->wram[area_code];
        if (sb->wram[0x00BA] == 3 && sb->wram[0x005C] != 3) {
            if (sb->wram[0x005C] == 0) {
                area_inputs(rr, 0);
                RS_CALL(job.pc, 0x039E0C, 1, 400000)
                if (sb->wram[0x00BA] != 3) {
                    RS_CALL(job.pc, 0x04956B, 0, 4000000)
                    sb->wram[0x0154] = 0;
                    RS_CALL(job.pc, 0x038003, 0, 400000)
                    area.water = 1;
                    memcpy(water_tiles, sb->snesppu.vram + (((sb->snesppu.bg12nba + 1) * 8192) & 0xE000), 4096);
                }
                memcpy(sb, sb_base, sizeof *sb);
                area_inputs(rr, (uint8_t)job.c);
                RS_CALL(job.pc, 0x039E0C, 1, 400000)
            }
            RS_CALL(job.pc, 0x04C01F, 0, 100000)
            if ((sb->cpu816.A & 0xFF) != job.c) {
                area_inputs(rr, (uint8_t)sb->cpu816.A);
                RS_CALL(job.pc, 0x039E0C, 1, 400000)
                RS_CALL(job.pc, 0x04956B, 0, 4000000)
                sb->wram[0x0154] = 0;
                RS_CALL(job.pc, 0x038003, 0, 400000)
                memcpy(vram_keep, sb->snesppu.vram, sizeof vram_keep);
                memcpy(sb, sb_base, sizeof *sb);
                memcpy(sb->snesppu.vram, vram_keep, sizeof vram_keep);
                area_inputs(rr, (uint8_t)job.c);
                RS_CALL(job.pc, 0x039E0C, 1, 400000)
            }
        }
        {
            uint8_t hv[9];
            area_header(rr, hv);
            for (int i = 0; i < 9; i++) sb->wram[header_vars[i]] = hv[i];
        }
        copy_object_list();
        RS_CALL(job.pc, 0x04956B, 0, 4000000)
        RS_CALL(job.pc, 0x049A88, 0, 100000)
        area.wram_pages = count_pages();
        area.loop_scroll = -1;
        sb->wram[0x0154] = 0;
        RS_CALL(job.pc, 0x038003, 0, 400000)
        if (area.water)
            memcpy(sb->snesppu.vram + ((sb->snesppu.bg12nba * 8192 + 24576) & 0xE000), water_tiles, 4096);
        area.start_pending = 0;
        clear_flags();
        take_applied();
        area.last_stamp = job.frame;

        // Which castle loop, if any, the arcade game took before the column it is at.
        job.S = column_of(sram);
        job.choice = -1;
        job.tried = 0;
        job.best = INT_MAX;
        for (job.k = 0; job.k < 11; job.k++) {
            if (!loop_candidate(job.k)) continue;
            if (!job.tried) {
                if (!sb0) sb0 = (snes_sandbox*)malloc(sizeof(snes_sandbox));
                if (!sb0) break;
                keep_copies();
                job.tried = 1;
                replay_start(&job.image, job.S, job.T);
                RS_YIELD_POINT(job.pc)
                if (!replay_step()) return 0;
                job.best = job.rp.result == job.T ? misses(rr) : INT_MAX;
            }
            back_to_copies();
            replay_loop_start(job.S, job.T, job.k);
            RS_YIELD_POINT(job.pc)
            if (!replay_loop_step()) return 0;
            if (job.rp.result == job.T) {
                int m = misses(rr);
                if (m < job.best) {
                    job.best = m;
                    job.choice = job.k;
                }
            }
        }
        if (job.tried) back_to_copies();

        for (int i = 0; i < 64; i++) snap_col[i] = -1;
        if (job.choice < 0 || loop_page(job.choice) * 16 - 64 == job.T) {
            replay_start(&job.image, job.S, job.T);
            RS_YIELD_POINT(job.pc)
            if (!replay_step()) return 0;
        } else {
            replay_loop_start(job.S, job.T, job.choice);
            RS_YIELD_POINT(job.pc)
            if (!replay_loop_step()) return 0;
        }
        job.r = job.rp.result;
        if (job.r >= 0) last_world = job.r - 1;

        // Columns the arcade game built while this rebuild waited for its next call.
        while (job.r >= 0 && ppu.frame != job.frame && ids_equal(area.id, ram)) {
            job.T = column_of(ram) + ((ram[parse_tasks_left] & 0xFB) ? 1 : 0);
            if (job.T <= job.r || job.T - job.r > 512) break;
            replay_start(&job.image, job.r, job.T);
            RS_YIELD_POINT(job.pc)
            if (!replay_step()) return 0;
            job.r = job.rp.result;
            if (job.r >= 0) last_world = job.r - 1;
        }
        if (ppu.frame != job.frame) area.last_stamp = ppu.frame;
        area.ready = 1;
        return 1;
    default:
        return 1;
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

void area_inputs(const uint8_t* R, uint8_t v) {
    uint8_t* w = sb->wram;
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

void resync() {
    if (area.dirty || !job.active) {
        memset(&job, 0, sizeof job);
        job.active = 1;
    }
    job.left = resync_budget > 0 ? resync_budget : INT64_MAX;
    if (run()) job.active = 0;
}

int resync_busy() { return job.active; }

void resync_cancel() { job.active = 0; }
