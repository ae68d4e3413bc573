// The shell's snapshots are the machine's own save and load.
#include "shell/play/snap.h"
#include "core/state.h"

size_t snap_size() { return nes_state_size(); }
int snap_save(uint8_t* buf, size_t size) { return nes_state_save(buf, size); }
int snap_load(const uint8_t* buf, size_t size) { return nes_state_load(buf, size); }
