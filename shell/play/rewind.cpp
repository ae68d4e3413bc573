// The rewind history. The newest state is kept whole; every record is the XOR of a state
// and the one recorded before it, as runs {skip varint, count varint, count bytes}, so one
// record takes the newest state back a step and, applied again, forward.
#include "shell/play/rewind.h"
#include "shell/play/snap.h"
#include <cstdlib>
#include <cstring>

static int redo_hold;                   // frames left in the undo window after a rewind

struct rewind_slot {
    uint64_t off, len;
};

static size_t ssize;
static uint8_t* cur;
static int have_cur;
static uint8_t* enc;
static uint8_t* ring;
static uint64_t cap;
static uint64_t head;
static uint64_t used;
static rewind_slot* idx;
static int idx_cap, idx_first, idx_count;
static int redo_count;

void rewind_shutdown() {
    free(cur);
    free(enc);
    free(ring);
    free(idx);
    cur = enc = ring = nullptr;
    idx = nullptr;
    ssize = 0;
    have_cur = 0;
    cap = head = used = 0;
    idx_cap = idx_first = idx_count = redo_count = 0;
}

int rewind_init(size_t state_size, size_t min_ring) {
    rewind_shutdown();
    if (state_size == 0) return 0;
    size_t enc_size = state_size + state_size / 2 + 32;
    size_t ring_size = 4 * enc_size > min_ring ? 4 * enc_size : min_ring;
    cur = (uint8_t*)malloc(state_size);
    enc = (uint8_t*)malloc(enc_size);
    ring = (uint8_t*)malloc(ring_size);
    int slots = (int)(ring_size / 48 + 16);
    idx = (rewind_slot*)malloc(sizeof(rewind_slot) * (size_t)slots);
    if (!cur || !enc || !ring || !idx) {
        rewind_shutdown();
        return 0;
    }
    ssize = state_size;
    cap = ring_size;
    idx_cap = slots;
    return 1;
}

void rewind_clear() {
    used = head = 0;
    idx_count = idx_first = 0;
    have_cur = 0;
    redo_count = 0;
}

static uint8_t* put_varint(uint8_t* p, uint64_t v) {
    while (v >= 0x80) {
        *p++ = (uint8_t)(v | 0x80);
        v >>= 7;
    }
    *p++ = (uint8_t)v;
    return p;
}

static const uint8_t* get_varint(const uint8_t* p, const uint8_t* end, uint64_t* v) {
    uint64_t x = 0;
    int shift = 0;
    while (p < end && shift < 64) {
        uint8_t b = *p++;
        x |= (uint64_t)(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
    }
    *v = x;
    return p;
}

// The record that turns `cur` into `next` (and back); its length.
static size_t encode(const uint8_t* next) {
    uint8_t* p = enc;
    size_t i = 0, run_start = 0;
    while (i < ssize) {
        if (cur[i] == next[i]) {
            i++;
            continue;
        }
        size_t d = i;
        // The difference goes on until four unchanged bytes in a row (near the end: all
        // the remaining bytes unchanged).
        while (d < ssize) {
            size_t look = ssize - d < 4 ? ssize - d : 4;
            size_t k = 0;
            while (k < look && cur[d + k] == next[d + k]) k++;
            if (k == look) break;
            d++;
        }
        p = put_varint(p, i - run_start);
        p = put_varint(p, d - i);
        for (size_t k = i; k < d; k++) *p++ = cur[k] ^ next[k];
        i = run_start = d;
    }
    if (run_start < ssize || p == enc) {
        p = put_varint(p, ssize - run_start);
        p = put_varint(p, 0);
    }
    return (size_t)(p - enc);
}

static void apply(const uint8_t* rec, uint64_t len) {
    const uint8_t* p = rec;
    const uint8_t* end = rec + len;
    uint64_t at = 0;
    while (p < end) {
        uint64_t skip, count;
        p = get_varint(p, end, &skip);
        p = get_varint(p, end, &count);
        at = skip > ssize - at ? ssize : at + skip;
        for (uint64_t k = 0; k < count && p < end; k++, at++) {
            if (at < ssize) cur[at] ^= *p;
            p++;
        }
    }
}

static void drop_oldest() {
    if (idx_count == 0) return;
    used -= idx[idx_first].len;
    idx_first = (idx_first + 1) % idx_cap;
    idx_count--;
}

void rewind_push(const uint8_t* state) {
    if (!ring) return;
    redo_count = 0;
    if (!have_cur) {
        memcpy(cur, state, ssize);
        have_cur = 1;
        return;
    }
    size_t len = encode(state);
    uint64_t at = head + len <= cap ? head : 0;
    // A wrap leaves the tail of the ring behind: the records there are the oldest and go
    // first, so that the overlap test below meets the records at the start in order.
    if (at == 0 && head > 0)
        while (idx_count > 0 && idx[idx_first].off >= head) drop_oldest();
    while (idx_count > 0) {
        const rewind_slot& o = idx[idx_first];
        if (o.off < at + len && at < o.off + o.len) drop_oldest();
        else break;
    }
    if (idx_count == idx_cap) drop_oldest();
    memcpy(ring + at, enc, len);
    rewind_slot& s = idx[(idx_first + idx_count) % idx_cap];
    s.off = at;
    s.len = len;
    idx_count++;
    used += len;
    head = at + len;
    memcpy(cur, state, ssize);
}

int rewind_pop(uint8_t* out) {
    if (!ring || !have_cur || idx_count == 0) return 0;
    const rewind_slot& s = idx[(idx_first + idx_count - 1) % idx_cap];
    apply(ring + s.off, s.len);
    redo_count++;
    used -= s.len;
    idx_count--;
    head = s.off;
    memcpy(out, cur, ssize);
    return 1;
}

int rewind_redo(uint8_t* out) {
    if (!ring || !have_cur || redo_count == 0) return 0;
    const rewind_slot& s = idx[(idx_first + idx_count) % idx_cap];
    apply(ring + s.off, s.len);
    used += s.len;
    head = s.off + s.len;
    idx_count++;
    redo_count--;
    memcpy(out, cur, ssize);
    return 1;
}

int rewind_redo_count() { return redo_count; }
void rewind_forget_redo() { redo_count = 0; }
int rewind_count() { return idx_count; }
uint64_t rewind_bytes_used() { return used; }

void rewind_hold_redo(int frames) { redo_hold = frames; }

int history_step(int frame_counter, uint8_t* scratch, size_t size) {
    int record;
    if (redo_hold <= 0) {
        record = frame_counter % 2 == 0;
    } else {
        int was = redo_hold--;
        record = frame_counter % 2 == 0 && (was == 1 || redo_count == 0);
    }
    if (!record || !scratch || snap_save(scratch, size) != 0) return 0;
    rewind_push(scratch);
    return 1;
}
