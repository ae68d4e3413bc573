// The APU driven directly through its registers and its catch-up call.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include <cmath>
#include <vector>

namespace {

uint8_t prg[0x8000];

class Apu : public ::testing::Test {
protected:
    void SetUp() override {
        cpu = cpu_state{};
        apu_mask_hook = nullptr;
        apu.sample_rate = 48000;
        apu_reset();
        for (int i = 0; i < 4; i++) mapper.prg_ptr[i] = prg + i * 0x2000;
    }
    void TearDown() override { apu_mask_hook = nullptr; }
    // Lets n CPU cycles pass.
    static void run(uint64_t n) {
        cpu.cycles += n;
        apu_run_to(cpu.cycles);
    }
    static void wr(uint16_t a, uint8_t v) { apu_write(a, v); }
    // Cycles through the APU, returning every sample made.
    static std::vector<int16_t> drain(uint64_t cycles, uint64_t chunk = 30) {
        std::vector<int16_t> out;
        int16_t buf[4096];
        for (uint64_t done = 0; done < cycles; done += chunk) {
            run(chunk);
            uint32_t n;
            while ((n = apu_read_samples(buf, 4096)) > 0) out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
};

TEST_F(Apu, RecordKeepsSampleRateAndStartValues) {
    apu.sample_rate = 44100;
    apu.clock = 99;
    apu_reset();
    EXPECT_EQ(apu.sample_rate, 44100u);
    EXPECT_EQ(apu.clock, 0u);
    EXPECT_EQ(apu.noise.lfsr, 1);
    EXPECT_EQ(apu.noise.period, 4);
    EXPECT_EQ(apu.dmc.rate, 428);
    EXPECT_EQ(apu.dmc.buffer_empty, 1);
    EXPECT_EQ(apu.dmc.bits, 8);
    EXPECT_EQ(apu.dmc.silence, 1);
    apu.sample_rate = 0;
    apu_reset();
    EXPECT_EQ(apu.sample_rate, 48000u);
}

TEST_F(Apu, LengthCountersLoadCountHaltAndClear) {
    wr(0x4003, 0x08);                       // disabled: no load
    EXPECT_EQ(apu_read_status() & 0x0F, 0);
    wr(0x4015, 0x0F);
    wr(0x4003, 0x08);                       // index 1: 254
    wr(0x4004, 0x20);                       // pulse 2 halted
    wr(0x4007, 0xF8);                       // index 31: 30
    wr(0x400B, 0x18);                       // index 3: 2
    wr(0x400F, 0x00);                       // index 0: 10
    EXPECT_EQ(apu.pulse[0].length, 254);
    EXPECT_EQ(apu.pulse[1].length, 30);
    EXPECT_EQ(apu.tri.length, 2);
    EXPECT_EQ(apu.noise.length, 10);
    EXPECT_EQ(apu_read_status() & 0x1F, 0x0F);
    // Each five-step $4017 write clocks one half frame a few cycles later.
    for (int i = 0; i < 2; i++) {
        wr(0x4017, 0x80);
        run(8);
    }
    EXPECT_EQ(apu.pulse[0].length, 252);
    EXPECT_EQ(apu.pulse[1].length, 30);
    EXPECT_EQ(apu.tri.length, 0);
    EXPECT_EQ(apu.noise.length, 8);
    EXPECT_EQ(apu_read_status() & 0x0F, 0x0B);
    wr(0x4015, 0x00);
    EXPECT_EQ(apu_read_status() & 0x1F, 0);
    EXPECT_EQ(apu.pulse[0].length, 0);
}

TEST_F(Apu, FrameIrqOnThreeCyclesAndStampedOnlyFromNoSource) {
    wr(0x4017, 0x00);                       // even cycle: sequence begins 4 cycles on
    const uint64_t begin = 3;               // cycle index of frame_counter = 0
    run(begin + 29828);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(cpu.irq, 0);
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(cpu.irq, 2);
    EXPECT_EQ(cpu.irq_cycle, begin + 29828);
    EXPECT_EQ(apu_read_status() & 0x40, 0x40);
    EXPECT_EQ(cpu.irq, 0);
    cpu.irq = 1;                            // the mapper asserts meanwhile
    cpu.irq_cycle = 5;
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(cpu.irq, 3);
    EXPECT_EQ(cpu.irq_cycle, 5u);
    cpu.irq = 0;
    apu.frame_irq = 0;
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(cpu.irq_cycle, begin + 29830);
    EXPECT_EQ(apu.frame_counter, 0u);
    EXPECT_EQ(apu_read_status() & 0x40, 0x40);
    EXPECT_EQ(apu_read_status() & 0x40, 0);
    run(29827);
    EXPECT_EQ(apu.frame_irq, 0);
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
}

TEST_F(Apu, FrameIrqInhibitedAndFiveStepModeRaiseNothing) {
    for (uint8_t v : {uint8_t(0x40), uint8_t(0x80)}) {
        SetUp();
        wr(0x4017, v);
        run(3 * 37282);
        EXPECT_EQ(apu.frame_irq, 0) << int(v);
        EXPECT_EQ(cpu.irq, 0) << int(v);
    }
    // Setting the inhibit bit clears a raised flag and the CPU's line.
    SetUp();
    run(29830);
    ASSERT_EQ(cpu.irq, 2);
    wr(0x4017, 0x40);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(cpu.irq, 0);
}

TEST_F(Apu, WriteTo4017TakesEffectThreeOrFourCyclesLater) {
    struct { uint64_t start; uint64_t delay; } cases[] = {{101, 3}, {100, 4}};
    for (auto c : cases) {
        SetUp();
        cpu.cycles = c.start;
        apu_run_to(cpu.cycles);
        wr(0x4015, 0x01);
        wr(0x4003, 0x08);                   // length 254, envelope restart pending
        wr(0x4017, 0x80);
        run(c.delay - 1);
        EXPECT_EQ(apu.pulse[0].length, 254) << c.start;
        EXPECT_EQ(apu.pulse[0].env_start, 1) << c.start;
        run(1);
        EXPECT_EQ(apu.pulse[0].length, 253) << c.start;      // half frame
        EXPECT_EQ(apu.pulse[0].env_start, 0) << c.start;     // quarter frame
        EXPECT_EQ(apu.pulse[0].env_decay, 15) << c.start;
        EXPECT_EQ(apu.five_step, 1) << c.start;
        EXPECT_EQ(apu.frame_counter, 0u) << c.start;
    }
}

TEST_F(Apu, FourStepWriteRestartsSequenceWithoutImmediateClock) {
    run(7000);
    wr(0x4015, 0x01);
    wr(0x4003, 0x08);
    wr(0x4017, 0x00);
    run(7456 + 4);
    EXPECT_EQ(apu.pulse[0].env_start, 1);   // the old sequence's 7457 was skipped
    run(1);
    EXPECT_EQ(apu.pulse[0].env_start, 0);
    EXPECT_EQ(apu.pulse[0].length, 254);
}

TEST_F(Apu, DmcSampleWrapsFromFFFFTo8000AndRaisesIrq) {
    for (int i = 0; i < 0x8000; i++) prg[i] = 0x11;
    prg[0x0000] = 0x5A;                     // $8000
    wr(0x4010, 0x8F);                       // IRQ on, fastest rate
    wr(0x4012, 0xFF);                       // $FFC0
    wr(0x4013, 0x04);                       // 65 bytes
    EXPECT_EQ(apu.dmc.start_addr, 0xFFC0);
    EXPECT_EQ(apu.dmc.start_len, 65);
    wr(0x4015, 0x10);
    EXPECT_EQ(apu.dmc.remaining, 64);       // the first byte is fetched at once
    EXPECT_EQ(apu.dmc.addr, 0xFFC1);
    EXPECT_EQ(apu_read_status() & 0x10, 0x10);
    int n = 0;
    while (apu.dmc.remaining && n < 100000) { run(1); n++; }
    ASSERT_EQ(apu.dmc.remaining, 0);
    EXPECT_EQ(apu.dmc.buffer, 0x5A);
    EXPECT_EQ(apu.dmc.addr, 0x8001);
    EXPECT_EQ(apu.dmc.irq_flag, 1);
    EXPECT_EQ(cpu.irq, 4);
    EXPECT_EQ(cpu.irq_cycle, apu.clock - 1);
    EXPECT_EQ(apu_read_status() & 0x90, 0x80);
    wr(0x4010, 0x0F);                       // IRQ off clears the flag
    EXPECT_EQ(apu.dmc.irq_flag, 0);
    EXPECT_EQ(cpu.irq, 0);
}

// The flag is cleared before the restart, so a one-byte sample keeps its IRQ.
TEST_F(Apu, DmcLengthZeroIsOneByteAndLoopRestarts) {
    wr(0x4010, 0x80);
    wr(0x4012, 0x00);
    wr(0x4013, 0x00);
    EXPECT_EQ(apu.dmc.start_len, 1);
    wr(0x4015, 0x10);
    EXPECT_EQ(apu.dmc.remaining, 0);
    EXPECT_EQ(apu.dmc.irq_flag, 1);
    wr(0x4015, 0x00);                       // writing $4015 clears the DMC IRQ
    EXPECT_EQ(apu.dmc.irq_flag, 0);
    EXPECT_EQ(cpu.irq, 0);
    SetUp();
    wr(0x4010, 0x4F);                       // loop
    wr(0x4013, 0x01);                       // 17 bytes
    wr(0x4015, 0x10);
    run(17 * 8 * 54 * 3);
    EXPECT_NE(apu.dmc.remaining, 0);
    EXPECT_EQ(apu.dmc.irq_flag, 0);
    wr(0x4015, 0x00);
    EXPECT_EQ(apu.dmc.remaining, 0);
}

TEST_F(Apu, DmcLevelStepsByTwoWithinBounds) {
    struct { uint8_t byte; uint8_t start; uint8_t end; } cases[] = {
        {0xFF, 0x41, 127}, {0xFF, 0x40, 126}, {0x00, 0x01, 1}, {0x00, 0x10, 0},
    };
    for (auto c : cases) {
        SetUp();
        for (int i = 0; i < 0x8000; i++) prg[i] = c.byte;
        wr(0x4010, 0x4F);
        wr(0x4011, c.start);
        wr(0x4012, 0x00);
        wr(0x4013, 0x01);
        wr(0x4015, 0x10);
        run(17 * 8 * 54 * 2);
        EXPECT_EQ(apu.dmc.level, c.end) << int(c.byte) << " " << int(c.start);
    }
}

TEST_F(Apu, OneSecondGives48000SamplesAndFramesGive798Or799) {
    uint64_t s0 = apu.samples;
    double t = 0;
    for (int f = 0; f < 60; f++) {
        t += 29780.5;
        uint64_t before = apu.samples;
        cpu.cycles = (uint64_t)t;
        apu_run_to(cpu.cycles);
        uint64_t got = apu.samples - before;
        EXPECT_TRUE(got == 798 || got == 799) << f << ": " << got;
        apu_flush_samples();
    }
    SetUp();
    run(apu_cpu_hz);
    EXPECT_EQ(apu.samples - s0, 48000u);
    EXPECT_EQ(apu_samples_available(), 48000u);
    // The shell's rate control writes the rate directly.
    SetUp();
    ASSERT_EQ(apu_set_sample_rate(48000), 0);
    apu.sample_rate = 47400;
    run(apu_cpu_hz);
    EXPECT_NEAR((double)apu.samples, 47400.0, 1.0);
}

TEST_F(Apu, RingHoldsAtMost65535AndDropsNewSamples) {
    wr(0x4015, 0x01);
    wr(0x4000, 0xBF);
    wr(0x4002, 0xFD);
    wr(0x4003, 0x00);                       // ~440 Hz pulse, halted length
    std::vector<int16_t> ref = drain(apu_cpu_hz * 3 / 2);
    ASSERT_GE(ref.size(), 65535u);

    SetUp();
    wr(0x4015, 0x01);
    wr(0x4000, 0xBF);
    wr(0x4002, 0xFD);
    wr(0x4003, 0x00);
    run(apu_cpu_hz * 3 / 2);
    EXPECT_EQ(apu.samples, 71999u);         // 2,684,659 cycles
    EXPECT_EQ(apu_samples_available(), 65535u);
    std::vector<int16_t> kept(70000);
    EXPECT_EQ(apu_read_samples(kept.data(), 100), 100u);
    EXPECT_EQ(apu_read_samples(kept.data() + 100, 70000), 65435u);
    EXPECT_EQ(apu_read_samples(kept.data(), 10), 0u);
    EXPECT_EQ(apu_read_samples(kept.data(), 0), 0u);
    kept.resize(65535);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), ref.begin()));
    int nonzero = 0;
    for (int16_t s : kept) nonzero += s != 0;
    EXPECT_GT(nonzero, 60000);
    run(10000);
    EXPECT_GT(apu_samples_available(), 0u);
    apu_flush_samples();
    EXPECT_EQ(apu_samples_available(), 0u);
}

