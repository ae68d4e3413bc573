// The board runs at 60.0988 Hz, which no display matches: near a multiple of it the loop
// follows the display's vertical blank, otherwise its own clock.
#include "shell/view/pacing.h"
#include "shell/settings/config.h"
#include "shell/view/display.h"
#include "platform/system.h"
#include <SDL.h>
#include <cmath>

double refresh_hz;
int pace_mode;
int vsync_div = 1;
const char* const pace_mode_names[3] = {"timer", "vblank phase-lock", "vsynced present"};
pace_state pace;

// Dividing by the nearest multiple of 60 tests the fit: 120 Hz gives k = 2 and 60 Hz, 0.16 % off
// the board's rate, while 75 Hz gives k = 1, 25 % off, and stays on the timer. The vsync probe
// comes second because its success has already switched vsync on.
void pace_choose(double hz, int low_latency, int (*find_output)(), int (*vsync_on)(), int* mode, int* div) {
    *mode = PACE_TIMER;
    *div = 1;
    if (hz <= 0) return;
    int k = (int)(hz / 60 + 0.5);
    if (k < 1) k = 1;
    if (std::fabs(hz / k - GAME_FPS) / GAME_FPS < 0.025 && low_latency) {
        *div = k;
        if (find_output()) *mode = PACE_PHASE_LOCK;
        else if (vsync_on()) *mode = PACE_VSYNC;
    }
}

// Never finds one on Linux, so there low latency gives a vsynced present, not the phase lock.
static int find_output() { return gpu_sync_vblank_init(window, 0); }
static int vsync_on() { return renderer && SDL_RenderSetVSync(renderer, 1) == 0; }

void setup_sync() {
    SDL_DisplayMode m;
    refresh_hz = 0;
    if (window && SDL_GetWindowDisplayMode(window, &m) == 0 && m.refresh_rate >= 1) refresh_hz = m.refresh_rate;
    pace_choose(refresh_hz, cfg.low_latency, find_output, vsync_on, &pace_mode, &vsync_div);
    if (pace_mode != PACE_VSYNC && renderer) SDL_RenderSetVSync(renderer, 0);
    printf("pacing: %s, display %.0f Hz, %d vblank(s) per frame\n", pace_mode_names[pace_mode], refresh_hz,
           vsync_div);
}

// Needs the rate and divisor that setup_sync leaves; an unknown display rate counts as 60 Hz.
void pace_start(double now, double freq) {
    pace.f = freq;
    pace.P = freq / GAME_FPS;
    pace.h = refresh_hz > 0 ? freq / refresh_hz : freq / 60;
    pace.t = pace.w = freq * 0.002;
    pace.u = now + pace.P;
    pace.N = now + vsync_div * pace.h;
    pace.g = now;
    pace.O = pace.u;
    pace.wait_end = now;
    pace.n = 0;
    pace.last_vblank = 0;
    pace.missed = 0;
}

double pace_target(double now) {
    double O;
    if (pace_mode == PACE_PHASE_LOCK) {
        // Moves on to a blank that still leaves room for the work estimate and the margin, so a
        // late iteration skips blanks instead of aiming at one it cannot meet.
        O = pace.N;
        while (now + pace.t + pace.w > O) O += pace.h;
        pace.N = O;
    } else if (pace_mode == PACE_VSYNC) {
        O = pace.g + vsync_div * pace.h;
        if (pace.u > O) O = pace.u;
    } else {
        O = pace.u;
    }
    return O;
}

static double now_ticks() { return (double)SDL_GetPerformanceCounter(); }

void pace_wait() {
    double O = pace_target(now_ticks());
    pace.O = O;
    pace.u = O + pace.P;
    double ms = pace.f / 1000;
    for (;;) {
        double left = O - pace.t - pace.w - now_ticks();
        if (left <= 0.05 * ms) break;
        // SDL_Delay may oversleep, so the last 2 ms are spent polling the counter.
        if (left > 2 * ms) SDL_Delay(1);
    }
    pace.wait_end = now_ticks();
}

void pace_skip(double now) { pace.wait_end = now; }

void pace_update(double R, double g, int fast) {
    double ms = pace.f / 1000;
    double S = R - pace.wait_end;
    // Slower work raises the estimate at once; faster work lowers it by 0.5 % of the difference,
    // so one quick iteration does not make the next start too late.
    if (S > pace.t) pace.t = S;
    else pace.t = 0.995 * pace.t + 0.005 * S;
    pace.g = g;
    if (fast) {
        pace.u = g + pace.P;
        pace.N = g + vsync_div * pace.h;
        return;
    }
    // A miss adds 0.5 ms of margin, up to 6 ms; above 2 ms, 50 punctual iterations take it back.
    if (R > pace.O) {
        pace.missed++;
        pace.w += 0.5 * ms;
        if (pace.w > 6 * ms) pace.w = 6 * ms;
    } else if (pace.w > 2 * ms) {
        pace.w -= 0.01 * ms;
    }
    // After a long stall the timer restarts from this present; otherwise it would rush iterations
    // to catch up.
    if (g > pace.u + 4 * pace.P) pace.u = g + pace.P;
    if (pace_mode != PACE_PHASE_LOCK) return;
    // A present that blocked and ended near its target is taken as a measured blank, which saves
    // the explicit wait below.
    if (g - R > 0.8 * ms && std::fabs(g - pace.O) < pace.h / 4) {
        pace.N = g + vsync_div * pace.h;
        return;
    }
    if (--pace.n > 0) {
        pace.N = pace.O + vsync_div * pace.h;
        return;
    }
    if (!gpu_sync_wait_vblank()) {
        pace.n = 120;
        pace.N = pace.O + vsync_div * pace.h;
        return;
    }
    double V = now_ticks();
    if (pace.last_vblank > 0) {
        double d = V - pace.last_vblank;
        int m = (int)(d / pace.h + 0.5);
        // The gap spans m periods; d / m enters h with a weight of one tenth, and a value over 2 %
        // off is dropped as a bad measurement.
        if (m >= 1 && m <= 4000 && std::fabs(d / m - pace.h) / pace.h < 0.02) pace.h = 0.9 * pace.h + 0.1 * d / m;
    }
    pace.last_vblank = V;
    pace.n = 120;
    pace.N = V + vsync_div * pace.h;
}
