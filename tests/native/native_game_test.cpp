// The game itself, natively and interpreted in lockstep: the attract demo, then a coin,
// Start and some seconds of play with the pad pressed. Built only in a tree given a dump
// (QUILL_DUMP), which has the game's native code.
#include <gtest/gtest.h>
#include "lockstep.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include <cstring>
#include <string>

namespace {

#ifndef QUILL_NATIVE_GAME
#error "built only in a tree given a dump"
#endif

class NativeGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nes_load(QUILL_GAME_DUMP), 0) << QUILL_GAME_DUMP;
        ASSERT_EQ(recomp_installed_unit(), &unit_prg_8000);
        ASSERT_EQ(recomp_fits_cart(), 1) << "the dump is not the one the build translated";
    }
    void TearDown() override { sys.native = 0; }
};

// The build's dump is known by its SHA-1.
TEST_F(NativeGame, DumpIsKnown) {
    ASSERT_NE(cart_known_name(), nullptr);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");
    EXPECT_STREQ(cart.sha1_hex, recomp_rom_sha1);
}

TEST_F(NativeGame, AttractDemoAndScriptedGame) {
    lockstep_stats st;
    const int attract = 900, coin = attract, start = attract + 60, end = attract + 1000;
    for (int f = 0; f < end; f++) {
        nes_set_vs_coin(f >= coin && f < coin + 4 ? 1 : 0);
        uint8_t pad = 0;
        if (f >= start && f < start + 4) pad = 0x04;   // Start: the board wires it to the Select line
        if (f > start + 240) {
            pad = 0x80;                                                   // Right
            if ((f / 30) % 3 == 0) pad |= 0x01;                           // A: jump
            if ((f / 50) % 4 == 1) pad |= 0x02;                           // B: run
            if ((f / 200) % 3 == 2) pad = 0x40;                           // Left for a while
        }
        nes_set_pad(0, pad);
        int m = f % 25;
        std::string err = lockstep_frame(m == 7 ? LOCKSTEP_STEP : m >= 15 ? LOCKSTEP_CHAIN : LOCKSTEP_FREE, st);
        ASSERT_EQ(err, "") << "frame " << f << ", after " << st.checks << " comparisons";
    }
    EXPECT_GT(st.native_instructions, st.instructions / 2) << "most of the game runs natively";
}

}  // namespace
