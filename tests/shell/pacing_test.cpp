// Frame pacing: the mode choice for display rates, and the timer's targets.
#include "shell/pacing.h"
#include <SDL.h>
#include <gtest/gtest.h>

namespace {

int yes() { return 1; }
int no() { return 0; }

TEST(Pacing, ModeChoice) {
    struct { double hz; int low_latency; int (*out)(); int (*vs)(); int mode, div; } cases[] = {
        {60, 1, yes, yes, PACE_PHASE_LOCK, 1},
        {59.94, 1, no, yes, PACE_VSYNC, 1},
        {120, 1, yes, yes, PACE_PHASE_LOCK, 2},
        {144, 1, yes, yes, PACE_TIMER, 1},
        {75, 1, yes, yes, PACE_TIMER, 1},
        {50, 1, yes, yes, PACE_TIMER, 1},
        {60, 0, yes, yes, PACE_TIMER, 1},
        {60, 1, no, no, PACE_TIMER, 1},
        {120, 1, no, no, PACE_TIMER, 2},
        {0, 1, yes, yes, PACE_TIMER, 1},
    };
    for (auto& c : cases) {
        int mode = -1, div = -1;
        pace_choose(c.hz, c.low_latency, c.out, c.vs, &mode, &div);
        EXPECT_EQ(c.mode, mode) << c.hz << " " << c.low_latency;
        EXPECT_EQ(c.div, div) << c.hz << " " << c.low_latency;
    }
}

TEST(Pacing, TimerTargetsAndMargin) {
    pace_mode = PACE_TIMER;
    vsync_div = 1;
    refresh_hz = 0;
    const double f = 1e6;
    pace_start(0, f);
    EXPECT_NEAR(f / 60.0988, pace.P, 1e-9);
    EXPECT_NEAR(f / 60, pace.h, 1e-9);
    // Each target is one period after the last, whatever the time.
    double O = pace_target(0);
    EXPECT_NEAR(pace.P, O, 1e-9);

    // A missed deadline grows the margin by 0.5 ms up to 6 ms; frames on time shrink it.
    for (int i = 0; i < 20; i++) {
        pace.O = 0;
        pace.wait_end = 0;
        pace_update(1000, 1100, 0);
    }
    EXPECT_NEAR(6000, pace.w, 1e-6);
    EXPECT_EQ(20, pace.missed);
    for (int i = 0; i < 1000; i++) {
        pace.O = 1e9;
        pace_update(10, 20, 0);
    }
    EXPECT_GT(pace.w, 1989.9);
    EXPECT_LT(pace.w, 2000.1);
    // The work estimate follows a slower frame at once and decays slowly.
    pace.t = 2000;
    pace.wait_end = 0;
    pace.O = 1e9;
    pace_update(5000, 5100, 0);
    EXPECT_NEAR(5000, pace.t, 1e-9);
    pace_update(0, 100, 0);
    EXPECT_NEAR(0.995 * 5000, pace.t, 1e-9);
}

TEST(Pacing, AStallRestartsTheTimerFromThePresent) {
    pace_mode = PACE_TIMER;
    pace_start(0, 1e6);
    pace.u = 1e5;
    pace.O = 1e5;
    pace_update(9e5, 9.1e5, 0);   // more than four periods late
    EXPECT_NEAR(9.1e5 + pace.P, pace.u, 1e-6);
    EXPECT_NEAR(9.1e5 + pace.P, pace_target(9.1e5), 1e-6);
}

} // namespace
