// Save-state slots and battery RAM of the loaded dump.
#pragma once
#include "shell/play/folders.h"
#include <cstdint>

extern char state_dir[FOLDER_PATH_MAX + 8]; // data_dir and "saves"
extern char sav_path[FOLDER_FILE_MAX];  // the dump's battery file
extern uint8_t wram_snapshot[8192];     // work RAM as last loaded or written

// Writes the current slot; the file is replaced only by a complete copy.
void state_save();
// Loads the current slot: 1, or 0 (empty, refused, or no dump loaded). The session's
// state_load wraps it.
int slot_load();
// Selects a slot (below 1 wraps to 9, above 9 to 1): tells it to the settings
// (PLAY_SLOT_CHOSEN), then shows it.
void select_slot(int slot);
// "%Y-%m-%d %H:%M" of the slot file's time in local time: 1, or 0 when it does not exist.
int slot_saved_at(int slot, char* text, int size);
// The slot file's path ("%s/%s.state%d").
void slot_path(int slot, char* out, int size);
// Writes battery RAM back when forced or changed.
void battery_check(int force);
// A dump named so was loaded: its folder and files, the legacy state, battery RAM and its
// change snapshot.
void states_rom_loaded(const char* rom_name);
// No dump is loaded any more (a load is being tried): battery RAM not yet written is
// written, then slots and battery rest.
void states_rom_dropped();
