// The chord ring keeps the state from which each of the last ten frames started, so the
// first of the two buttons pressed can be taken back when the chord completes.
#include "shell/chord.h"
#include "shell/config.h"
#include "shell/input.h"
#include "shell/rewind.h"
#include "shell/shell.h"
#include "shell/snap.h"
#include "shell/touchpad.h"
#include "core/apu.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include <cstdlib>
#include <cstring>

int pad_override = -1;
uint8_t suppress_mask;
uint8_t prev_game_pad;
int trig_override = -1;
int trig_now, trig_alone, trig_latched;

static uint8_t* chord_states;
static size_t chord_size;
int chord_head;
int chord_count;
// For each slot, the pad byte of its frame and whether that frame pushed a rewind record.
static uint8_t chord_pads[CHORD_SLOTS];
static uint8_t chord_pushed[CHORD_SLOTS];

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

// Belongs after the frame's chord_record, which moves the head and clears the flag.
void chord_mark_pushed() {
    if (chord_count > 0) chord_pushed[(chord_head + CHORD_SLOTS - 1) % CHORD_SLOTS] = 1;
}

uint8_t raw_pad() {
    if (pad_override >= 0) return (uint8_t)pad_override;
    return (uint8_t)(input_read(cfg.key_bindings, cfg.pad_bindings) | touchpad_buttons());
}

uint8_t game_pad() {
    uint8_t raw = raw_pad();
    // The mask can only lose bits here, so a button held over a resume stays hidden until it is
    // released once, and its next press counts.
    suppress_mask &= raw;
    // A Start or coin still held over a resume drags a newly pressed partner into the
    // mask, so the closing half of a chord cannot reopen the menu.
    if (suppress_mask & (PAD_START | PAD_COIN)) suppress_mask |= raw & (PAD_START | PAD_COIN);
    return raw & (uint8_t)~suppress_mask;
}

void suppress_held_buttons() { suppress_mask = raw_pad() & 15; }

int hotkey_held(int binding) {
    int32_t key = cfg.key_bindings[binding], pad = cfg.pad_bindings[binding];
    // In handheld mode a lone trigger counts only from its sixth update in a row. That leaves time
    // for the other trigger to complete the chord, and after a chord neither counts until both are
    // released.
    if (handheld && (pad == PAD_CODE_LT || pad == PAD_CODE_RT)) {
        if (input_held(key, PAD_CODE_NONE)) return 1;
        if (trig_latched) return 0;
        int want = pad == PAD_CODE_LT ? 1 : 2;
        if (trig_now != want) return 0;
        return trig_alone > 5;
    }
    return input_held(key, pad);
}

// Bit 0 of trig_now is the left trigger, bit 1 the right. The chord fires once: letting go of one
// trigger and pressing it again does not fire it a second time. Since trig_alone counts calls,
// this should run once per frame.
int trig_update() {
    int lt, rt;
    if (trig_override >= 0) {
        lt = trig_override & 1;
        rt = (trig_override >> 1) & 1;
    } else {
        lt = input_held(0, PAD_CODE_LT);
        rt = input_held(0, PAD_CODE_RT);
    }
    if (lt && rt) {
        int fired = !(trig_now == 3 || trig_latched);
        trig_alone = 0;
        trig_now = 3;
        if (fired) trig_latched = 1;
        return fired;
    }
    if (!lt && !rt) {
        trig_alone = trig_now = trig_latched = 0;
        return 0;
    }
    int v = lt ? 1 : 2;
    trig_alone = (v == trig_now) ? trig_alone + 1 : 1;
    trig_now = v;
    return 0;
}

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
    // Counts back from the newest frame while Start or coin was held, along with the rewind
    // records those frames pushed.
    while (i < chord_count) {
        int slot = (chord_head - 1 - i + 2 * CHORD_SLOTS) % CHORD_SLOTS;
        if (!(chord_pads[slot] & (PAD_START | PAD_COIN))) break;
        pushed += chord_pushed[slot];
        i++;
    }
    // If all ten slots had the button down, the press began before the ring did and nothing is
    // undone.
    if (i == 0 || i == CHORD_SLOTS) return 0;
    if (rewind_count() < pushed) {
        rewind_clear();
    } else {
        for (int k = 0; k < pushed; k++) rewind_pop(scratch);
    }
    rewind_forget_redo();
    // With the head at 2 and three frames to undo, this is slot 9, the state before the first of
    // them.
    int oldest = (chord_head - i + 2 * CHORD_SLOTS) % CHORD_SLOTS;
    snap_load(chord_states + chord_size * oldest, chord_size);
    // Comes after the load because it stamps its mark with the current ppu.frame.
    velmora_reset();
    apu_flush_samples();
    chord_count = 0;
    return i;
}
