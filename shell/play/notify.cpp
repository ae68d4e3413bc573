/*
 * Passes changes in the play layer to one listener, which is handed just the kind of change.
 * Functions with a detail to tell store it in a static variable before calling play_notify, so the
 * listener can read it back during the call. The next change of that sort overwrites it.
 */
#include "shell/play/notify.h"
#include "core/apu.h"
#include "platform/files.h"
#include <cstdarg>
#include <cstdio>

static play_listener_fn listener;
static char message[200];
static int fast_sound;
static int slot_chosen;
static char file[PLAT_PATH_MAX];

void play_listen(play_listener_fn fn) { listener = fn; }

int play_notify(play_change change) {
    if (!listener) return 0;
    listener(change);
    return 1;
}

void play_say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    play_notify(PLAY_MESSAGE);
}

void play_flash(const char* text) {
    // The text must not be the pointer play_message returns, as snprintf may not copy between
    // overlapping buffers.
    snprintf(message, sizeof message, "%s", text);
    play_notify(PLAY_FLASH);
}

const char* play_message() { return message; }
int play_fast_sound() { return fast_sound; }

void play_frame_sound(int fast) {
    fast_sound = fast;
    if (!play_notify(PLAY_FRAME_SOUND)) apu_flush_samples();
}

void play_choose_slot(int slot) {
    slot_chosen = slot;
    play_notify(PLAY_SLOT_CHOSEN);
}

int play_slot() { return slot_chosen; }

void play_loaded_file(play_change change, const char* path) {
    snprintf(file, sizeof file, "%s", path);
    play_notify(change);
}

const char* play_file() { return file; }
