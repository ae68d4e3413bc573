// The game's frames as the loop and the test modes run them: one frame for a pad state,
// the loop's counted frame with the chord ring and the rewind history, the chord step,
// rewind and redo steps, and run-ahead.
#pragma once
#include "shell/play/cabinet.h"
#include <cstddef>
#include <cstdint>

// The snapshots the frames need: the rewind scratch, the run-ahead buffer, the chord ring,
// and the rewind history with a ring of at least ring_min bytes. 1 when the rewind
// history could be made (the program then runs without it).
int play_buffers_alloc(size_t ring_min);
void play_buffers_free();

// One frame of the machine with the pad state; its sound goes to whoever listens (fast:
// a fast-forwarded frame, whose sound is dropped).
void machine_frame(pad_state in, int fast);
// One frame of play: the chord ring's record of the state before it, the frame, and the
// rewind history's record when rewind is on.
void play_frame(pad_state in, int fast);
// The frames play_frame ran since start-up or the last reset of the count.
int play_frames();
void play_frames_reset();
// The menu chord's check on the pad state, then the frame: 0 when the frame ran. 1 when
// the chord formed: the frames it took back are in *undone (0 without a ring), and when
// there were any, the picture of the moment it went back to is rebuilt.
int play_step(pad_state in, int fast, int* undone);

// One step back through the rewind history (forward: forward again through what was
// undone): the state is restored and one frame runs with the pads read then. The message
// says what is left. 1 when there was a state to go to.
int play_history_step(int forward, pad_state (*read)());
// Restores a snapshot as a rewind does: the remake's picture and the waiting samples are
// dropped, the chord ring emptied.
void play_restore(const uint8_t* snapshot);

// The frames run-ahead shows (0 while the remake's graphics are drawn).
int runahead_frames();
// Runs `frames` frames ahead with the same input, calls draw (when given) on that picture
// and takes the machine back; with 0 frames, or no buffer, draw sees the present.
void play_draw_ahead(int frames, void (*draw)());
