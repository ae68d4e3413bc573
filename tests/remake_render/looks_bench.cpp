// Developer benchmark (not part of the test run): the time of each remake picture along the
// looks timeline, with the test image's routines short and with each close to its step
// limit, worst and mean per phase and over the whole timeline. Run it on an idle machine:
//     cmake --build build --target remake_looks_bench && build/tests/remake_render/remake_looks_bench
#include "looks_timeline.h"
#include <algorithm>
#include <numeric>

namespace {

using namespace render_world;

void report(const char* title, const looks::runner& r) {
    std::vector<double> all;
    printf("%s\n", title);
    for (const looks::phase& p : r.phases) {
        double worst = *std::max_element(p.ms.begin(), p.ms.end());
        double mean = std::accumulate(p.ms.begin(), p.ms.end(), 0.0) / (double)p.ms.size();
        printf("  %-34s %3zu pictures, arcade look %2d, worst %7.2f ms, mean %6.2f ms\n", p.name.c_str(), p.ms.size(),
               p.arcade(), worst, mean);
        all.insert(all.end(), p.ms.begin(), p.ms.end());
    }
    printf("  %-34s %3zu pictures, worst %7.2f ms, mean %6.2f ms\n", "whole timeline", all.size(),
           *std::max_element(all.begin(), all.end()), std::accumulate(all.begin(), all.end(), 0.0) / (double)all.size());
}

TEST_F(RemakeFrame, LooksTimelineBench) {
    for (bool limits : {false, true}) {
        looks::routines_at_limits(limits);
        looks::runner r;
        r.run();
        track_off();
        looks::routines_at_limits(false);
        ASSERT_FALSE(HasFatalFailure());
        report(limits ? "routines at their step limits" : "short routines", r);
    }
}

} // namespace
