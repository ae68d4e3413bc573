// Frame pacing: when each iteration of the main loop starts its work.
#pragma once
#include <cstdint>

enum { PACE_TIMER, PACE_PHASE_LOCK, PACE_VSYNC };

extern double refresh_hz;
extern int pace_mode;
extern int vsync_div;
extern const char* const pace_mode_names[3];

// The frame period of the arcade board.
inline constexpr double GAME_FPS = 60.0988;

// The per-loop values, in performance-counter ticks.
struct pace_state {
    double f;            // ticks per second
    double P;            // the game's frame period
    double h;            // the display's vertical-blank period
    double t;            // work estimate
    double w;            // safety margin
    double u;            // timer target
    double N;            // predicted vertical blank (phase-lock)
    double g;            // end of the last present
    double O;            // this iteration's target
    double wait_end;     // when the last wait ended
    int n;               // iterations until the next explicit vblank wait
    double last_vblank;
    int missed;
};
extern pace_state pace;

// Chooses the mode, sets vsync accordingly and prints the choice.
void setup_sync();
// Starts the loop's values at `now` (ticks).
void pace_start(double now, double freq);
// Waits for this iteration's target (paced iterations only).
void pace_wait();
// An unpaced iteration starts its work at `now` without a wait.
void pace_skip(double now);
// After the present: R just before it, g just after; fast: an unpaced iteration.
void pace_update(double R, double g, int fast);
// The mode choice alone, for a display rate (testable without a window).
// The mode choice for a display rate; the probes are asked only when the rate fits.
void pace_choose(double hz, int low_latency, int (*find_output)(), int (*vsync_on)(), int* mode, int* div);
// The target rule alone: O for the current mode at time `now`.
double pace_target(double now);
