// Snapshots go through the machine's own save and load; until the machine offers them
// the shell runs without run-ahead, chord rollback and rewind.
#include "shell/snap.h"

size_t snap_size() { return 0; }
int snap_save(uint8_t*, size_t) { return -1; }
int snap_load(const uint8_t*, size_t) { return -1; }
