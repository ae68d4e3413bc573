// A frame whose pad byte held Start or coin may be the first half of the chord: the ring
// keeps the state it started from, and the rewind records it pushed, to take it back.
#include "shell/play/chord.h"
#include "shell/play/rewind.h"
#include "shell/play/snap.h"
#include "core/apu.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include <cstdlib>
#include <cstring>

// Kept apart from the ring: emptying or freeing the ring leaves it alone.
static uint8_t prev_pad;
static uint8_t* chord_states;
static size_t chord_size;
static int chord_head;
static int chord_count;
static uint8_t chord_pads[CHORD_SLOTS];
static uint8_t chord_pushed[CHORD_SLOTS];

// Frees any earlier ring first, so it may be called again. On failure chord_size stays 0 and the
// ring does not exist.
int chord_alloc() {
    chord_free();
    chord_size = snap_size();
    if (chord_size == 0) return 0;
    chord_states = (uint8_t*)malloc(chord_size * CHORD_SLOTS);
    if (!chord_states) chord_size = 0;
    return chord_states != nullptr;
}

void chord_free() {
    free(chord_states);
    chord_states = nullptr;
    chord_size = 0;
    chord_head = chord_count = 0;
}

int chord_ring_exists() { return chord_states != nullptr; }
void chord_clear() { chord_count = 0; }
int chord_entries() { return chord_count; }

void chord_mark_pushed() {
    // chord_head is the next slot to write, so the newest entry is one behind it; with head 0 that
    // is slot 9.
    if (chord_count > 0) chord_pushed[(chord_head + CHORD_SLOTS - 1) % CHORD_SLOTS] = 1;
}

int chord_pressed(uint8_t pad) {
    const uint8_t both = PAD_START | PAD_COIN;
    int formed = (pad & both) == both && (prev_pad & both) != both;
    prev_pad = pad;
    return formed;
}

void chord_forget_pad() { prev_pad = 0; }

void chord_record(uint8_t pad) {
    if (!chord_states) return;
    snap_save(chord_states + chord_size * chord_head, chord_size);
    chord_pads[chord_head] = pad;
    chord_pushed[chord_head] = 0;
    chord_head = (chord_head + 1) % CHORD_SLOTS;
    if (chord_count < CHORD_SLOTS) chord_count++;
}

int chord_rollback(uint8_t* scratch) {
    if (!chord_states || chord_count == 0) return 0;
    int i = 0, pushed = 0;
    while (i < chord_count) {
        // Walks back from the newest entry: with head 2, i = 3 gives 18 % 10 = slot 8. The added
        // 20 keeps the left side of % from going negative.
        int slot = (chord_head - 1 - i + 2 * CHORD_SLOTS) % CHORD_SLOTS;
        if (!(chord_pads[slot] & (PAD_START | PAD_COIN))) break;
        pushed += chord_pushed[slot];
        i++;
    }
    // With all ten entries held, the press may have begun before the oldest one, so no state from
    // before it is known and nothing is undone.
    if (i == 0 || i == CHORD_SLOTS) return 0;
    // With fewer records left than the undone frames pushed, popping cannot match them up, so the
    // whole rewind is emptied.
    if (rewind_count() < pushed) {
        rewind_clear();
    } else {
        for (int k = 0; k < pushed; k++) rewind_pop(scratch);
    }
    rewind_forget_redo();
    // Each snapshot was taken before its frame, so the oldest held entry has the state from before
    // the press. With head 2 and i = 3 that is slot 9.
    int oldest = (chord_head - i + 2 * CHORD_SLOTS) % CHORD_SLOTS;
    snap_load(chord_states + chord_size * oldest, chord_size);
    velmora_reset();
    apu_flush_samples();
    // Older entries go too; the ring fills again from the current head.
    chord_count = 0;
    return i;
}
