// The result block the project's 6502 test programs write (tests/asm/result.inc):
// $6000 status ($80 running, 0 passed, else the number of the failing case),
// $6001-$6003 the signature $DE $B0 $61, from $6004 a NUL-ended text.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>

inline bool result_block_present(const uint8_t* wram) {
    return wram[1] == 0xDE && wram[2] == 0xB0 && wram[3] == 0x61;
}

inline std::string result_block_text(const uint8_t* wram) {
    return std::string((const char*)&wram[4], strnlen((const char*)&wram[4], 200));
}

// Passed: the signature, status 0 and the text the program ends with.
inline ::testing::AssertionResult result_block_passed(const uint8_t* wram, const std::string& text) {
    if (!result_block_present(wram)) return ::testing::AssertionFailure() << "no result block at $6000";
    if (wram[0] != 0)
        return ::testing::AssertionFailure() << "status $" << std::hex << (int)wram[0] << " (\""
                                             << result_block_text(wram) << "\")";
    if (result_block_text(wram) != text)
        return ::testing::AssertionFailure() << "text \"" << result_block_text(wram) << "\", expected \"" << text
                                             << "\"";
    return ::testing::AssertionSuccess();
}
