// Machine snapshots as the shell uses them (run-ahead, the chord ring, rewind).
#pragma once
#include <cstddef>
#include <cstdint>

// The snapshot size; 0 when the machine offers none.
size_t snap_size();
int snap_save(uint8_t* buf, size_t size);
int snap_load(const uint8_t* buf, size_t size);
