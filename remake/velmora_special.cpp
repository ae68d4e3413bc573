// Objects the remake draws in its own way: their arcade sprites only tell where the
// object stands, and the remake's metasprite for it is drawn instead. The end-of-world
// figure runs the remake's own object code in a private copy of the level sandbox, one
// call per arcade tick; the calls are spread over pictures within the picture's
// render_build_budget, each with the arcade's values of the picture that saw its tick, so the
// figure once caught up is the one that running them at once would have made.
#include "remake/velmora_special.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_sprites.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_track.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace gr = game_ram;
namespace grom = game_rom;
namespace rw = remake_ram;
namespace rd = remake_data;

// Indexed by enemy slot 0-5. The arcade's object arrays keep the same object one place higher,
// hence enemy_type[slot] beside obj_state[slot + 1] all through this code.
special_rec special_by_slot[6];

namespace {

const int wave[4] = {0, 2, 4, 2};
// Column numbers for kind 9, added to a row start in tables of eight entries per animation step;
// with the speed-up set, column 4 takes the place of 2 and 3.
const int wide[4] = {0, 1, 2, 3};
const int narrow[3] = {0, 1, 4};
// Places of the six parts of kind 3. Parts 2 and 5 are small, the others large, so py_up mirrors a
// large part as 8 - y and a small one as 16 - y: 16 becomes -8, and -8 becomes 24.
const int px[6] = {0, 0, 8, 16, 16, 16};
const int py[6] = {0, 16, -8, 0, 16, -8};
const int py_up[6] = {8, -8, 24, 8, -8, 24};

// Step limit of one call, that is of one tick. It spans all the pictures the call is spread over,
// unlike the allowance given to end_run.
constexpr int END_STEPS = 400000;
// Pictures whose ticks wait to be run. When more come, the two oldest not yet begun are
// taken as one (the later picture's values for both), so no tick is ever dropped.
constexpr int END_BATCHES = 32;

// The ticks one picture saw (every tick since the last one seen, 1-255 of them) and what
// their calls are given, taken from the arcade then, so a call carried to a later picture
// runs as it would have at once.
struct end_batch {
    // Ticks are bytes and wrap: first 250 with count 10 gives the calls 250-255, then 0-3.
    uint8_t first;               // the first tick
    // Wider than a byte because end_schedule adds the counts of two batches when the queue is
    // full.
    int16_t count;
    int16_t done;                // calls ended so far
    uint8_t counting;            // mode_step above 2
    uint8_t world;
    uint8_t turn;
    uint8_t c07a9, c07aa;
    uint8_t view_x, view_page;
    uint8_t x_lo, x_hi, x_screen;
};

// What the end figure keeps from picture to picture. The queue, the call under way and block
// belong to the running side; spr, raw_x, count and shown belong to the drawn side and change
// together, so sprites are not paired with tiles of another tick.
struct end_cache {
    uint8_t valid;
    int32_t area_key;
    char sha1[41];               // the ROM it was built with
    uint64_t frame;
    // The newest tick queued, which may be well ahead of the newest one run.
    uint8_t last_tick;
    int32_t count;
    snesppu_sprite spr[48];
    // X as the routine left it, 0-511; draw_end_figure turns it into a signed place near the
    // arcade's object.
    uint16_t raw_x[48];
    uint8_t block[4096];         // as the calls run so far left it
    uint8_t shown[4096];         // as of the sprites in spr
    // The pictures' ticks still to run, in order; the first one's call may be under way.
    end_batch queue[END_BATCHES];
    int32_t queued;
    // 1 while call belongs to queue[0]. That batch must then stay first and unmerged, since its
    // inputs are already in sb_end.
    uint8_t started;
    snes_job call;
};
end_cache cend;
snes_sandbox* sb_end;

uint8_t figure_block[4096];
bool figure_built;

// The LDA # whose operand is the high byte of the type-$2D object's background changes.
constexpr uint16_t BIGOBJ_LDA = game_rom::bigobj_changes_hi - 1;

// The mask folds any address into the 2 KB of work RAM, so an index that runs past the end wraps
// round.
inline uint8_t R(const uint8_t* m, uint16_t a) { return m[a & 0x7FF]; }
inline uint8_t rb(uint32_t a) { return velmora_byte(a); }

// Builds the 4 KB that go to VRAM bytes $F000-$FFFF: 2 KB shared by all worlds, then 2 KB found
// through ptr within figure_bank.
void tile_block(uint8_t* out, uint16_t ptr) {
    uint32_t a = velmora_reloc(rd::figure_tiles);
    for (int i = 0; i < 2048; i++) out[i] = vm_rom_byte(a + (uint32_t)i);
    for (int i = 0; i < 2048; i++) out[2048 + i] = vm_rom_byte(rd::figure_bank + ptr + (uint32_t)i);
}

uint16_t rom_word(uint32_t a) { return (uint16_t)(velmora_byte(a) | velmora_byte(a + 1) << 8); }

// Needs at least one batch queued, or the size of the move goes below zero. It leaves started
// alone, so the caller clears that first.
void end_drop_first() {
    memmove(cend.queue, cend.queue + 1, sizeof(end_batch) * (size_t)(cend.queued - 1));
    cend.queued--;
}

// Queues every tick after last_tick up to the arcade's.
void end_schedule(const uint8_t* m, int slot, uint8_t world, uint8_t tick) {
    uint8_t from = (uint8_t)(cend.last_tick + 1);
    cend.last_tick = tick;
    if (cend.queued == END_BATCHES) {
        // A batch that has begun is left out of the merge: some of its calls have already used its
        // own values. Merging first 10, count 2 with first 12, count 1 gives first 10, count 3,
        // with the later one's view and position.
        int i = cend.started || cend.queue[0].done ? 1 : 0;
        end_batch& a = cend.queue[i];
        end_batch& b = cend.queue[i + 1];
        b.first = a.first;
        b.count = (int16_t)(a.count + b.count);
        memmove(cend.queue + i, cend.queue + i + 1, sizeof(end_batch) * (size_t)(cend.queued - i - 1));
        cend.queued--;
    }
    end_batch e;
    e.first = from;
    // Byte arithmetic carries the count over the wrap: last_tick 254 and tick 1 give from 255 and
    // count 3 (255, 0, 1). An unchanged tick would come out as 256, so the caller must not queue
    // one.
    e.count = (int16_t)((uint8_t)(tick - from) + 1);
    e.done = 0;
    e.counting = R(m, gr::mode_step) > 2;
    e.world = world;
    e.turn = R(m, gr::turn_player);
    e.c07a9 = R(m, gr::random_bytes[2]);
    e.c07aa = R(m, gr::random_bytes[3]);
    e.view_x = R(m, gr::view_left_x);
    e.view_page = R(m, gr::view_left_page);
    // Position in the level, 16 bits, kept as low byte, page and distance from the view's left
    // edge. Page 3, X $80 gives $38E; with the view at $340 the screen X is $4E.
    int x = R(m, gr::obj_x_page[slot + 1]) * 256 + R(m, gr::obj_x[slot + 1]) + 14 + (world == 2 ? 16 : 0);
    int left = e.view_page * 256 + e.view_x;
    e.x_lo = (uint8_t)x;
    e.x_hi = (uint8_t)(x >> 8);
    e.x_screen = (uint8_t)(x - left);
    cend.queue[cend.queued++] = e;
}

// Starts the call of the next tick of the first batch.
void end_start(const end_batch& e) {
    // The inputs are written again before each call because the sandbox's memory lives on between
    // calls. The figure's own state also carries over there, so the ticks must run in order.
    uint8_t* w = sb_end->wram;
    w[rw::fig_tick] = (uint8_t)(e.first + e.done);
    w[rw::fig_random] = e.c07a9;
    w[rw::fig_random + 1] = e.c07aa;
    w[rw::fig_view_x] = e.view_x;
    w[rw::fig_view_page] = e.view_page;
    w[rw::fig_x] = e.x_lo;
    w[rw::fig_x_page] = e.x_hi;
    w[rw::fig_screen_x] = e.x_screen;
    w[gr::world_index] = e.world;
    w[rw::fig_walk] = 0;
    w[gr::turn_player] = e.turn;
    // Counts one per call while counting is set. The call that reaches fig_count_end sets fig_done
    // and clears the count, and from then on fig_done keeps this block from running.
    if (w[rw::fig_done] == 0 && e.counting) {
        if (w[rw::fig_count] < rw::fig_count_end) w[rw::fig_count]++;
        if (w[rw::fig_count] >= rw::fig_count_end) { w[rw::fig_done] = 1; w[rw::fig_count] = 0; }
    }
    // Y $F0 marks an entry as unused. Without this, sprites of the previous call would still be in
    // the table when end_read_sprites scans it.
    for (int k = 0; k < 128; k++) { w[rw::sprite_table + 1 + 4 * k] = 0xF0; w[rw::sprite_high + 4 * k] = 0; }
    snes_job_start(&cend.call, sb_end, remake_code::end_figure, 0, END_STEPS);
}

// Turns the routine's sprite table into cend.spr, skipping entries at Y $F0. Past 48 sprites the
// higher-numbered entries are left out.
void end_read_sprites() {
    const uint8_t* w = sb_end->wram;
    cend.count = 0;
    for (int k = 0; k < 128 && cend.count < 48; k++) {
        const uint8_t* e = w + rw::sprite_table + 4 * k;
        uint8_t y = e[1];
        if (y == 0xF0) continue;
        uint8_t hi = w[rw::sprite_high + 4 * k];
        snesppu_sprite& s = cend.spr[cend.count];
        // Bit 0 of the high byte is bit 8 of X, and bit 1 is the size.
        cend.raw_x[cend.count] = (uint16_t)(e[0] | (hi & 1) << 8);
        s.y = (int16_t)(y + 1);
        uint8_t at = e[3];
        s.tile = (uint16_t)((at & 1) << 8 | e[2]);
        s.attr = at;
        s.large = (hi >> 1) & 1;
        cend.count++;
    }
}

// Runs the queued calls for at most `allow` steps. The sprites and tiles shown change only
// when the last call of a picture's ticks ends; a failing call drops the rest of them and
// leaves no sprites.
void end_run(int64_t allow) {
    uint8_t* w = sb_end->wram;
    while (cend.queued > 0) {
        if (!cend.started) {
            end_start(cend.queue[0]);
            cend.started = 1;
        }
        // The job's step count runs on across pictures, so the difference is what this run used of
        // the allowance.
        int32_t before = cend.call.steps;
        int result = -1;
        int done = snes_job_run(&cend.call, allow, &result);
        allow -= cend.call.steps - before;
        // Out of allowance: started stays 1, and the next picture resumes the same call without
        // end_start.
        if (!done) return;
        cend.started = 0;
        end_batch& b = cend.queue[0];
        // done also gives end_start the next tick of the batch, so it goes up after a failing call
        // too.
        bool last = ++b.done == b.count;
        // The loop goes on with the next batch, which can bring the sprites back in the same
        // picture.
        if (result < 0) {
            end_drop_first();
            cend.count = 0;
            memcpy(cend.shown, cend.block, sizeof cend.shown);
            continue;
        }
        // The routine asks for tile copies by leaving a request in work RAM. It is carried out
        // after every successful call, not just the last of a batch, because later ticks build on
        // the tiles left by earlier ones.
        if (w[rw::copy_request]) {
            unsigned n = (unsigned)(w[rw::copy_count] | w[rw::copy_count + 1] << 8);
            // A VRAM word address made into a byte address: word $7900 is byte $F200, which lands
            // at offset $200 of block. Bytes outside $F000-$FFFF are passed over.
            unsigned dst = ((unsigned)(w[rw::copy_vram] | w[rw::copy_vram + 1] << 8) & 0x7FFF) * 2;
            uint32_t src = (uint32_t)(w[rw::copy_source] | w[rw::copy_source + 1] << 8 | w[rw::copy_source + 2] << 16);
            for (unsigned i = 0; i < n; i++) {
                unsigned a = dst + i;
                if (a >= 0xF000 && a <= 0xFFFF) cend.block[a - 0xF000] = vm_rom_byte(src + i);
            }
            // Cleared so that the copy is not made again after the next call.
            w[rw::copy_request] = 0;
        }
        if (last) {
            end_drop_first();
            end_read_sprites();
            memcpy(cend.shown, cend.block, sizeof cend.shown);
        }
    }
}

// The remake's own object code, one call per arcade tick, at most the picture's share of
// render_build_budget steps in each picture (the rest is carried); until the ticks seen are
// caught up, the sprites and tiles of the last completed catch-up are drawn.
void draw_end_figure(snesppu_state* p, const uint8_t* m, int slot, special_rec* r) {
    uint8_t world = R(m, gr::world_index), level = R(m, gr::level_index), tick = R(m, gr::frame_tick);
    int key = world * 256 + level;
    // The figure starts afresh on another level, another ROM, or after more than 600 pictures
    // undrawn. The subtraction is unsigned, so a picture counter that went back counts as a long
    // gap too.
    if (!(cend.valid && cend.area_key == key && ppu.frame - cend.frame <= 600 &&
          memcmp(cend.sha1, vm.sha1_hex, sizeof cend.sha1) == 0)) {
        // Cleared before the early returns, so a picture that finds no sandbox leaves the cache
        // invalid and the next one tries again. A call under way is given up, as its memory is
        // about to be overwritten.
        cend.valid = 0;
        cend.queued = 0;
        cend.started = 0;
        if (!sb) return;
        if (!sb_end) sb_end = (snes_sandbox*)malloc(sizeof(snes_sandbox));
        if (!sb_end) return;
        // A copy of the whole record, so the figure's routine changes its own memory and not that
        // of the level.
        memcpy(sb_end, sb, sizeof *sb_end);
        uint8_t* w = sb_end->wram;
        w[rw::fig_active] = 1;
        w[rw::fig_type] = 0x35;
        w[rw::fig_state] = 0;
        w[rw::fig_y_page] = 1;
        w[rw::copy_request] = 0;
        w[rw::fig_flag] = 0;
        w[rw::fig_count] = 0;
        w[rw::fig_hold] = w[rw::fig_done] = 0;
        // Y is taken from the arcade here alone; end_start does not refresh it, so later movement
        // up or down is the routine's own.
        w[rw::fig_y] = R(m, gr::obj_y[slot + 1]);
        tile_block(cend.block, rom_word(rd::figure_tile_ptr + 2u * world));
        memcpy(cend.shown, cend.block, sizeof cend.shown);
        memcpy(cend.sha1, vm.sha1_hex, sizeof cend.sha1);
        cend.area_key = key;
        // One behind, so the comparison below queues exactly the present tick: tick 0 gives 255,
        // then first 0 and count 1.
        cend.last_tick = (uint8_t)(tick - 1);
        cend.count = 0;
        cend.valid = 1;
    }
    cend.frame = ppu.frame;
    if (tick != cend.last_tick) end_schedule(m, slot, world, tick);
    // Also reached when the tick has not moved, so waiting calls catch up in pictures without a
    // new tick.
    if (cend.queued > 0) end_run(picture_allowance());
    // Copied in every picture, changed or not; ending_figure_tiles puts other tiles in the same 4
    // KB.
    memcpy(p->vram + 0xF000, cend.shown, 4096);
    for (int i = 0; i < cend.count; i++) {
        const snesppu_sprite& s = cend.spr[i];
        // Shortest signed distance on the 512-wide sprite plane. A raw X of 508 with the object at
        // 2 gives 506, then -6, so the sprite is drawn at -4, partly off the left edge.
        int d = (((cend.raw_x[i] - r->x) % 512) + 512) % 512;
        if (d >= 256) d -= 512;
        push_sprite(p, r->x + d, s.y, s.tile, s.attr, s.large);
    }
}

} // namespace

