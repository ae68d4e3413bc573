/*
 * Merges the devices, the touch controls and a test's override into one pad byte, then removes the
 * buttons still held from before a start or resume. game_pad updates the suppression mask as it
 * reads, so a button comes back once a read has seen it released. Hotkeys go straight to the input
 * layer, except for triggers in handheld mode, which depend on the state trig_update keeps between
 * its calls.
 */
#include "shell/view/pads.h"
#include "shell/settings/config.h"
#include "shell/view/input.h"
#include "shell/view/touchpad.h"
#include "core/sys.h"

static int handheld;
static int pad_override = -1;           // >= 0: raw_pad gives it instead of the devices
static uint8_t suppress_mask;
static int trig_override = -1;
static int trig_now, trig_alone, trig_latched;

int pads_handheld() { return handheld; }
void pads_set_handheld(int on) { handheld = on; }
void pads_override(int pad) { pad_override = pad; }
void pads_suppress(uint8_t mask) { suppress_mask = mask; }

uint8_t raw_pad() {
    if (pad_override >= 0) return (uint8_t)pad_override;
    return (uint8_t)(input_read(cfg.key_bindings, cfg.pad_bindings) | touchpad_buttons());
}

uint8_t game_pad() {
    uint8_t raw = raw_pad();
    suppress_mask &= raw;
    // A Start or coin still held over a resume drags a newly pressed partner into the
    // mask, so the closing half of a chord cannot reopen the menu.
    if (suppress_mask & (PAD_START | PAD_COIN)) suppress_mask |= raw & (PAD_START | PAD_COIN);
    return raw & (uint8_t)~suppress_mask;
}

pad_state read_pads() {
    pad_state s;
    s.pad = game_pad();
    s.start_2p = (uint8_t)hotkey_held(BIND_START_2P);
    return s;
}

// The mask covers the low four bits; game_pad can add Start and coin to it later.
void suppress_held_buttons() { suppress_mask = raw_pad() & 15; }

int hotkey_held(int binding) {
    int32_t key = cfg.key_bindings[binding], pad = cfg.pad_bindings[binding];
    if (handheld && (pad == PAD_CODE_LT || pad == PAD_CODE_RT)) {
        if (input_held(key, PAD_CODE_NONE)) return 1;
        // After a chord, or a binding that latched, a trigger does nothing until both are up. A
        // lone trigger counts from its sixth update in a row, which leaves time for the second one
        // to join as a chord.
        if (trig_latched) return 0;
        int want = pad == PAD_CODE_LT ? 1 : 2;
        if (trig_now != want) return 0;
        return trig_alone > 5;
    }
    return input_held(key, pad);
}

void trig_set_override(int value) { trig_override = value; }
void trig_reset() { trig_now = trig_alone = trig_latched = 0; }
void trig_latch() { trig_latched = 1; }

void trig_frame_end() {
    if (!handheld) trig_now = 0;
}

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
        // Fires on the first update with both triggers down; holding them, or letting go of one
        // and pressing it again, does not fire twice.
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
