// Save-state slots and battery RAM.
#pragma once

void state_save();
int state_load();
void select_slot(int slot);
int slot_saved_at(int slot, char* text, int size);
// Writes battery RAM back when forced or changed.
void battery_check(int force);
// After a dump was loaded: the legacy state, battery RAM and its change snapshot.
void states_rom_loaded();
