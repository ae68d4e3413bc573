// The rewind history: records, the ring, redo, and the recording policy.
#include "shell/play/rewind.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

using state = std::vector<uint8_t>;

// A state that differs from the previous one in a few scattered bytes, like a frame of play.
state next_state(const state& s, std::mt19937& rng, int changes) {
    state n = s;
    for (int i = 0; i < changes; i++) n[rng() % n.size()] ^= (uint8_t)(1 + rng() % 255);
    return n;
}

TEST(Rewind, FirstPushIsOnlyTheBase) {
    ASSERT_TRUE(rewind_init(100, 0));
    state a(100, 7), out(100);
    rewind_push(a.data());
    EXPECT_EQ(0, rewind_count());
    EXPECT_EQ(0u, rewind_bytes_used());
    EXPECT_FALSE(rewind_pop(out.data()));
    rewind_shutdown();
}

// Two identical states make one run {size, 0}: two one-byte varints below 128 bytes,
// a three-byte skip and a zero count for the machine's 24,096 bytes.
TEST(Rewind, IdenticalStatesCostOneRun) {
    for (auto [size, bytes] : {std::pair<size_t, uint64_t>{100, 2}, {24096, 4}}) {
        ASSERT_TRUE(rewind_init(size, 0));
        state a(size, 3);
        rewind_push(a.data());
        rewind_push(a.data());
        EXPECT_EQ(1, rewind_count());
        EXPECT_EQ(bytes, rewind_bytes_used()) << size;
        rewind_shutdown();
    }
}

TEST(Rewind, PopsReturnStatesInReverseAndRedosComeBack) {
    const size_t size = 24096;
    ASSERT_TRUE(rewind_init(size, 1 << 20));
    std::mt19937 rng(1);
    std::vector<state> pushed{state(size, 0)};
    for (int i = 1; i < 50; i++) pushed.push_back(next_state(pushed.back(), rng, 1 + i % 40));
    // The changes also reach the first and the last byte.
    pushed[10][0] ^= 1;
    pushed[11][size - 1] ^= 0x80;
    for (int i = 12; i < 50; i++) {
        pushed[i][0] = pushed[11][0];
        pushed[i][size - 1] = pushed[11][size - 1];
    }
    for (auto& s : pushed) rewind_push(s.data());
    ASSERT_EQ(49, rewind_count());
    state out(size);
    for (int i = 48; i >= 0; i--) {
        ASSERT_TRUE(rewind_pop(out.data()));
        ASSERT_EQ(pushed[(size_t)i], out) << i;
    }
    EXPECT_FALSE(rewind_pop(out.data()));
    EXPECT_EQ(49, rewind_redo_count());
    EXPECT_EQ(0u, rewind_bytes_used());
    for (int i = 1; i < 50; i++) {
        ASSERT_TRUE(rewind_redo(out.data()));
        ASSERT_EQ(pushed[(size_t)i], out) << i;
    }
    EXPECT_FALSE(rewind_redo(out.data()));

    // A push after pops forgets what could be redone.
    rewind_pop(out.data());
    rewind_pop(out.data());
    rewind_push(pushed[3].data());
    EXPECT_EQ(0, rewind_redo_count());
    EXPECT_FALSE(rewind_redo(out.data()));
    ASSERT_TRUE(rewind_pop(out.data()));
    EXPECT_EQ(pushed[47], out);

    rewind_clear();
    rewind_push(pushed[5].data());
    EXPECT_EQ(0, rewind_count());
    EXPECT_FALSE(rewind_pop(out.data()));
    rewind_shutdown();
}

