// The rewind history: XOR-delta records of machine snapshots in one ring.
#pragma once
#include <cstddef>
#include <cstdint>

int rewind_init(size_t state_size, size_t min_ring);
void rewind_shutdown();
void rewind_clear();
void rewind_push(const uint8_t* state);
int rewind_pop(uint8_t* out);
int rewind_redo(uint8_t* out);
int rewind_redo_count();
void rewind_forget_redo();
int rewind_count();
uint64_t rewind_bytes_used();
// Opens the undo window after a rewind: the next `frames` frames record only while
// nothing can be redone (0 closes it).
void rewind_hold_redo(int frames);
// The main loop's recording policy after a game frame; 1 when a state was recorded.
int history_step(int frame_counter, uint8_t* scratch, size_t size);
