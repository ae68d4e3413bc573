// The widescreen view: copies of the machine at three program addresses, replays of the
// game's own code from them (band sprites, the page before the area), the level window and
// the widened picture.
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/hooks.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sandbox.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <climits>
#include <cstring>

namespace gr = game_ram;
namespace gc = game_code;

// Pixels left of the screen to which the band walk may reach; below 1, bandwalk_patch returns at
// once and changes nothing.
int32_t widescreen_walk;
// Zero hides the rebuilt page, but fill_shown still carries the rebuild on, so the page can be
// ready when this is set again.
uint8_t widescreen_fill = 1;
uint8_t widescreen_sprites = 1;

namespace {

// The most instructions one sandbox run may take, summed over its slices; a run that reaches its
// limit is given up.
enum { FILL_SETUP_LIMIT = 100000, FILL_REST_LIMIT = 200000, FILL_STEP_LIMIT = 100000, REPLAY_LIMIT = 200000 };

// ---- copies of the machine ----

// Called with every address before anything of the view's own (the remake's tracking).
pc_hook_fn first_hook;
engine_snapshot area_copy;
// Four slots are reused in turn, so a copy counts only when its frame number also matches;
// shown_copy checks that.
engine_snapshot copies[4];       // slot: the frame counter's low two bits
// Incremented before use, so a taken copy has a number from 1 up and a zeroed cache entry or fill
// matches none.
int32_t copy_gen;
int32_t looped;
int32_t last_parse = -1;

void take_copy(engine_snapshot& s, uint16_t pc) {
    s.frame = (int64_t)ppu.frame;
    s.valid = 1;
    s.gen = ++copy_gen;
    s.cpu = cpu;
    s.cpu.pc = pc;
    memcpy(s.ram, ram, sizeof s.ram);
    memcpy(s.wram, cart.wram, sizeof s.wram);
}

int screen_left(const uint8_t* r) { return gr::view_left_of(r); }
int parser_x(const uint8_t* r) { return gr::parser_x_of(r); }

// The 16-bit edge cells lo (low byte) and hi (page) moved by delta, with the carry.
void move_edge(uint8_t* r, uint16_t page_cell, uint16_t x_cell, int delta) {
    // Masking to 16 bits carries between the cells: page 1, x $10 is 272, and a delta of -112
    // gives 160, page 0, x $A0.
    int v = (r[page_cell] * 256 + r[x_cell] + delta) & 0xFFFF;
    r[page_cell] = (uint8_t)(v >> 8);
    r[x_cell] = (uint8_t)v;
}

// ---- band sprites ----

struct replay_entry {
    int32_t gen;
    int32_t off;
    int32_t ok;
    uint8_t oam[256];
};
// One entry per direction; a second offset of the same sign replaces the first, hence the offset
// stored in the entry.
replay_entry cache[3];           // negative offsets, offset 0, positive offsets
uint8_t replay_ram[2048];
uint8_t replay_wram[2048];

// ---- the page before the area ----

fill_record fill = {0, -1, 0, {}, {}, {}, 0};
// The rebuild's own RAM has to outlive a call, because a run may pause in one frame and go on in a
// later one.
uint8_t fill_ram[2048];
uint8_t fill_wram[2048];

// ---- the widened picture ----

int32_t line_world[240];
int32_t frame_left;
int32_t fill_on;

// Compares generations, not success: a rebuild that failed for this area start is not tried again
// until the next one.
bool fill_due() { return area_copy.valid && area_copy.gen != fill.gen; }
void fill_continue();

}  // namespace

// The VRAM records at $0341 of the replay's RAM into the fill's name tables, as the NMI
// would draw them into the PPU's.
void fill_apply_column_list(const uint8_t* r) {
    // A record is address high, address low, control byte, then data; a zero high byte ends the
    // list. The loop bound keeps the header and first data byte inside the 2048 bytes.
    int i = gr::vram_col_list;
    while (i <= 0x7FC) {
        uint8_t hi = r[i];
        if (!hi) return;
        uint16_t addr = (uint16_t)(hi << 8 | r[i + 1]);
        uint8_t ctl = r[i + 2];
        // Bit 7 steps down a column, bit 6 repeats one byte, and the low six bits count. Control
        // $87 writes 7 bytes, each 32 apart, and the record takes 10 bytes; with bit 6 set as well
        // it would take 4.
        int step = (ctl & 0x80) ? 32 : 1, repeat = ctl & 0x40, count = ctl & 0x3F;
        for (int k = 0; k < count; k++) {
            int d = repeat ? i + 3 : i + 3 + k;
            if (d > 0x7FF) return;
            uint16_t a = addr & 0x3FFF;
            // Palette addresses from $3F00 up are dropped, since only name tables are rebuilt
            // here.
            if (a >= 0x2000 && a < 0x3F00) fill.nt[ppu.nt_map[(a >> 10) & 3] + (a & 0x3FF)] = r[d];
            addr = (uint16_t)(addr + step);
        }
        i += repeat ? 4 : 3 + count;
    }
}

