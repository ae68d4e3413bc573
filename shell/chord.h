// The menu chord (Start + coin) with its rollback, resume suppression and the hotkeys.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CHORD_SLOTS = 10 };

extern int pad_override;                // >= 0: game_pad uses it instead of the devices
extern uint8_t suppress_mask;
extern uint8_t prev_game_pad;
extern int chord_count;
extern int chord_head;
extern int trig_override;
extern int trig_now, trig_alone, trig_latched;

// Allocates the ring of ten snapshots; 1 on success.
int chord_alloc();
void chord_free();
int chord_ring_exists();
// Empties the ring.
void chord_clear();
// Marks the newest entry as having pushed a rewind record.
void chord_mark_pushed();

// The pad byte for the game, without the suppressed bits.
uint8_t game_pad();
// The raw pad byte (pad_override, or the devices and touch controls).
uint8_t raw_pad();
// Sets the suppression mask from the raw pad byte (on start or resume).
void suppress_held_buttons();
int hotkey_held(int binding);
// Handheld mode only: reads the triggers; 1 when the trigger chord fired.
int trig_update();
void chord_record(uint8_t pad);
// Undoes the latest frames on which Start or coin was held; the number undone.
int chord_rollback(uint8_t* scratch);
