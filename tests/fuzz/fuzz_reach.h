// How deep a fuzz run got: each target counts the inputs that reached its
// parser's last check, and the count is printed when the run ends, as
//   reach: fuzz_NAME: R of N inputs reached CHECK
// which the run scripts show and require to be above 0. A run whose inputs
// all stop at the first checks says nothing about the rest of the parser.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace fuzz_reach_detail {
inline const char* target = "fuzz";
inline const char* check = "the last check";
inline unsigned long long inputs = 0, reached = 0;
inline void report() {
    // stdout: the runs close stderr (-close_fd_mask=2) to silence the parsers.
    printf("reach: %s: %llu of %llu inputs reached %s\n", target, reached, inputs, check);
    fflush(stdout);
}
}  // namespace fuzz_reach_detail

inline void fuzz_reach_init(const char* target, const char* check) {
    fuzz_reach_detail::target = target;
    fuzz_reach_detail::check = check;
    atexit(fuzz_reach_detail::report);
}

inline void fuzz_reach(bool reached) {
    fuzz_reach_detail::inputs++;
    if (reached) fuzz_reach_detail::reached++;
}
