// A program a test runs (python3, ImageMagick's tools, ...): where it is missing the
// test fails, saying which program and which package installs it, instead of passing
// without the check.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

inline ::testing::AssertionResult tool_installed(const std::string& program, const std::string& package) {
    std::string cmd = "command -v '" + program + "' >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program << " is not installed (scripts/install-deps.sh installs "
                                         << package << ")";
}