namespace {

uint8_t fill_colour() { return cart.vs && cart.vs_ppu == 5 ? 0x14 : 0x0F; }

uint8_t chr_byte(uint16_t addr) { return mapper_chr_bank_ptr(ppu.line0_chr_bank[(addr >> 10) & 7])[addr & 0x3FF]; }

// Colour of the level at screen x outside the picture. Returns 0 and leaves the outputs unset
// where no level data exists, so callers must test the result first.
int band_bg(int line, int x, int sx, int sy, int lo, int hi, uint8_t* colour, int* opaque) {
    int w = line_world[line] == INT32_MIN ? frame_left : line_world[line];
    // World positions left of the area's start come from the rebuilt page, which is 256 wide. With
    // fill.left 512 and the line at 520, x -20 is world 500 and is drawn; x -270 is world 250 and
    // is not.
    if (fill_on && w + x < fill.left) {
        if (!fill.valid || w + x < fill.left - 256) return 0;
        *colour = nt_pixel(fill.nt, line, x, sx, sy, opaque);
        return 1;
    }
    if (x < lo || x >= hi) return 0;
    *colour = nt_pixel(ppu.nt_ram, line, x, sx, sy, opaque);
    return 1;
}

// Finds which screen columns the name tables still hold, from the parser's position relative to
// the screen. Returns 0, with lo and hi untouched, when that distance or the scroll does not look
// like normal play.
int level_window_loop(int32_t* lo, int32_t* hi, int loop) {
    int sl = screen_left(ram);
    int c = (int16_t)(parser_x(ram) - sl);
    if (c < 256 || c > 448) return 0;
    // Searches upwards for the lowest line with the background on, ignoring lines above 64, so
    // that its scroll can be compared with the game's own left edge.
    int y = 239;
    while (y >= 64 && !(ppu.line_mask[y] & PPUMASK_BG)) y--;
    if (y < 64) return 0;
    // The scroll is known only modulo 512, so a difference of up to 8 pixels either way appears as
    // 0 to 8 or 504 to 511.
    int d = (ppu_line_scroll_x(y) - sl) & 511;
    if (!(d <= 8 || d >= 504)) return 0;
    // The two name tables form a ring 512 pixels wide that the parser overwrites as it goes; 480
    // of them are used, clear of its position. A c of 320 gives a window from -176 up to 304.
    int l = c - 496;
    // Stops at world 0, before which there is no level; after a loop back the columns to the left
    // are real even there.
    if (l < -sl && !loop) l = -sl;
    *lo = l;
    *hi = c - 16;
    return 1;
}

// The replayed sprites of one band, with the PPU's priority rules, over the band pixels.
void draw_sprites(uint8_t* pixels, int xs, int first, int width, int lines, int lo, int hi) {
    // Pass 0 does the left band and pass 1 the right, each from a replay whose view is moved 112
    // pixels that way. A sprite at screen x -20 has X byte 92 in the left replay, and 92 - 112
    // gives -20 again.
    for (int pass = 0; pass < 2; pass++) {
        int a, b, o;
        if (pass == 0) {
            a = xs > lo ? xs : lo;
            // The bands reach 8 pixels into the picture so that a sprite straddling the edge gets
            // its inner part too.
            b = xs + width < 8 ? xs + width : 8;
            o = -112;
        } else {
            a = xs > 248 ? xs : 248;
            b = xs + width < hi ? xs + width : hi;
            o = 112;
        }
        if (a >= b) continue;
        const engine_snapshot* s = shown_copy(0);
        if (!s) continue;
        uint8_t rep[256];
        if (!engine_oam(o, rep, 0)) continue;

        int px = (int16_t)(s->ram[gr::obj_x_page[0]] * 256 + s->ram[gr::obj_x[0]] - screen_left(s->ram));
        int first_player = s->ram[gr::obj_oam_ofs[0]] / 4;
        int taken[64], n = 0;
        for (int j = 0; j < 64; j++) {
            const uint8_t* R = rep + 4 * j;
            const uint8_t* Q = ppu.oam + 4 * j;
            // Y above 238 is off screen. An entry identical to the real one did not move with the
            // view, so it is tied to the screen and has no place in the band.
            if (R[0] > 238 || memcmp(R, Q, 4) == 0) continue;
            bool player = j >= first_player && j < first_player + 8;
            int rx = R[3] + o;
            if (player) {
                // A player sprite is taken only if the real one is hidden, and only within a
                // signed byte of the player's x, which rejects pieces whose X wrapped round. For
                // other sprites, an entry that matches the real one except for a disagreeing X is
                // left out.
                if (Q[0] > 238 && rx - px >= -128 && rx - px <= 127) taken[n++] = j;
            } else if (Q[0] > 238 || Q[0] != R[0] || Q[1] != R[1] || Q[2] != R[2] || Q[3] == rx) {
                taken[n++] = j;
            }
        }
        if (!n) continue;

        // A band pixel's colour index, marked drawn, and behind the background as its
        // sprite's attribute says.
        enum : uint8_t { DRAWN = 0x40, BEHIND = 0x80, BOTH_LEFT = PPUMASK_BG_LEFT | PPUMASK_SPRITE_LEFT };
        // Large enough for either band: lo is at least -240, so the left pass spans at most 248
        // pixels, and the right pass fewer.
        uint8_t buf[512];
        for (int r = 0; r < lines; r++) {
            int y = first + r;
            if (y < 0 || y > 239) continue;
            uint8_t mask = ppu.line_mask[y];
            if (!(mask & PPUMASK_SPRITES)) continue;
            uint8_t ctrl = ppu.line_ctrl[y];
            int height = (ctrl & PPUCTRL_SPRITE_8X16) ? 16 : 8;
            memset(buf, 0, (size_t)(b - a));
            bool any = false;
            // Goes from the last sprite to the first so that the lower index overwrites and wins,
            // its priority bit included, as in the PPU.
            for (int t = n - 1; t >= 0; t--) {
                const uint8_t* R = rep + 4 * taken[t];
                int row = y - 1 - R[0];
                if (row < 0 || row >= height) continue;
                uint8_t attr = R[2];
                // Flipping before the tile is chosen also swaps the two halves of an 8x16 sprite.
                if (attr & SPRITE_FLIP_Y) row = height - 1 - row;
                int sx = R[3] + o;
                if (sx + 8 <= a || sx >= b) continue;
                uint16_t addr;
                // In 8x16 mode bit 0 of the tile number picks the pattern table and rows 8 to 15
                // use the next tile; the control register's table bit applies to 8x8 only.
                if (height == 16)
                    addr = (uint16_t)((R[1] & 1) * 0x1000 + ((R[1] & 0xFE) + (row >= 8)) * 16 + (row & 7));
                else
                    addr = (uint16_t)(((ctrl & PPUCTRL_SPRITE_1000) ? 0x1000 : 0) + R[1] * 16 + row);
                uint8_t p0 = chr_byte(addr), p1 = chr_byte((uint16_t)(addr + 8));
                for (int i = 0; i < 8; i++) {
                    int X = sx + i;
                    if (X < a || X >= b) continue;
                    int bit = (attr & SPRITE_FLIP_X) ? i : 7 - i;
                    int v = ((p1 >> bit) & 1) << 1 | ((p0 >> bit) & 1);
                    if (!v) continue;
                    buf[X - a] = (uint8_t)((ppu.palette[16 + (attr & SPRITE_PALETTE) * 4 + v] & 0x3F) | DRAWN |
                                            ((attr & SPRITE_BEHIND) ? BEHIND : 0));
                    any = true;
                }
            }
            if (!any) continue;
            int sx_line = ppu_line_scroll_x(y), sy_line = ppu_line_scroll_y(y);
            uint8_t* out = pixels + (size_t)r * width;
            for (int X = a; X < b; X++) {
                uint8_t m = buf[X - a];
                if (!(m & DRAWN)) continue;
                int opaque = 0;
                if (X >= 0 && X <= 255) {
                    // The PPU can blank the leftmost 8 columns; unless both layers are shown
                    // there, nothing is added.
                    if (X < 8 && (mask & BOTH_LEFT) != BOTH_LEFT) continue;
                    // A real sprite drawn here already wins.
                    uint8_t bg = nt_pixel(ppu.nt_ram, y, X, sx_line, sy_line, &opaque);
                    if (!(mask & PPUMASK_BG)) {
                        bg = ppu.palette[0] & 0x3F;
                        if (mask & PPUMASK_GREY) bg &= PPU_GREY_COLUMN;
                        opaque = 0;
                    }
                    if (out[X - xs] != bg) continue;
                } else {
                    uint8_t colour;
                    if (!band_bg(y, X, sx_line, sy_line, lo, hi, &colour, &opaque)) continue;
                    if (!(mask & PPUMASK_BG)) opaque = 0;
                }
                if ((m & BEHIND) && opaque) continue;
                uint8_t c = m & 0x3F;
                if (mask & PPUMASK_GREY) c &= PPU_GREY_COLUMN;
                out[X - xs] = c;
            }
        }
    }
}

}  // namespace

