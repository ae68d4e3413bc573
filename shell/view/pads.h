// The pads as the game and the hotkeys see them: the devices' byte (or a test's), the
// buttons hidden over a resume, the bindable hotkeys and the handheld trigger chord.
#pragma once
#include "shell/play/cabinet.h"
#include <cstdint>

// Handheld mode: always 0 in this build (the trigger test aside).
int pads_handheld();
void pads_set_handheld(int on);

// The raw pad byte: the override when one is set, else the devices and touch controls.
uint8_t raw_pad();
// A test's pad byte in place of the devices (-1: the devices again).
void pads_override(int pad);
// The pad byte for the game, without the suppressed bits.
uint8_t game_pad();
// What the cabinet's controls hold now: game_pad and the second player's Start.
pad_state read_pads();
// Hides the buttons held now (of the first four) until they are released (on a start or
// resume); pads_suppress sets the mask itself.
void suppress_held_buttons();
void pads_suppress(uint8_t mask);
int hotkey_held(int binding);

// The handheld trigger chord: the triggers a test holds in place of the devices (bit 0
// LT, bit 1 RT; -1 the devices), the rules' state, and the latch a finished binding sets.
void trig_set_override(int value);
void trig_reset();
void trig_latch();
// Handheld mode only: reads the triggers; 1 when the trigger chord fired.
int trig_update();
// Ends a desktop iteration's trigger reading (only handheld mode keeps it).
void trig_frame_end();
