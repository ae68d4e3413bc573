// Stand-in until the rewind history is built: keeps nothing, so rewinding finds no state.
#include "shell/rewind.h"

int redo_hold;

int rewind_init(size_t state_size, size_t) { return state_size > 0; }
void rewind_shutdown() {}
void rewind_clear() {}
void rewind_push(const uint8_t*) {}
int rewind_pop(uint8_t*) { return 0; }
int rewind_redo(uint8_t*) { return 0; }
int rewind_redo_count() { return 0; }
void rewind_forget_redo() {}
int rewind_count() { return 0; }
uint64_t rewind_bytes_used() { return 0; }
int history_step(int, uint8_t*, size_t) { return 0; }