// Returns the kind that draw_special switches on, or 0 when the arcade sprite is not to be
// replaced. xo and yo are where sprite number index sits in its object, two columns of 8 pixels by
// default, so subtracting them gives the object's origin.
int special_kind(const uint8_t* m, int slot, int index, uint8_t tile, int* xo, int* yo) {
    *xo = (index & 1) * 8;
    *yo = (index / 2) * 8;
    int t = R(m, gr::enemy_type[slot]) & 0x3F;
    uint8_t s = R(m, gr::obj_state[slot + 1]);
    switch (t) {
    case 0x08: case 0x33: return 5;
    case 0x0C: return 6;
    case 0x15:
        if (index > 2) return 0;
        *xo = index * 8; *yo = 0;
        return 4;
    case 0x16:
        if (index > 3) return 0;
        *xo = (index / 2) * 8 - 4; *yo = (index & 1) * 8 - 4;
        return 10;
    case 0x2D: return 3;
    case 0x2F: {
        // Two slots can carry the vine. The one held in the second place continues six sprites, 48
        // pixels, further down; a slot that matches neither is not special.
        uint8_t len = R(m, gr::vine_len);
        int idx = index;
        if (len != 0 && slot == R(m, (uint16_t)(gr::vine_slots + 1))) {
        } else if (len > 1 && slot == R(m, (uint16_t)(gr::vine_slots + 2))) {
            idx += 6;
        } else {
            return 0;
        }
        *xo = (idx & 1) ? 6 : 0; *yo = idx * 8;
        return 8;
    }
    case 0x30:
        if (index > 2) return 0;
        *xo = index == 0 ? 0 : 8; *yo = index == 2 ? 8 : 0;
        return 1;
    case 0x31:
        // This object lists its sprites from the lower right: 0 is at (8,8), 1 at (0,8), 2 at
        // (8,0) and 3 at (0,0).
        if (index > 3) return 0;
        *xo = ((index & 1) * 8) ^ 8; *yo = index <= 1 ? 8 : 0;
        return 2;
    case 0x35: return 11;
    default: break;
    }
    // Reached by types without a case above. Types 0-3 are replaced just in states 2-4 or with bit
    // 7 set, and otherwise keep their arcade sprites.
    if (t <= 0x03) return (s == 2 || s == 3 || s == 4 || (s & 0x80)) ? 7 : 0;
    if (t >= 0x24 && t <= 0x2A && tile == 0x75 && R(m, gr::alt_terrain_flag)) {
        *xo = index * 8; *yo = 0;
        return 9;
    }
    return 0;
}

