// The game itself, natively and interpreted in lockstep: the attract demo, then a coin,
// Start and some seconds of play with the pad pressed. Built only in a tree given a dump
// (QUILL_DUMP), which has the game's native code.
#include <gtest/gtest.h>
#include "game_script.h"
#include "lockstep.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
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
    for (int f = 0; f < SCRIPT_END; f++) {
        nes_set_vs_coin(script_coin(f));
        nes_set_pad(0, script_pad(f));
        int m = f % 25;
        std::string err = lockstep_frame(m == 7 ? LOCKSTEP_STEP : m >= 15 ? LOCKSTEP_CHAIN : LOCKSTEP_FREE, st);
        ASSERT_EQ(err, "") << "frame " << f << ", after " << st.checks << " comparisons";
    }
    EXPECT_GT(st.native_instructions, st.instructions / 2) << "most of the game runs natively";
}

// Every native instruction stops at its sync and the machine is compared there, through
// the whole script.
TEST_F(NativeGame, EverySyncCompared) {
    lockstep_stats st;
    for (int f = 0; f < SCRIPT_END; f++) {
        nes_set_vs_coin(script_coin(f));
        nes_set_pad(0, script_pad(f));
        std::string err = lockstep_frame(LOCKSTEP_STEP, st);
        ASSERT_EQ(err, "") << "frame " << f << ", after " << st.checks << " comparisons";
    }
    EXPECT_EQ(st.routine_calls, st.native_instructions) << "one instruction per dispatch";
    EXPECT_EQ(st.checks, st.instructions) << "a comparison after every instruction";
    EXPECT_GT(st.native_instructions, st.instructions / 2) << "most of the game runs natively";
}

}  // namespace
