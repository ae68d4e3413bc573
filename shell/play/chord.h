// The menu chord (Start + coin) and its ring: the state from which each of the last ten
// frames started, so the first of the two buttons can be taken back when the chord forms.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CHORD_SLOTS = 10 };

// Allocates the ring of ten snapshots; 1 on success.
int chord_alloc();
void chord_free();
int chord_ring_exists();
// Empties the ring.
void chord_clear();
// The frames the ring holds.
int chord_entries();
// Marks the newest entry as having pushed a rewind record.
void chord_mark_pushed();
// Stores the state before a frame with that frame's pad byte.
void chord_record(uint8_t pad);
// Undoes the latest frames on which Start or coin was held; the number undone.
int chord_rollback(uint8_t* scratch);
// 1 when Start and coin are both held in the pad byte and one of them was not in the one
// given before (the chord forms); the byte is remembered either way.
int chord_pressed(uint8_t pad);
// Forgets the pad byte given before (as if nothing was held).
void chord_forget_pad();