TEST_F(Apu, SampleRateZeroIsRefused) {
    wr(0x4015, 0x01);
    wr(0x4000, 0xBF);
    wr(0x4002, 0xFD);
    wr(0x4003, 0x00);
    std::vector<int16_t> ref = drain(100000);
    SetUp();
    EXPECT_EQ(apu_set_sample_rate(0), -1);
    EXPECT_EQ(apu.sample_rate, 48000u);
    wr(0x4015, 0x01);
    wr(0x4000, 0xBF);
    wr(0x4002, 0xFD);
    wr(0x4003, 0x00);
    EXPECT_EQ(drain(100000), ref);
}

// Plays one pulse setting for a while; a silent channel leaves the output as
// it is with the channel off.
std::vector<int16_t> play(uint16_t base, uint8_t sweep, uint16_t period) {
    cpu = cpu_state{};
    apu.sample_rate = 48000;
    apu_reset();
    if (base) {
        apu_write(0x4015, base == 0x4000 ? 1 : 2);
        apu_write(base + 0, 0xBF);
        apu_write(base + 1, sweep);
        apu_write(base + 2, period & 0xFF);
        apu_write(base + 3, period >> 8);
    }
    std::vector<int16_t> out(2000);
    cpu.cycles += 80000;
    apu_run_to(cpu.cycles);
    out.resize(apu_read_samples(out.data(), 2000));
    return out;
}