// Draws the metasprite for one record. Animation comes from the arcade's tick, so nothing is
// stored between pictures except by kind 11. Kind 3 has no case: it can span two slots and is left
// to draw_kind3.
void draw_special(snesppu_state* p, const uint8_t* m, int slot, special_rec* r) {
    int x = r->x, y = r->y;
    int g = R(m, gr::frame_tick);
    int t = R(m, gr::enemy_type[slot]) & 0x3F;
    uint8_t s = R(m, gr::obj_state[slot + 1]);
    bool speedup = R(m, gr::speedup_flag) != 0;
    switch (r->kind) {
    case 1: push_sprite(p, x + 16, y + 1, 0x120 + wave[(g >> 3) & 3], 0x2A, 1); break;
    case 2: push_sprite(p, x, y + 1, 0x104 + ((g >> 2) & 6), 0x0A, 1); break;
    case 4: {
        int l = (g % 24) >> 3;
        int u = 0x100 + rb(rd::kind4_tiles + (uint32_t)l);
        push_sprite(p, x, y + 1, u, 0x20, 1);
        push_sprite(p, x + 8, y + 1, u + 1, 0x20, 1);
        // The small sprite drifts right and down over 24 ticks: at the last one it is 28 pixels
        // across, or 31 with the speed-up, and 11 down.
        push_sprite(p, x + 16 + (((speedup ? 11 : 10) * (g % 24)) >> 3), y + 5 + (((g % 24) >> 1) & 15),
                    rb(rd::kind4_spark + (uint32_t)l), 0x28, 0);
        break;
    }
    case 5: {
        if (y > 215) break;
        int v = (s & 0x20) ? 0 : ((g % 37) >> 2) & 15;
        // $40 flips the sprite sideways; $20 is the priority, left out when the object is behind
        // the background.
        int at = 0x0A + (R(m, gr::obj_move_dir[slot + 1]) == 2 ? 0x40 : 0) + (r->behind ? 0 : 0x20);
        push_sprite(p, x, y + 9, rb(rd::kind5_tiles + (uint32_t)v), at, 1);
        break;
    }
    case 6:
        if (y > 231) break;
        push_sprite(p, x, y + 1, 0x162 + 2 * ((g % 24) >> 3), 0x28 + (r->vflip ? 0x80 : 0), 1);
        break;
    case 7: {
        if (y > 231) break;
        int pal = tables_enemy_pal[t][r->pal & 3];
        // f picks the upturned set: 32 entries further, flipped and 2 pixels lower. h steps
        // through four poses, 4 ticks each, and stays 0 in states 2-4. Type 2 in state 4 thus uses
        // entries 48-51.
        int f = (s & 15) == 4;
        int h = (s == 2 || s == 3 || s == 4) ? 0 : (g & 12);
        int G = (t == 2 ? 16 : 0) + h + 32 * f;
        for (int i = 0; i < 4; i++)
            push_sprite(p, x + (i & 1) * 8, y + 9 + 2 * f + (i >> 1) * 8, rb(rd::kind7_tiles + (uint32_t)(G + i)),
                        f << 7 | (r->behind ? 0 : 0x20) | 2 * pal | (rb(rd::kind7_flips + (uint32_t)(h + i)) & 0x40), 0);
        break;
    }
    case 8: {
        uint8_t b = R(m, gr::vine_slots[0]);
        // One sprite per 16 pixels begun, at most 9: a value of 50 gives 4.
        int n = 1 + (b > 143 ? 8 : b >> 4);
        for (int k = 0; k < n; k++) push_sprite(p, x, y + 16 * k, k == 0 ? 0x12A : 0x12C, 0x1A, 1);
        break;
    }
    case 9: {
        push_sprite(p, x + 12 + (speedup ? 0 : 8), y + 1 + ((g >> 4) & 1), 0xE7, 0x2C, 0);
        const int* cs = speedup ? narrow : wide;
        int nc = speedup ? 3 : 4;
        for (int i = 0; i < nc; i++) {
            int c = cs[i], j = (g & 0x18) + c;
            // The mask keeps the sideways flip and the palette from the table; the priority is set
            // here.
            push_sprite(p, x - 8 + rb(rd::kind9_x + (uint32_t)c), y - 3, rb(rd::kind9_tiles + (uint32_t)j),
                        (rb(rd::kind9_attrs + (uint32_t)j) & 0x4E) | 0x20, 1);
        }
        break;
    }
    case 10: {
        int w = rb(rd::shell_tiles + (uint32_t)(R(m, gr::obj_x_speed[slot + 1]) & 3));
        int sp = R(m, gr::obj_y_speed[slot + 1]);
        // Picks the attribute entry: 0 and 1 both give 0, 9 gives 8, and anything higher stays at
        // 8.
        int mi = sp == 0 ? 0 : (sp < 10 ? sp - 1 : 8);
        int v = rb(rd::shell_attrs + (uint32_t)mi);
        // One tile makes all four quarters: the right column is flipped sideways and the lower row
        // upside down.
        for (int i = 0; i < 4; i++)
            push_sprite(p, x - 8 + (i >> 1) * 16, y - 15 + (i & 1) * 16, w, (i >> 1) << 6 | (i & 1) << 7 | (v & 0x0E) | 0x20, 1);
        break;
    }
    case 11:
        if (track_area.id[0] == 7) {
            ending_figure_tiles(p);
            int u = 0x100 + rb(rd::ending_tile);
            push_sprite(p, x, y - 7, u, 0x64, 1);
            // 32 tiles on is two rows of the 16-wide tile sheet, the lower half of the figure.
            push_sprite(p, x, y + 9, u + 32, 0x64, 1);
        } else {
            draw_end_figure(p, m, slot, r);
        }
        break;
    default: break;
    }
}

