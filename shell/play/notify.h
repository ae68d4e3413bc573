// How the play layer tells of its changes: one listener, set by the program that composes
// the play layer with a view, receives every change as it happens. The play layer reads
// the settings record and changes none of it: a choice the settings keep is told here, and
// the view puts it in the record.
#pragma once

enum play_change {
    PLAY_TEXTS,          // a status text of the dump, the remake or a slot changed
    PLAY_DUMP_LOADED,    // a dump was identified and now runs (texts changed too)
    PLAY_REMAKE_LOADED,  // the remake ROM was loaded (texts changed too)
    PLAY_MESSAGE,        // a message for the screen (play_message), a couple of seconds
    PLAY_FLASH,          // a message for the screen that only lasts while it is repeated
    PLAY_STARTED,        // the game is to be shown: started, resumed or loaded
    PLAY_NEEDS_DUMP,     // a start was asked for without a dump
    PLAY_JUMPED,         // the machine jumped (a state loaded): queued sound is stale
    PLAY_FRAME_SOUND,    // a frame ran: its sound waits in the APU (fast: play_fast_sound)
    PLAY_SLOT_CHOSEN,    // a save-state slot was chosen (play_slot): the settings keep it
    PLAY_DUMP_FILE,      // a dump was loaded from the file play_file names: the settings keep it
    PLAY_REMAKE_FILE,    // the same for the remake ROM
};

typedef void (*play_listener_fn)(play_change change);

// The one listener (null: nobody listens).
void play_listen(play_listener_fn fn);
// Tells the listener; 0 when nobody listens.
int play_notify(play_change change);
// Formats the message (199 bytes at most) and tells it (PLAY_MESSAGE).
void play_say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same as a short message (PLAY_FLASH).
void play_flash(const char* text);
// The last message said or flashed.
const char* play_message();
// With PLAY_FRAME_SOUND: 1 when the frame ran fast-forwarded (its sound is dropped).
int play_fast_sound();
// Tells of a frame's sound; with nobody listening the samples are dropped.
void play_frame_sound(int fast);
// Tells that the slot (1-9) was chosen (PLAY_SLOT_CHOSEN).
void play_choose_slot(int slot);
// With PLAY_SLOT_CHOSEN: the slot chosen.
int play_slot();
// Tells the absolute path of the file a dump or the remake ROM was loaded from
// (PLAY_DUMP_FILE or PLAY_REMAKE_FILE).
void play_loaded_file(play_change change, const char* path);
// With PLAY_DUMP_FILE and PLAY_REMAKE_FILE: that path.
const char* play_file();