TEST_F(Apu, PulseMutingBySweepTargetAndShortPeriod) {
    std::vector<int16_t> quiet = play(0, 0, 0);
    struct { uint16_t base; uint8_t sweep; uint16_t period; bool heard; } cases[] = {
        {0x4000, 0x08, 0x100, false},   // pulse 1 negate, shift 0: target -1
        {0x4004, 0x08, 0x100, true},    // pulse 2 never goes below 0
        {0x4000, 0x00, 0x007, false},   // period below 8
        {0x4000, 0x00, 0x008, true},
        {0x4000, 0x00, 0x400, false},   // target $800 with the sweep disabled
        {0x4000, 0x00, 0x3FF, true},
        {0x4004, 0x00, 0x400, false},
    };
    for (auto c : cases) {
        bool differs = play(c.base, c.sweep, c.period) != quiet;
        EXPECT_EQ(differs, c.heard) << std::hex << c.base << " " << int(c.sweep) << " " << c.period;
    }
}

TEST_F(Apu, UltrasonicTriangleHoldsMiddleLevel) {
    std::vector<int16_t> outs[3];
    for (int p = 0; p < 3; p++) {
        SetUp();
        wr(0x4015, 0x04);
        wr(0x4008, 0xFF);
        wr(0x400A, (uint8_t)p);
        wr(0x400B, 0x00);
        run(8);
        outs[p] = drain(60000);
    }
    std::vector<int16_t> quiet = play(0, 0, 0);
    // With the triangle off the output also holds level 7.
    SetUp();
    EXPECT_EQ(std::vector<int16_t>(outs[0].begin(), outs[0].begin() + 1000),
              std::vector<int16_t>(quiet.begin(), quiet.begin() + 1000));
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_NE(outs[0], outs[2]);
}