// Start of a frame in kind3_tiles, six tiles per frame; the choice between two frames changes
// every 4 counts of n.
int kind3_sequence_frame(int n) { return 6 * rb(rd::kind3_frames + rb(rd::kind3_frame_sel + (uint32_t)((n >> 2) & 1))); }

// Finds from the fall speed v how many steps the fall has lasted, returned as 200 minus that
// number, or -1 for a speed the fall never has. Speed grows by 15 a step up to 630, then goes back
// to 512: v 150 gives 190.
int kind3_fall_steps(int v, int64_t h, int have_h) {
    if (v % 15 == 0 && v <= 0x27F) return 200 - v / 15;
    int w = v - 0x200;
    if (w < 0 || w >= 0x80 || w % 15 != 0) return -1;
    // From 512 on the speeds repeat every 9 steps, so the same v fits several steps. The height h,
    // in 1/256 pixel, picks the one whose summed distance lies within a pixel of it.
    if (have_h) {
        int64_t dist = 0;
        int speed = 0;
        for (int s = 1; s <= 256; s++) {
            dist += speed;
            speed += 15;
            if (speed > 0x27F) speed = 0x200;
            if (speed == v && h >= dist && h < dist + 256) return 200 - s;
        }
    }
    // Without a matching height, the first pass is assumed: 512 is first reached at step 43, hence
    // 157, and 527 gives 156.
    return 157 - w / 15;
}