// ---- copies of the machine ----

pc_hook_fn widescreen_set_first_hook(pc_hook_fn hook) {
    // Returns the previous hook so that the caller can put it back.
    pc_hook_fn was = first_hook;
    first_hook = hook;
    return was;
}

void engine_hook(uint16_t pc) {
    if (first_hook) first_hook(pc);
    switch (pc) {
    case gc::hook_area_start:
        // A new area starts with no known column, so its first column cannot be mistaken for a
        // loop back.
        looped = 0;
        last_parse = -1;
        take_copy(area_copy, pc);
        break;
    case gc::hook_parser_core: {
        int c = gr::parse_column_of(ram);
        // Detects the level jumping back 64 columns: after column 100 the next would be 101, and
        // 37 arrives instead. The flag then stays until the next area start.
        if (last_parse >= 0 && last_parse - 63 == c) looped = 1;
        last_parse = c;
        break;
    }
    case gc::hook_engine_objects:
        take_copy(copies[ppu.frame & 3], pc);
        fill_continue();  // a rebuild spread over frames goes on in every frame
        break;
    default:
        break;
    }
}

void widescreen_attach() {
    // The hooks are set only for a VS cartridge with a known name; otherwise both calls remove
    // them.
    int on = cart.vs && cart_known_name();
    machine_hook_set({HOOK_EXEC, engine_hook, nullptr, {gc::hook_engine_objects, gc::hook_area_start, gc::hook_parser_core}},
                     on);
    bandwalk_attach(on);
}