uint8_t hook_mask = 31;
int hook_calls = 0;
uint8_t test_hook() { hook_calls++; return hook_mask; }

void setup_mix() {
    for (int i = 0; i < 0x8000; i++) prg[i] = (uint8_t)(i * 37 + (i >> 3));
    apu_write(0x4015, 0x11);
    apu_write(0x4000, 0xBF);
    apu_write(0x4002, 0xFD);
    apu_write(0x4003, 0x00);
    apu_write(0x4010, 0x4D);
    apu_write(0x4013, 0x20);
    apu_write(0x4015, 0x11);
}

TEST_F(Apu, MaskedChainHearsOnlyChosenChannels) {
    // DMC alone, no hook.
    for (int i = 0; i < 0x8000; i++) prg[i] = (uint8_t)(i * 37 + (i >> 3));
    wr(0x4010, 0x4D);
    wr(0x4013, 0x20);
    wr(0x4015, 0x10);
    std::vector<int16_t> dmc_only = drain(200000);

    // The idle triangle holds level 7, so it stays in the mask.
    SetUp();
    hook_mask = 0x14;
    apu_mask_hook = test_hook;
    apu_run_to(0);
    EXPECT_EQ(apu_span_mask, 0x14);
    setup_mix();
    std::vector<int16_t> masked = drain(200000);
    EXPECT_EQ(masked, dmc_only);

    SetUp();
    apu_mask_hook = nullptr;
    setup_mix();
    std::vector<int16_t> full = drain(200000);
    EXPECT_NE(full, dmc_only);
}

TEST_F(Apu, ReturningToAllChannelsContinuesTheMainChain) {
    setup_mix();
    std::vector<int16_t> full = drain(300000);

    SetUp();
    hook_calls = 0;
    hook_mask = 31;
    apu_mask_hook = test_hook;
    setup_mix();
    EXPECT_GT(hook_calls, 0);               // writes poll the hook too
    std::vector<int16_t> a = drain(90000);
    hook_mask = 0x01;
    std::vector<int16_t> b = drain(120000);
    hook_mask = 31;
    std::vector<int16_t> c = drain(90000);
    ASSERT_EQ(a.size() + b.size() + c.size(), full.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), full.begin()));
    EXPECT_FALSE(std::equal(b.begin(), b.end(), full.begin() + a.size()));
    // One sample may mix both masks across the switch back.
    EXPECT_TRUE(std::equal(c.begin() + 1, c.end(), full.begin() + a.size() + b.size() + 1));
    apu_mask_hook = nullptr;
    apu_run_to(cpu.cycles);
    EXPECT_EQ(apu_span_mask, 31);
}

} // namespace