void draw_kind3(snesppu_state* p, const uint8_t* m) {
    int obj = -1, partner = -1;
    // The slot the arcade names comes first; if it does not hold type $2D, the lowest slot that
    // does is used. The partner is another slot of that type.
    int b = R(m, gr::bigobj_slot);
    if (b < 6 && (R(m, gr::enemy_type[b]) & 0x3F) == 0x2D) obj = b;
    for (int s = 0; s < 6 && obj < 0; s++)
        if ((R(m, gr::enemy_type[s]) & 0x3F) == 0x2D) obj = s;
    if (obj < 0) return;
    for (int s = 0; s < 6; s++)
        if (s != obj && (R(m, gr::enemy_type[s]) & 0x3F) == 0x2D) { partner = s; break; }
    const special_rec* ro = &special_by_slot[obj];
    const special_rec* rp = partner >= 0 ? &special_by_slot[partner] : nullptr;
    const special_rec* use;
    int x, y;
    // Either half can place the whole figure, so it stays in view when just one has a record. The
    // partner stands on the other side, which is why its flip test is reversed and it is 8 pixels
    // off in Y.
    if (ro->used) {
        use = ro;
        x = ro->hflip ? ro->x : ro->x - 16;
        y = ro->y;
    } else if (rp && rp->used) {
        use = rp;
        x = rp->hflip ? rp->x - 16 : rp->x;
        y = rp->y - 8;
    } else {
        return;
    }
    int a = -1;
    int step = R(m, gr::bigobj_step);
    int ob = obj + 1;
    // The sequence is followed only if the ROM holds LDA #$08 at this place; otherwise the
    // ordinary frames below are used.
    if (R(m, gr::game_mode) == 3 && R(m, gr::mode_step) == 0 && R(m, gr::enemy_type[obj]) == 0x2D && step >= 1 &&
        step <= 15 && rb(remake_code::castle_frame_lda) == 0xA9 && rb(remake_code::castle_frame_lda + 1) == 0x08) {
        int n = -1;
        uint8_t st = R(m, gr::obj_state[ob]);
        if (step < 15) {
            int timer = R(m, gr::bigobj_timer);
            int dd = 4 * step - timer;
            // Counts down towards the fall: step 3 with timer 2 gives 246, and step 14 with timer
            // 1 gives 201, just before the 200 where kind3_fall_steps begins.
            if (st == 0 && timer >= 1 && timer <= 4 && dd < 256 && dd != 0) n = 256 - dd;
        } else if (st & 0x40) {
            int v = R(m, gr::obj_y_speed[ob]) * 256 + R(m, gr::obj_y_speed_frac[ob]);
            int kind = R(m, (uint16_t)(gr::obj_box_kind + ob));
            int top = R(m, (uint16_t)(gr::obj_box[0] + 4 * ob + 1));
            int have = kind < 12 && top != 0xFF;
            int64_t h = 0;
            if (have) {
                int64_t pos = (int64_t)R(m, gr::obj_y_page[ob]) * 65536 + R(m, gr::obj_y[ob]) * 256 + R(m, gr::obj_y_frac[ob]);
                // Distance below the Y implied by the stored box top. The 65536 takes off page 1,
                // the visible screen.
                h = pos - 65536 - 256 * ((top - vs_prg((uint16_t)(grom::box_offset_table + 1 + 4 * kind))) & 0xFF);
            }
            n = kind3_fall_steps(v, h, have);
        }
        if (n >= 0) a = kind3_sequence_frame(n);
    }
    if (a < 0) {
        int g = R(m, gr::frame_tick);
        if (ro->tile_c9) a = (g & 4) ? 36 : 30;
        else if (rp && rp->tile_cb) a = (g & 0x20) ? 12 : 6;
        else a = 0;
    }
    int hf = use->hflip ? 1 : 0, vf = use->vflip ? 1 : 0;
    for (int k = 0; k < 6; k++) {
        // px is not mirrored for a sideways flip; a second tile list, 42 entries on (seven frames
        // of six), is used instead.
        int tile = 0x100 + rb(rd::kind3_tiles + (uint32_t)(a + k + (hf ? 42 : 0)));
        push_sprite(p, x + px[k], y + 1 + (vf ? py_up : py)[k], tile, vf << 7 | hf << 6 | 0x20, k != 2 && k != 5);
    }
}