// The picture on show comes from the object work of the frame before, so that copy is preferred.
// Unless strict, this frame's copy may stand in; null when neither exists.
const engine_snapshot* shown_copy(int strict) {
    int64_t f = (int64_t)ppu.frame;
    const engine_snapshot& prev = copies[(f - 1) & 3];
    if (prev.valid && prev.frame == f - 1) return &prev;
    if (strict) return nullptr;
    const engine_snapshot& now = copies[f & 3];
    if (now.valid && now.frame == f) return &now;
    return nullptr;
}

const engine_snapshot* widescreen_area_copy() { return &area_copy; }
int widescreen_looped() { return looped; }
const fill_record* widescreen_fill_state() { return &fill; }

const uint8_t* widescreen_shown_ram(int32_t* current) {
    const engine_snapshot* s = shown_copy(0);
    if (current) *current = s && s->frame == (int64_t)ppu.frame;
    return s ? s->ram : nullptr;
}

// ---- band sprites ----

int engine_oam(int offset, uint8_t* out, int strict) {
    const engine_snapshot* s = shown_copy(strict);
    if (!s) return 0;
    // The generation ties an entry to one copy of the machine, so repeated requests in a frame
    // cost a single replay. A failed replay is remembered as well and returns 0 again.
    replay_entry& e = cache[offset < 0 ? 0 : offset == 0 ? 1 : 2];
    if (e.gen == s->gen && e.off == offset) {
        memcpy(out, e.oam, sizeof e.oam);
        return e.ok;
    }
    // The replay runs on a scratch copy, leaving both the stored copy and the live machine's RAM
    // as they were.
    memcpy(replay_ram, s->ram, sizeof replay_ram);
    memcpy(replay_wram, s->wram, sizeof replay_wram);
    // Both view edges move by the same amount, so the game code still sees a screen of normal
    // width.
    move_edge(replay_ram, gr::view_left_page, gr::view_left_x, offset);
    move_edge(replay_ram, gr::view_right_page, gr::view_right_x, offset);
    cpu_state regs = s->cpu;
    mem_sandbox_begin();
    int ok = cpu_sandbox_run(&regs, gc::engine_sprites_done, replay_ram, replay_wram, REPLAY_LIMIT) >= 0;
    if (ok) memcpy(out, replay_ram + gr::oam_buffer, 256);
    e.gen = s->gen;
    e.off = offset;
    e.ok = ok;
    memcpy(e.oam, out, sizeof e.oam);
    return ok;
}

