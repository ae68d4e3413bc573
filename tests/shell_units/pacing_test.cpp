// Frame pacing: the mode choice for display rates, and the timer's targets.
#include "shell/view/config_file.h"
#include "shell/view/pacing.h"
#include "platform/system.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Tests which mode and divisor pace_choose picks for a display rate, and how the timer moves its
// targets, margin and work estimate. The probes are passed as function pointers, so fixed answers
// cover each case on any machine, while platform_output supplies the real one. The low_latency
// comment is read back from a written config file and compared with the chosen mode. The timer
// tests set the shared pace state by hand after pace_start.
int yes() { return 1; }
int no() { return 0; }

TEST(Pacing, ModeChoice) {
    // At 144, 75 and 50 Hz the timer is expected although both probes succeed; 120 Hz spends two
    // refreshes on a frame, so div is 2.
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
        // Starting at -1 makes an output left unwritten fail the comparison.
        int mode = -1, div = -1;
        pace_choose(c.hz, c.low_latency, c.out, c.vs, &mode, &div);
        EXPECT_EQ(c.mode, mode) << c.hz << " " << c.low_latency;
        EXPECT_EQ(c.div, div) << c.hz << " " << c.low_latency;
    }
}

int platform_output() { return gpu_sync_vblank_init(nullptr, 0); }

std::string low_latency_comment() {
    std::string path = std::string(::testing::TempDir()) + "quill_pace_" + std::to_string(getpid()) + ".ini";
    config_defaults(&cfg);
    if (write_config_to(path.c_str()) != 0) return "";
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    remove(path.c_str());
    size_t at = text.find("\nlow_latency=");
    if (at == std::string::npos) return "";
    // The semicolon must lie before the line's end, or a later setting's comment would be taken.
    // Without a final newline end is npos, and substr stops at the end of the text.
    size_t semi = text.find(';', at), end = text.find('\n', at + 1);
    return semi < end ? text.substr(semi + 1, end - semi - 1) : "";
}

// The first mode name a setting's description mentions.
int first_mode_named(const std::string& s) {
    int best = -1;
    size_t best_at = std::string::npos;
    for (int m = 0; m < 3; m++) {
        size_t at = s.find(pace_mode_names[m]);
        // A missing name gives npos, which is never below best_at, so no match leaves -1.
        if (at < best_at) best_at = at, best = m;
    }
    return best;
}

// With this platform's own vertical-blank probe, each setting gives the mode that the
// settings file's comment names for it.
TEST(Pacing, EachSettingGivesTheModeItsCommentNames) {
    struct { double hz; int low_latency; int mode, div; } cases[] = {
        {60, 1, PACE_VSYNC, 1},  {59.94, 1, PACE_VSYNC, 1}, {120, 1, PACE_VSYNC, 2},
        {144, 1, PACE_TIMER, 1}, {60, 0, PACE_TIMER, 1},    {120, 0, PACE_TIMER, 1},
    };
    for (auto& c : cases) {
        int mode = -1, div = -1;
        // PACE_VSYNC at 60 Hz needs platform_output to return 0; with 1 the choice would be
        // PACE_PHASE_LOCK, as in ModeChoice.
        pace_choose(c.hz, c.low_latency, platform_output, yes, &mode, &div);
        EXPECT_EQ(c.mode, mode) << c.hz << " Hz, low_latency " << c.low_latency;
        EXPECT_EQ(c.div, div) << c.hz << " Hz, low_latency " << c.low_latency;
    }

    std::string comment = low_latency_comment();
    size_t on = comment.find("1: "), off = comment.find("0: ");
    ASSERT_NE(std::string::npos, on) << comment;
    ASSERT_NE(std::string::npos, off) << comment;
    ASSERT_LT(on, off) << comment;
    // Indexed by the setting's value: said[0] runs from "0: " to the end, said[1] stops where "0:
    // " begins, which is why on must precede off.
    std::string said[2] = {comment.substr(off), comment.substr(on, off - on)};
    for (int setting = 0; setting < 2; setting++) {
        int mode = -1, div = -1;
        pace_choose(60, setting, platform_output, yes, &mode, &div);
        EXPECT_EQ(mode, first_mode_named(said[setting])) << "low_latency=" << setting << ":" << said[setting];
    }
    EXPECT_EQ(std::string::npos, comment.find(pace_mode_names[PACE_PHASE_LOCK])) << comment;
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
        // A deadline of 0 is already past at 1000, so each pass is a miss; twenty steps of 500
        // would add 10000, and the cap holds 6000.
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
    // With wait_end at 0 the work time is 5000, which replaces 2000 at once; the next frame's zero
    // work only lowers it to 4975.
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
    // The restart counts from the second time passed, 9.1e5, not from the old target; stepping on
    // from 1e5 would leave the targets far in the past.
    EXPECT_NEAR(9.1e5 + pace.P, pace.u, 1e-6);
    EXPECT_NEAR(9.1e5 + pace.P, pace_target(9.1e5), 1e-6);
}

} // namespace