void ending_figure_tiles(snesppu_state* p) {
    if (!figure_built) {
        tile_block(figure_block, rom_word(rd::figure_tile_ptr));
        figure_built = true;
    }
    memcpy(p->vram + 0xF000, figure_block, 4096);
}

// 1 when one of the changes made so far addresses column c, row r, the level's metatile t is the
// one it removes, and the name table now shows 0 there.
int bridge_gone(int c, int r, uint8_t t) {
    int step = ram[gr::bigobj_step];
    if (step == 0 || vs_prg(BIGOBJ_LDA) != 0xA9) return 0;
    int high = vs_prg(grom::bigobj_changes_hi);
    for (int i = 0; i < step && i < 15; i++) {
        int low = vs_prg((uint16_t)(grom::bigobj_changes_lo + i));
        int w = high * 256 + low;
        // Splits a name table address into column and row: $2290 gives column 8 and row 10, which
        // is r 8. Bit 10 selects the second screen, columns 16-31.
        int slot = ((high >> 2) & 1) * 16 + ((low >> 1) & 15);
        if (slot != c || ((w >> 6) & 15) != r + 2) continue;
        uint8_t left = vs_prg((uint16_t)(grom::bridge_metatiles + (i < 3 ? i : 2)));
        return t == left && nt_shows(c, r, 0);
    }
    return 0;
}