// The X bytes are relative to the moved view: add the offset given back to get screen x.
int widescreen_band_oam(int right, uint8_t* oam, int32_t* offset) {
    if (!widescreen_sprites) return 0;
    int o = right ? 112 : -112;
    if (offset) *offset = o;
    return engine_oam(o, oam, 0);
}

// Tests the replay against reality: an unmoved one must give the PPU's own sprites. 1 when equal,
// 0 when not, -1 when there is no copy from the frame before or the replay failed.
int widescreen_sprite_check() {
    if (sys.pc_hook != engine_hook) widescreen_attach();
    uint8_t buf[256];
    if (!engine_oam(0, buf, 1)) return -1;
    return memcmp(buf, ppu.oam, sizeof buf) == 0;
}

// ---- the page before the area ----

namespace {

// The rebuild as a job that may stop after any instruction and go on later: the set-up to
// the start page, the rest of it, then the parser's steps, each run against its own limit.
enum fill_stage { FILL_IDLE, FILL_SETUP, FILL_REST, FILL_STEP };
struct fill_job_rec {
    fill_stage stage;
    cpu_state regs;              // of the run under way
    cpu_state after;             // after the set-up: where every step starts
    int used;                    // instructions of the run under way so far
    int pass, step;
    uint8_t page;
    sandbox_ppu ports;           // the rebuild's own, kept from run to run
};
fill_job_rec fill_job;
// The starting value matches no real frame, so the first request opens a fresh allowance.
uint64_t fill_frame = UINT64_MAX;  // ppu.frame the allowance below belongs to
int64_t fill_spent;

// Drops any rebuild under way and prepares a new one from the area copy; nothing is run yet.
void fill_start() {
    fill_job.stage = FILL_IDLE;
    if (!area_copy.valid) return;
    memcpy(fill_ram, area_copy.ram, sizeof fill_ram);
    memcpy(fill_wram, area_copy.wram, sizeof fill_wram);
    fill.gen = area_copy.gen;
    // Compared as unsigned, -1 is the largest value, so no screen position passes the test in
    // fill_shown until the start page is known.
    fill.left = -1;
    fill.valid = 0;
    fill_job.regs = area_copy.cpu;
    // Puts a return address on the replay's stack, so that the game routine's final return lands
    // on the stop address and ends the run.
    sandbox_push_return_stop(fill_job.regs, fill_ram);
    fill_job.regs.pc = gc::hook_area_start;
    fill_job.used = 0;
    mem_sandbox_begin(&fill_job.ports);
    fill_job.stage = FILL_SETUP;
}

void fill_take_id() {
    gr::area_id_read(fill.id, fill_ram);
}

// A run of the rebuild ended at its stop address.
void fill_run_done() {
    fill_job_rec& j = fill_job;
    j.used = 0;
    switch (j.stage) {
    case FILL_SETUP:
        // The set-up run stops where A holds the start page. The next run resumes from there with
        // A lowered by one: start page 3 makes the game set up page 2.
        j.page = j.regs.a;
        // The game's own set-up, told to start one page earlier.
        if (j.page) j.regs.a = (uint8_t)(j.page - 1);
        j.stage = FILL_REST;
        break;
    case FILL_REST:
        fill_take_id();
        // An area starting at page 0 has nothing before it: left becomes 0 and valid stays 0, so
        // no page is drawn.
        if (!j.page) {
            fill.left = 0;
            j.stage = FILL_IDLE;
            break;
        }
        fill.left = j.page * 256;
        // The parser's columns go on top of the live name tables, so parts it does not write keep
        // what the PPU shows.
        memcpy(fill.nt, ppu.nt_ram, sizeof fill.nt);
        j.after = j.regs;
        j.pass = j.step = 0;
        j.stage = FILL_STEP;
        break;
    case FILL_STEP:
        // Does the NMI's share of the work: draws the list and then empties it, so that the next
        // step does not find the old records.
        fill_apply_column_list(fill_ram);
        fill_ram[gr::vram_col_len] = 0;
        fill_ram[gr::vram_col_list] = 0;
        // A pass ends when no parser tasks are left or after 8 steps; the page counts as finished
        // after 8 passes, and only then is its collision map kept.
        if (fill_ram[gr::parse_tasks_left] == 0 || ++j.step == 8) {
            j.step = 0;
            if (++j.pass == 8) {
                memcpy(fill.blocks, fill_ram + gr::metatile_map, sizeof fill.blocks);
                fill.valid = 1;
                j.stage = FILL_IDLE;
            }
        }
        break;
    default:
        break;
    }
}

// Runs the rebuild under way for at most allow instructions; the instructions run.
int64_t fill_run(int64_t allow) {
    fill_job_rec& j = fill_job;
    int64_t ran = 0;
    while (j.stage != FILL_IDLE && ran < allow) {
        int limit = j.stage == FILL_SETUP ? FILL_SETUP_LIMIT : j.stage == FILL_REST ? FILL_REST_LIMIT : FILL_STEP_LIMIT;
        uint16_t stop = j.stage == FILL_SETUP ? gc::area_page_in_a : SANDBOX_RETURN_STOP;
        // Only a new step gets the starting registers; a paused one has a count above zero and
        // must go on from where it stopped.
        if (j.stage == FILL_STEP && j.used == 0) {
            j.regs = j.after;
            sandbox_push_return_stop(j.regs, fill_ram);
            j.regs.pc = gc::parser_task;
        }
        // A slice is the smaller of what the run's limit and the caller's allowance leave, so
        // neither is exceeded.
        int slice = limit - j.used;
        if (allow - ran < slice) slice = (int)(allow - ran);
        int r = cpu_sandbox_run(&j.regs, stop, fill_ram, fill_wram, slice, &j.ports);
        ran += sandbox_last.steps;
        if (r >= 0) {
            fill_run_done();
            continue;
        }
        j.used += sandbox_last.steps;
        // Stopping short of the stop address is a pause only if the whole slice was used, the
        // limit is not reached and the processor neither faulted nor jammed.
        bool paused = sandbox_last.steps == slice && j.used < limit && !sandbox_last.fault && !j.regs.jammed;
        // A run that failed or overran ends the rebuild; the fill stays not valid.
        if (!paused) j.stage = FILL_IDLE;
    }
    return ran;
}

// What the frame's allowance leaves for the rebuild.
int64_t fill_allowance() {
    // A budget of zero or less means no limit. Otherwise all requests within one frame share it:
    // after 300000 of 400000 instructions, 100000 remain.
    if (widescreen_fill_budget <= 0) return INT64_MAX;
    if (fill_frame != ppu.frame) {
        fill_frame = ppu.frame;
        fill_spent = 0;
    }
    return widescreen_fill_budget > fill_spent ? widescreen_fill_budget - fill_spent : 0;
}

// Carries a rebuild under way on, at most the frame's allowance a frame.
void fill_continue() {
    // A rebuild uses the sandbox itself, so it must not go on from inside another sandbox run.
    if (sys.sandbox || fill_job.stage == FILL_IDLE) return;
    int64_t allow = fill_allowance();
    if (allow > 0) {
        int64_t ran = fill_run(allow);
        fill_spent += ran;
        fill_steps_run += ran;
    }
}

// Starts the rebuild at the first use after an area start.
void fill_work() {
    if (sys.sandbox) return;
    if (fill_due()) fill_start();
    fill_continue();
}

}  // namespace

