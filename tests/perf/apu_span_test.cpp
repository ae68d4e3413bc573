// The APU's span catch-up against its per-cycle model: random register
// writes, catch-ups of random length, the record and the masked output
// compared after every catch-up.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/sys.h"
#include <cstring>
#include <vector>

namespace {

struct rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

uint8_t hook_mask = APU_ALL_CHANNELS;
uint8_t test_hook() { return hook_mask; }

struct run_result {
    std::vector<uint8_t> records;    // the record after every catch-up
    std::vector<int16_t> samples;
};

const uint16_t regs[] = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x400A,
                         0x400B, 0x400C, 0x400E, 0x400F, 0x4010, 0x4011, 0x4012, 0x4013, 0x4015, 0x4017};

// One scripted run; plain selects the per-cycle model. Catch-ups are short
// (as after instructions) with now and then a long one, and the sample rate
// moves as the shell's rate control moves it.
run_result run(uint64_t seed, uint8_t plain, bool with_mask, int steps) {
    apu_plain_cycles = plain;
    apu_mask_hook = with_mask ? test_hook : nullptr;
    hook_mask = APU_ALL_CHANNELS;
    apu.sample_rate = 48000;
    apu_reset();
    memset(&cpu, 0, sizeof cpu);
    cpu.cycles = 7;
    apu_run_to(cpu.cycles);
    rng r{seed};
    run_result out;
    std::vector<int16_t> buf(apu_ring_size);
    for (int i = 0; i < steps; i++) {
        uint32_t k = r.below(100);
        if (k < 12) {
            uint16_t a = regs[r.below(sizeof regs / sizeof regs[0])];
            uint8_t v = (uint8_t)r.next();
            // Keep the IRQs and restarts from drowning out the rest.
            if (a == 0x4015 && r.below(4)) v |= 0x1F;
            if (a == 0x4017 && r.below(2)) v |= 0x40;
            apu_write(a, v);
        } else if (k < 14) {
            apu_read_status();
        } else if (k < 15) {
            apu.sample_rate = 47400 + r.below(1200);
        } else if (k < 16 && with_mask) {
            hook_mask = (uint8_t)(r.below(2) ? (uint32_t)APU_ALL_CHANNELS : r.below(32));
        }
        uint64_t span = r.below(50) == 0 ? r.below(40000) : 1 + r.below(8);
        cpu.cycles += span;
        apu_run_to(cpu.cycles);
        const uint8_t* p = (const uint8_t*)&apu;
        out.records.insert(out.records.end(), p, p + sizeof apu);
        out.records.push_back(cpu.irq);
        uint8_t ic[8];
        memcpy(ic, &cpu.irq_cycle, 8);
        out.records.insert(out.records.end(), ic, ic + 8);
        uint32_t n = apu_read_samples(buf.data(), apu_ring_size);
        out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + n);
    }
    apu_plain_cycles = 0;
    apu_mask_hook = nullptr;
    apu_run_to(cpu.cycles);
    return out;
}

class ApuSpans : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        static const char* rom = QUILL_ROM_DIR "/perf_sound.nes";
        ASSERT_EQ(nes_load(rom), 0);  // PRG windows for the DMC's reads
    }
};

TEST_P(ApuSpans, SameRecordAndSamplesAsEveryCycle) {
    for (uint64_t seed = 1; seed <= 6; seed++) {
        run_result a = run(seed * 0x9E3779B97F4A7C15ull, 1, GetParam(), 6000);
        run_result b = run(seed * 0x9E3779B97F4A7C15ull, 0, GetParam(), 6000);
        ASSERT_EQ(a.records.size(), b.records.size());
        size_t per = sizeof(apu_state) + 9;
        for (size_t i = 0; i < a.records.size(); i++)
            if (a.records[i] != b.records[i]) {
                FAIL() << "seed " << seed << ": catch-up " << i / per << ", record byte " << i % per;
            }
        EXPECT_EQ(a.samples, b.samples) << "seed " << seed;
        EXPECT_GT(a.samples.size(), 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Mask, ApuSpans, ::testing::Values(false, true));

// A record from outside with a sum off the 2^-31 grid: the spans add cycle by
// cycle and round as the per-cycle model does.
TEST(ApuSpans, SumOffTheGridRoundsCycleByCycle) {
    double got[2];
    for (int plain = 0; plain < 2; plain++) {
        apu_plain_cycles = (uint8_t)plain;
        apu.sample_rate = 48000;
        apu_reset();
        memset(&cpu, 0, sizeof cpu);
        apu_write(0x4015, 0x0F);
        apu_write(0x4008, 0xFF);
        apu_write(0x400A, 0x40);
        apu_write(0x400B, 0x08);
        apu.mix_sum = 0.1;
        apu.mix_count = 1;
        cpu.cycles = 30;
        apu_run_to(cpu.cycles);
        got[plain] = apu.mix_sum;
    }
    apu_plain_cycles = 0;
    EXPECT_EQ(memcmp(&got[0], &got[1], sizeof got[0]), 0);
}

}  // namespace
