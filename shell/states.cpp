// Stand-in until save states and battery RAM are built.
#include "shell/states.h"
#include "shell/config.h"
#include "shell/shell.h"

void state_save() { osd("Save states are not built yet"); }
int state_load() { return 0; }
void select_slot(int slot) {
    cfg.state_slot = slot < 1 ? 9 : slot > 9 ? 1 : slot;
    osd("Save state slot %d (empty)", cfg.state_slot);
    write_config();
}
int slot_saved_at(int, char*, int) { return 0; }
void battery_check(int) {}
void states_rom_loaded() {}