int64_t widescreen_fill_budget = 400000;
int64_t fill_steps_run;

// Rebuilds from the start in one go, ignoring the frame's allowance and leaving its count alone.
void make_fill() {
    fill_start();
    fill_run(INT64_MAX);
}

// copy_gen is deliberately absent from the reset: numbers go on rising, so later copies cannot be
// confused with earlier ones.
void widescreen_forget() {
    first_hook = nullptr;
    area_copy = {};
    for (engine_snapshot& c : copies) c = {};
    looped = 0;
    last_parse = -1;
    for (replay_entry& e : cache) e = {};
    fill = {0, -1, 0, {}, {}, {}, 0};
    fill_job.stage = FILL_IDLE;
    fill_frame = UINT64_MAX;
    fill_spent = 0;
}

int fill_rebuilding() { return fill_job.stage != FILL_IDLE; }

// Whether the page before the area belongs beside the current picture. It may say yes while the
// page is still being rebuilt; fill.valid must be tested separately.
int fill_shown(int window, int32_t screen_left_x, const uint8_t* id) {
    if (!window) return 0;
    fill_work();
    if (!widescreen_fill) return 0;
    if ((uint32_t)screen_left_x < (uint32_t)fill.left) return 0;
    // After a loop back the same world positions no longer mean the same place in the level.
    if (looped) return 0;
    if (id) return memcmp(id, fill.id, 5) == 0;
    return gr::area_id_matches(fill.id, ram);
}