// Records of changing sizes in a small ring: every wrap drops exactly the oldest records,
// and every record still live takes the state back correctly. A wrap must also give up
// the records left in the ring's tail before it overwrites the ones at its start.
TEST(Rewind, WrappingDropsTheOldestAndKeepsTheRestIntact) {
    const size_t size = 2000;
    ASSERT_TRUE(rewind_init(size, 12000));
    std::mt19937 rng(7);
    std::vector<state> pushed{state(size, 0)};
    rewind_push(pushed.back().data());
    int wraps = 0;
    uint64_t last_used = 0;
    for (int i = 1; i < 600; i++) {
        int changes = (i % 17 == 0) ? 900 : (int)(rng() % 60);
        pushed.push_back(next_state(pushed.back(), rng, changes));
        int before = rewind_count();
        rewind_push(pushed.back().data());
        if (rewind_count() <= before) wraps++;
        ASSERT_LE(rewind_bytes_used(), 4u * (size + size / 2 + 32));
        last_used = rewind_bytes_used();
    }
    EXPECT_GT(wraps, 10);
    EXPECT_GT(last_used, 0u);
    int live = rewind_count();
    ASSERT_GT(live, 5);
    state out(size);
    for (int k = 1; k <= live; k++) {
        ASSERT_TRUE(rewind_pop(out.data()));
        ASSERT_EQ(pushed[pushed.size() - 1 - (size_t)k], out) << k;
    }
    EXPECT_FALSE(rewind_pop(out.data()));
    rewind_shutdown();
}

// Records of a few dozen bytes with whole-state records among them, in a ring of 728
// bytes: a wrap often comes while records of the previous pass still lie in the ring's
// tail. Those are the oldest and must go first; the records at the ring's start that the
// new one covers go with them, and no live record is ever overwritten.
TEST(Rewind, AWrapGivesUpTheTailFirst) {
    const size_t size = 100;
    for (unsigned seed = 1; seed <= 20; seed++) {
        ASSERT_TRUE(rewind_init(size, 0));   // 4 x (100 + 50 + 32) bytes
        std::mt19937 rng(seed);
        std::vector<state> pushed{state(size, 0)};
        rewind_push(pushed.back().data());
        for (int i = 0; i < 400; i++) {
            state n = pushed.back();
            if (rng() % 5 == 0) {
                for (auto& b : n) b ^= 0x33;
            } else {
                int runs = 4 + (int)(rng() % 12);
                for (int r = 0; r < runs; r++) n[(size_t)(r * 6 + rng() % 3) % size] ^= 0x5A;
            }
            pushed.push_back(n);
            rewind_push(n.data());
        }
        int live = rewind_count();
        ASSERT_GT(live, 3);
        state out(size);
        for (int k = 1; k <= live; k++) {
            ASSERT_TRUE(rewind_pop(out.data()));
            ASSERT_EQ(pushed[pushed.size() - 1 - (size_t)k], out) << "seed " << seed << ", " << k << " of " << live;
        }
        rewind_shutdown();
    }
}

TEST(Rewind, AllocationFailureAndZeroSizeLeaveNothing) {
    EXPECT_FALSE(rewind_init(0, 1000));
    state out(10);
    rewind_push(out.data());
    EXPECT_FALSE(rewind_pop(out.data()));
    EXPECT_EQ(0, rewind_count());
}

// The main loop's policy: a record on even frames, none inside the undo window while
// undone records remain, and the window's last frame records again.
TEST(Rewind, HistoryStepHoldsTheUndoWindow) {
    ASSERT_TRUE(rewind_init(24096, 1 << 20));
    std::vector<uint8_t> scratch(24096);
    rewind_hold_redo(0);
    int made = 0;
    for (int f = 1; f <= 10; f++) made += history_step(f, scratch.data(), scratch.size());
    EXPECT_EQ(5, made);
    EXPECT_EQ(4, rewind_count());   // the first push is the base

    ASSERT_TRUE(rewind_pop(scratch.data()));
    rewind_hold_redo(90);
    int first = 0;
    for (int f = 1; f <= 94; f++)
        if (history_step(f, scratch.data(), scratch.size()) && !first) first = f;
    EXPECT_EQ(90, first);
    EXPECT_EQ(0, rewind_redo_count());

    // Without undone records the window does not hold anything back.
    rewind_clear();
    rewind_hold_redo(90);
    made = 0;
    for (int f = 1; f <= 10; f++) made += history_step(f, scratch.data(), scratch.size());
    EXPECT_EQ(5, made);
    rewind_hold_redo(0);
    rewind_shutdown();
}

}  // namespace
