/*
 * Runs the emulated machine frame by frame and owns two snapshot buffers, one for stepping back
 * and one for looking ahead. Normal play goes through play_step to play_frame, which records
 * around machine_frame. History steps restore a state and call machine_frame directly, so those
 * frames are neither counted nor recorded. Without the buffers from play_buffers_alloc, frames
 * still run.
 */
#include "shell/play/frame.h"
#include "shell/play/chord.h"
#include "shell/play/notify.h"
#include "shell/play/rewind.h"
#include "shell/play/romload.h"
#include "shell/play/snap.h"
#include "shell/settings/config.h"
#include "core/apu.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include <cstdio>
#include <cstdlib>

static uint8_t* runahead_buf;
static uint8_t* rw_state;
static size_t rw_size;
static int frames;

int play_buffers_alloc(size_t ring_min) {
    play_buffers_free();
    rw_size = snap_size();
    if (!rw_size) return 0;
    runahead_buf = (uint8_t*)malloc(rw_size);
    rw_state = (uint8_t*)malloc(rw_size);
    chord_alloc();
    // The result speaks for the rewind history alone. A failed malloc above leaves a null pointer,
    // which the functions using that buffer test first.
    return rewind_init(rw_size, ring_min);
}

void play_buffers_free() {
    free(runahead_buf);
    free(rw_state);
    runahead_buf = rw_state = nullptr;
    chord_free();
    rewind_shutdown();
}

void machine_frame(pad_state in, int fast) {
    vs_input(in);
    nes_run_frame();
    play_frame_sound(fast);
}

void play_frame(pad_state in, int fast) {
    frames++;
    chord_record(in.pad);
    machine_frame(in, fast);
    if (cfg.rewind_enabled && rw_state && history_step(frames, rw_state, rw_size)) chord_mark_pushed();
}

int play_frames() { return frames; }
void play_frames_reset() { frames = 0; }

int runahead_frames() { return velmora_drawn() ? 0 : cfg.runahead; }

// Rebuilds the picture of the moment a chord rolled back to.
static void redraw_after_rollback() {
    if (!runahead_buf || snap_save(runahead_buf, rw_size) != 0) return;
    vs_input({0, 0});
    int R = runahead_frames();
    // With run-ahead at 0 one frame still runs to make the picture; loading the snapshot then
    // takes the machine back.
    for (int i = 0; i < (R > 1 ? R : 1); i++) nes_run_frame();
    snap_load(runahead_buf, rw_size);
    apu_flush_samples();
}

int play_step(pad_state in, int fast, int* undone) {
    *undone = 0;
    if (!chord_pressed(in.pad)) {
        play_frame(in, fast);
        return 0;
    }
    if (chord_ring_exists() && rw_state) *undone = chord_rollback(rw_state);
    if (*undone > 0) redraw_after_rollback();
    return 1;
}

void play_restore(const uint8_t* snapshot) {
    // rw_size is 0 until the buffers are allocated, so the size is then asked for directly.
    snap_load(snapshot, rw_size ? rw_size : snap_size());
    velmora_reset();
    apu_flush_samples();
    chord_clear();
}

int play_history_step(int forward, pad_state (*read)()) {
    // Each step back renews a 90-frame hold: until its last frame history_step pushes nothing
    // while a redo remains, because a push discards the redo states.
    if (!forward) rewind_hold_redo(90);
    int moved = rw_state && (forward ? rewind_redo(rw_state) : rewind_pop(rw_state));
    char text[200];
    if (moved) {
        play_restore(rw_state);
        machine_frame(read(), 0);
        // Outside the hold a state is recorded every second frame, so 30 states are 60 frames: 45
        // states show as 1 s.
        if (forward) snprintf(text, sizeof text, ">> Forward   %d s to where the rewind began", rewind_redo_count() / 30);
        else snprintf(text, sizeof text, "<< Rewind   %d s of history left", rewind_count() / 30);
    } else {
        snprintf(text, sizeof text, "%s", forward ? ">> Back where the rewind began" : "<< Rewind   (the start of the history)");
    }
    play_flash(text);
    return moved;
}

void play_draw_ahead(int ahead, void (*draw)()) {
    if (ahead > 0 && runahead_buf && snap_save(runahead_buf, rw_size) == 0) {
        for (int i = 0; i < ahead; i++) nes_run_frame();
        if (draw) draw();
        snap_load(runahead_buf, rw_size);
        apu_flush_samples();
    } else if (draw) {
        draw();
    }
}