int widescreen_fill_page(const uint8_t id[5], int32_t* left, int32_t* gen) {
    int32_t lo = 0, hi = 0;
    int window = level_window_loop(&lo, &hi, looped);
    if (!fill_shown(window, screen_left(ram), id) || !fill.valid) return 0;
    if (left) *left = fill.left;
    if (gen) *gen = fill.gen;
    return 1;
}

// Gives the game's live collision map the right half of the page before the area. Returns 0 and
// writes nothing unless the finished rebuild is for this very page and area.
int widescreen_fill_collision(int page) {
    if (!area_copy.valid) return 0;
    fill_work();
    if (!fill.valid || fill.left != page * 256) return 0;
    for (int i = 0; i < 3; i++)
        if (ram[gr::area_id_addr[i]] != fill.id[i]) return 0;
    // The map holds two pages of 13 rows by 16 blocks, $D0 bytes each, chosen by the page's
    // parity. For start page 4 the page before is 3, so the second half is used, and row 1 is
    // written from $D0 + 24.
    int half = ((page - 1) & 1) ? 0xD0 : 0;
    for (int row = 0; row < 13; row++) {
        int at = half + row * 16 + 8;
        memcpy(ram + gr::metatile_map + at, fill.blocks + at, 8);
    }
    // Lets widescreen_level_left count these 128 pixels as level, for this rebuild only.
    fill.collision_gen = fill.gen;
    return 1;
}

// ---- the level window and the widened picture ----

int widescreen_level_window(int32_t* lo, int32_t* hi) { return level_window_loop(lo, hi, looped); }
int widescreen_level_window_loop(int32_t* lo, int32_t* hi, int loop) { return level_window_loop(lo, hi, loop); }

// Pixels of level available left of the screen, 0 when unknown or none. The band walk uses this as
// its limit, so it must not exceed what has collision.
int widescreen_level_left() {
    int sl = screen_left(ram), p = parser_x(ram);
    // One unsigned comparison rejects both ends, leaving the parser 256 to 448 pixels past the
    // screen's left edge, as in level_window_loop.
    if ((uint32_t)(p - (sl + 256)) > 192) return 0;
    int c = p - 496;
    if (c < 0) c = 0;
    fill_work();
    if (widescreen_fill && (uint32_t)sl >= (uint32_t)fill.left && gr::area_id_matches(fill.id, ram)) {
        // With the right half of the page before given collision, the level reaches into it.
        int d = fill.left - (fill.valid && fill.collision_gen == fill.gen ? 128 : 0);
        // The nearer limit wins. With the screen at 768 and the parser at 1024, the tables reach
        // back to 528; an area starting at 768 with its half page of collision allows 640, so the
        // result is 128.
        if (d > c) c = d;
    }
    return c < sl ? sl - c : 0;
}

// One background pixel worked out from a name table image. scroll_y is already the line's position
// in the 480-line picture; line itself only selects the recorded control and mask values.
uint8_t nt_pixel(const uint8_t* image, int line, int x, int scroll_x, int scroll_y, int* opaque) {
    int y = scroll_y % 480;
    int vertical = y >= 240, r = y % 240;
    int xp = (x + scroll_x) & 511;
    int horizontal = xp >= 256;
    int base = ppu.nt_map[horizontal + 2 * vertical];
    int t = (xp >> 3) & 31, u = r >> 3;
    uint8_t name = image[(base + u * 32 + t) & 0xFFF];
    // An attribute byte covers 4 by 4 tiles, with two bits for each 2 by 2 group. Tile column 6,
    // row 3 uses byte 1 of the table with a shift of 6.
    uint8_t attr = image[(base + 0x3C0 + (u >> 2) * 8 + (t >> 2)) & 0xFFF];
    uint16_t addr = (uint16_t)(name * 16 + ((ppu.line_ctrl[line] & PPUCTRL_BG_1000) ? 0x1000 : 0) + (y & 7));
    int bit = 7 - (xp & 7);
    int p = ((chr_byte((uint16_t)(addr + 8)) >> bit) & 1) << 1 | ((chr_byte(addr) >> bit) & 1);
    int shift = ((u & 2) * 2) | ((xp >> 3) & 2);
    uint8_t colour = p ? ppu.palette[((attr >> shift) & 3) * 4 + p] : ppu.palette[0];
    colour &= 0x3F;
    if (ppu.line_mask[line] & PPUMASK_GREY) colour &= PPU_GREY_COLUMN;
    *opaque = p != 0;
    return colour;
}