// Draws the falling pieces of the cells bridge_gone reports. No state is kept: a piece's age is
// worked out anew from the arcade's step, timer and fall speed.
void draw_bridge(snesppu_state* p) {
    int b = ram[gr::bigobj_slot];
    int step = ram[gr::bigobj_step];
    if (ram[gr::game_mode] != 3 || ram[gr::mode_step] != 0 || b >= 6 || ram[gr::enemy_type[b]] != 0x2D || step <= 2 ||
        rb(remake_code::bridge_adc) != 0x69)
        return;
    int n;
    if (step < 15) {
        n = 4 - ram[gr::bigobj_timer];
    } else {
        int v = ram[gr::obj_y_speed[b + 1]] * 256 + ram[gr::obj_y_speed_frac[b + 1]];
        // At step 15 the speed takes over as the clock, one count per 15; once it is no longer a
        // multiple of 15, no pieces are drawn.
        if (!(ram[gr::obj_state[b + 1]] & 0x40) || v % 15 != 0) return;
        n = v / 15;
    }
    int P = 1 + rb(remake_code::bridge_adc + 1);
    int scroll = ppu_line_scroll_x(160);
    int high = vs_prg(grom::bigobj_changes_hi);
    for (int k = 3; k <= step && k <= 15; k++) {
        // Age of piece k, each later one 4 counts younger, shown as nine frames of 3 counts. Step
        // 6 with timer 2 gives 13 for k 3, which is frame 4, and 9 for k 4, which is frame 3.
        int mm = n - 13 + 4 * step - 4 * (k - 3);
        if (mm < 0 || mm > 26) continue;
        int low = vs_prg((uint16_t)(grom::bigobj_changes_lo + k - 1));
        int w = high * 256 + low;
        int row = ((w >> 6) & 15) - 2;
        if (row < 0 || row > 12) continue;
        int slot = ((high >> 2) & 1) * 16 + ((low >> 1) & 15);
        if (!track_area.vs_ok[slot] || !bridge_gone(slot, row, track_area.vs_cols[slot][row])) continue;
        // Wraps on two screens, with 384 and up taken as left of the picture: column 1 at scroll
        // 24 gives 504, so -8.
        int d = (slot * 16 - scroll) & 511;
        if (d >= 384) d -= 512;
        for (int l = 0; l < 8; l++) {
            int tile = rb(rd::bridge_tiles + (uint32_t)((mm / 3) * 8 + l)) + (mm > 11 ? 0x100 : 0);
            // A piece is two columns of four tiles. The right column takes its line from the
            // following entry, so the two can hang at different heights.
            int yy = P + rb(rd::bridge_lines + (uint32_t)(mm / 3 + (l >> 2))) + (l & 3) * 8;
            push_sprite(p, d + (l >> 2) * 8, yy, tile, 0x22, 0);
        }
    }
}