// Draws a window of a canvas 512 wide in which the PPU's picture begins at column 128. Returns 0
// when there is no level window; the sides are then plain fill.
int widescreen_render(uint8_t* pixels, uint8_t* line_masks, int x0, int y0, int width, int height) {
    if (sys.pc_hook != engine_hook) widescreen_attach();
    int32_t lo = 0, hi = 256;
    int ok = level_window_loop(&lo, &hi, looped);
    int sl = screen_left(ram);
    frame_left = sl;
    fill_on = fill_shown(ok, sl, nullptr);
    for (int y = 0; y < 240; y++) {
        int d = (ppu_line_scroll_x(y) - sl) & 511;
        if (d > 256) d -= 512;
        // Places each line in the world. With the edge at 100 and a scroll of 98, d is 510,
        // becomes -2, and the line starts at 98; a line scrolled elsewhere is marked and falls
        // back to frame_left.
        line_world[y] = (d >= -8 && d <= 8) ? sl + d : INT32_MIN;
    }
    uint8_t fc = fill_colour();
    for (int r = 0; r < height; r++) {
        int y = y0 + r;
        uint8_t* row = pixels + (size_t)r * width;
        if (y < 0 || y > 239) {
            memset(row, fc, (size_t)width);
            line_masks[r] = 0;
            continue;
        }
        uint8_t mask = ppu.line_mask[y];
        line_masks[r] = mask;
        uint8_t backdrop = ppu.palette[0] & 0x3F;
        if (mask & PPUMASK_GREY) backdrop &= PPU_GREY_COLUMN;
        int sx = ppu_line_scroll_x(y), sy = ppu_line_scroll_y(y);
        const uint8_t* picture = ppu.framebuffer + (size_t)y * 256;
        for (int c = 0; c < width; c++) {
            int X = x0 + c - 128;
            if (X >= 0 && X <= 255) {
                row[c] = picture[X];
                continue;
            }
            uint8_t colour;
            int opaque;
            // band_bg is asked even with the background off, because it also tells where the level
            // exists; the backdrop goes there and the fill colour beyond.
            if (ok && band_bg(y, X, sx, sy, lo, hi, &colour, &opaque)) row[c] = (mask & PPUMASK_BG) ? colour : backdrop;
            else row[c] = fc;
        }
    }
    // Must come after the background, because draw_sprites compares the pixels already written to
    // see where a real sprite lies.
    if (ok && widescreen_sprites) draw_sprites(pixels, x0 - 128, y0, width, height, lo, hi);
    return ok;
}

// Rounds to the nearest pixel and clamps to 256 to 512: 240 lines with 8:7 pixels on a 16:9
// display give 373.
int widescreen_visible_width(int lines, double pixel_aspect, double display_aspect) {
    int w = (int)(lines * display_aspect / pixel_aspect + 0.5);
    return w < 256 ? 256 : w > 512 ? 512 : w;
}

// Compares nt_pixel with the real picture on lines that show the background. Returns -1 with both
// counts 0 when there is no level window; pixels covered by sprites can count as mismatches.
int widescreen_check(int32_t* mismatches, int32_t* total) {
    *mismatches = 0;
    *total = 0;
    int32_t lo, hi;
    if (!level_window_loop(&lo, &hi, looped)) return -1;
    for (int y = 0; y < 240; y++) {
        if (!(ppu.line_mask[y] & PPUMASK_BG)) continue;
        int sx = ppu_line_scroll_x(y), sy = ppu_line_scroll_y(y);
        for (int x = 0; x < 256; x++) {
            int opaque;
            (*total)++;
            if (nt_pixel(ppu.nt_ram, y, x, sx, sy, &opaque) != ppu.framebuffer[y * 256 + x]) (*mismatches)++;
        }
    }
    return 0;
}
