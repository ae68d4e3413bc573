// The APU driven directly through its registers and its catch-up call.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include <algorithm>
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

// The console's tables as they are listed: length counter loads by the index in bits 3-7
// of the fourth register, and the DMC's cycles per output bit by $4010 bits 0-3.
const uint8_t length_values[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                   12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
const uint16_t dmc_cycles_per_bit[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                         190, 160, 142, 128, 106, 84,  72,  54};

// Every length value, as a program sees it: $4015 reports a channel's counter nonzero for
// exactly that many half frames (each five-step $4017 write clocks one at once).
TEST_F(Apu, EveryLengthValueLastsItsHalfFramesInTheStatus) {
    const uint16_t length_regs[4] = {0x4003, 0x4007, 0x400B, 0x400F};
    for (int idx = 0; idx < 32; idx++) {
        SetUp();
        wr(0x4015, 0x0F);
        for (uint16_t r : length_regs) wr(r, (uint8_t)(idx << 3));   // halt bits all clear
        int lasted[4] = {-1, -1, -1, -1};
        for (int half = 1; half <= 260; half++) {
            wr(0x4017, 0x80);
            run(8);
            uint8_t status = apu_read_status();
            for (int ch = 0; ch < 4; ch++)
                if (lasted[ch] < 0 && !(status & (1 << ch))) lasted[ch] = half;
        }
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(lasted[ch], length_values[idx]) << "index " << idx << " channel " << ch;
    }
}

// A started sample fetches its first byte at once and each further byte when the output
// unit has shifted out eight bits, one per rate period; the IRQ comes with the last byte.
// From power, with the timer first clocking in cycle 1, byte k (k >= 2) is fetched in the
// cycle that begins at clock (8 (k - 1) - 1) x rate.
TEST_F(Apu, DmcIrqAfterEightBitsAByteAtEachRate) {
    for (int rate = 0; rate < 16; rate++) {
        for (int len_reg : {1, 2}) {          // 17 and 33 bytes
            SetUp();
            wr(0x4017, 0x40);                 // no frame IRQ
            wr(0x4010, (uint8_t)(0x80 | rate));
            wr(0x4013, (uint8_t)len_reg);
            wr(0x4015, 0x10);
            run(300u * dmc_cycles_per_bit[rate]);
            int bytes = 16 * len_reg + 1;
            ASSERT_EQ(cpu.irq, 4) << "rate " << rate;
            EXPECT_EQ(cpu.irq_cycle, (uint64_t)(8 * (bytes - 1) - 1) * dmc_cycles_per_bit[rate])
                << "rate " << rate << ", " << bytes << " bytes";
        }
    }
}

// From power the first output sample of a constant mix x is x through both high-pass
// stages unchanged and one low-pass step: x * dt / (RC(14 kHz) + dt) * 32767 * 1.4,
// truncated; x from the mixer's formulas for the pulses' sum p and the weighted sum q of
// the triangle, the noise and the DMC.
double first_sample(int p, int q) {
    const double pi = 3.14159265358979323846, dt = 1.0 / 48000, rc = 1.0 / (2 * pi * 14000), lp_b = dt / (rc + dt);
    double x = (p ? 95.52 / (8128.0 / p + 100) : 0) + (q ? 163.67 / (24329.0 / q + 100) : 0);
    return x * lp_b * 32767 * 1.4;
}

// The next output sample, cycle by cycle.
int16_t next_sample() {
    while (apu_samples_available() == 0) {
        cpu.cycles++;
        apu_run_to(cpu.cycles);
    }
    int16_t s[4];
    EXPECT_EQ(apu_read_samples(s, 4), 1u);
    return s[0];
}

// The non-linear mixer for known channel levels.
TEST_F(Apu, MixerOutputForKnownLevels) {
    struct row { uint8_t pulse1, pulse2; bool tri_top; uint8_t noise, dmc; };
    // The idle triangle (period 0) holds level 7; period 2 stands at its first step, 15.
    const row rows[] = {
        {0, 0, false, 0, 0},   {0, 0, true, 0, 0},   {0, 0, false, 15, 0}, {0, 0, false, 0, 127},
        {0, 0, true, 15, 127}, {15, 0, false, 0, 0}, {0, 9, false, 6, 40}, {15, 15, true, 15, 127},
    };
    for (const row& r : rows) {
        SetUp();
        wr(0x4015, 0x0B);
        // Duty 3 starts high; constant volumes; periods long enough to hold for the sample.
        wr(0x4000, (uint8_t)(0xF0 | r.pulse1));
        wr(0x4002, 0xFF);
        wr(0x4003, 0x03);
        wr(0x4004, (uint8_t)(0xF0 | r.pulse2));
        wr(0x4006, 0xFF);
        wr(0x4007, 0x03);
        wr(0x400A, r.tri_top ? 2 : 0);
        wr(0x400C, (uint8_t)(0x10 | r.noise));
        wr(0x400E, 0x0F);
        wr(0x400F, 0x00);
        wr(0x4011, r.dmc);
        int p = r.pulse1 + r.pulse2, q = 3 * (r.tri_top ? 15 : 7) + 2 * r.noise + r.dmc;
        EXPECT_NEAR(next_sample(), first_sample(p, q), 1.0) << "pulses " << p << ", triangle, noise and DMC " << q;
    }
}

// A constant mix from power through the two high-pass stages (90 Hz, 440 Hz) and the
// 14 kHz low-pass, sample after sample, as their formulas give it for 48,000 samples a
// second: the step dies away.
TEST_F(Apu, FiltersShapeAStepOfTheDmcLevel) {
    wr(0x4011, 0x7F);
    const double dt = 1.0 / 48000, pi = 3.14159265358979323846;
    auto rc = [&](double f) { return 1.0 / (2 * pi * f); };
    const double a90 = rc(90) / (rc(90) + dt), a440 = rc(440) / (rc(440) + dt), b = dt / (rc(14000) + dt);
    const double x = (float)(163.67 / (24329.0 / (21 + 127) + 100));   // idle triangle 7 and DMC 127
    double in90 = 0, out90 = 0, in440 = 0, out440 = 0, lp = 0;
    for (int n = 0; n < 480; n++) {
        out90 = a90 * out90 + x - in90;
        in90 = x;
        out440 = a440 * out440 + out90 - in440;
        in440 = out90;
        lp += b * (out440 - lp);
        EXPECT_NEAR(next_sample(), lp * 32767 * 1.4, 1.0) << "sample " << n;
    }
}

// The sweep moves the period by period >> shift every sweep period + 1 half frames, the
// first time at the first half frame after the $4001/$4005 write; negated, pulse 1
// subtracts one more than pulse 2.
TEST_F(Apu, SweepStepsThePeriodOnItsHalfFrames) {
    struct row { uint16_t base; uint8_t sweep; uint16_t period; std::vector<uint16_t> periods; };
    const row rows[] = {
        {0x4000, 0x82, 0x100, {0x140, 0x190, 0x1F4, 0x271}},                // up, shift 2, every half frame
        {0x4004, 0x92, 0x100, {0x140, 0x140, 0x190, 0x190, 0x1F4}},         // up, every second half frame
        {0x4000, 0x8A, 0x100, {0x0BF, 0x08F, 0x06B, 0x050}},                // pulse 1 down: 0x100 - 0x40 - 1
        {0x4004, 0x8A, 0x100, {0x0C0, 0x090, 0x06C, 0x051}},                // pulse 2 down: 0x100 - 0x40
        {0x4004, 0x81, 0x555, {0x7FF, 0x7FF}},                              // up to $7FF, not to $BFE
        {0x4000, 0x02, 0x100, {0x100, 0x100, 0x100}},                       // disabled
    };
    for (const row& r : rows) {
        SetUp();
        int ch = r.base == 0x4000 ? 0 : 1;
        wr(0x4015, 0x03);
        wr(r.base, 0xBF);
        wr(r.base + 1, r.sweep);
        wr(r.base + 2, (uint8_t)r.period);
        wr(r.base + 3, (uint8_t)(r.period >> 8));
        for (size_t k = 0; k < r.periods.size(); k++) {
            wr(0x4017, 0x80);                       // one half frame
            run(8);
            EXPECT_EQ(apu.pulse[ch].period, r.periods[k]) << std::hex << r.base << " sweep " << int(r.sweep) << ", half frame " << k + 1;
        }
    }
}

// The triangle's linear counter: reloaded from $4008 at the quarter frame after a $400B
// write, then counting down one a quarter frame; the triangle steps only while it and the
// length counter are nonzero. With the control bit set it is reloaded at every quarter frame.
TEST_F(Apu, LinearCounterGatesTheTriangle) {
    for (int control = 0; control < 2; control++) {
        SetUp();
        wr(0x4015, 0x04);
        wr(0x4008, (uint8_t)(control << 7 | 3));   // linear load 3
        wr(0x400A, 0x10);
        wr(0x400B, 0x08);                            // length 254, reload requested
        for (int k = 1; k <= 6; k++) {
            wr(0x4017, 0x80);                        // one quarter (and half) frame
            run(8);
            int want = control ? 3 : std::max(0, 3 - (k - 1));
            EXPECT_EQ(apu.tri.linear, want) << "control " << control << ", quarter frame " << k;
            uint8_t step = apu.tri.step;
            run(17 * 4);                             // four periods of the timer
            EXPECT_EQ(apu.tri.step != step, want != 0) << "control " << control << ", quarter frame " << k;
        }
    }
}

// The pulse's duty sequences and the triangle's 32 steps, one step at a time: the channel
// stands at a step for the first sample and its level shows in it (the idle triangle, at
// period 0, adds its middle level 7 to the pulse's mix).
TEST_F(Apu, DutyAndTriangleSequencesStepByStep) {
    const char* const duty[4] = {"01000000", "01100000", "01111000", "10011111"};
    for (int d = 0; d < 4; d++)
        for (int k = 0; k < 8; k++) {
            SetUp();
            wr(0x4015, 0x01);
            wr(0x4000, (uint8_t)(d << 6 | 0x3F));       // constant volume 15
            wr(0x4002, 0xFF);
            wr(0x4003, 0x03);
            apu.pulse[0].step = (uint8_t)k;
            apu.pulse[0].timer = 0x3FF;                 // the step holds for 2048 cycles
            int level = duty[d][k] == '1' ? 15 : 0;
            EXPECT_NEAR(next_sample(), first_sample(level, 21), 1.0) << "duty " << d << " step " << k;
        }
    for (int k = 0; k < 32; k++) {
        SetUp();
        wr(0x4015, 0x04);
        wr(0x400A, 0x02);                               // no length: the step stands
        apu.tri.step = (uint8_t)k;
        int level = k < 16 ? 15 - k : k - 16;
        EXPECT_NEAR(next_sample(), first_sample(0, 3 * level), 1.0) << "triangle step " << k;
    }
}

// The noise's shift register is clocked in the first cycle and then once every period of
// $400E's table: after 3 periods less a cycle it has moved 3 times, one cycle on 4 times.
TEST_F(Apu, NoiseClockedOncePerListedPeriod) {
    const uint16_t period[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
    auto after = [](int clocks, int mode) {
        uint16_t r = 1;
        for (int i = 0; i < clocks; i++) r = (uint16_t)(r >> 1 | (((r ^ (r >> (mode ? 6 : 1))) & 1) << 14));
        return r;
    };
    for (int mode = 0; mode < 2; mode++)
        for (int i = 0; i < 16; i++) {
            SetUp();
            wr(0x400E, (uint8_t)(mode << 7 | i));
            run(3u * period[i]);
            EXPECT_EQ(apu.noise.lfsr, after(3, mode)) << "period index " << i << " mode " << mode;
            run(1);
            EXPECT_EQ(apu.noise.lfsr, after(4, mode)) << "period index " << i << " mode " << mode;
        }
}

// The frame sequence's clocks at the listed cycles of its counter, in both modes: quarter
// frames seen by an envelope (looping, period 0: one step a clock), half frames by a length
// counter. A $4017 write on an even cycle starts the counter 4 cycles on, in cycle 3; the
// five-step mode clocks a quarter and a half frame right there.
TEST_F(Apu, FrameSequenceClocksAtItsListedCycles) {
    struct event { uint32_t at; int quarter, half; };
    struct mode { uint8_t value; int start_clocks; std::vector<event> events; };
    const mode modes[] = {
        {0x40, 0, {{7457, 1, 0}, {14913, 1, 1}, {22371, 1, 0}, {29829, 1, 1}, {29830 + 7457, 1, 0}}},
        {0xC0, 1, {{7457, 1, 0}, {14913, 1, 1}, {22371, 1, 0}, {37281, 1, 1}, {37282 + 7457, 1, 0}}},
    };
    const uint64_t begin = 3;
    auto quarters = [] { return apu.pulse[0].env_start ? 0 : 16 - apu.pulse[0].env_decay; };
    auto halves = [] { return 254 - apu.noise.length; };
    for (const mode& m : modes) {
        SetUp();
        wr(0x4015, 0x09);
        wr(0x4000, 0x20);                       // envelope loops, period 0; length held
        wr(0x4003, 0x08);
        wr(0x400C, 0x00);
        wr(0x400F, 0x08);                       // length 254, counting
        wr(0x4017, m.value);                    // IRQ inhibited
        run(begin + 1);
        int q = m.start_clocks, h = m.start_clocks;
        EXPECT_EQ(quarters(), q) << int(m.value);
        EXPECT_EQ(halves(), h) << int(m.value);
        for (const event& e : m.events) {
            run(begin + e.at - apu.clock);
            EXPECT_EQ(quarters(), q) << int(m.value) << ": before " << e.at;
            EXPECT_EQ(halves(), h) << int(m.value) << ": before " << e.at;
            run(1);
            q += e.quarter;
            h += e.half;
            EXPECT_EQ(quarters(), q) << int(m.value) << ": at " << e.at;
            EXPECT_EQ(halves(), h) << int(m.value) << ": at " << e.at;
        }
    }
}

// With the loop flag the envelope counts 15 down to 0 once every period + 1 quarter frames
// and starts again at 15; without it it stays at 0.
TEST_F(Apu, EnvelopeLoopsBackToFifteen) {
    for (int noise = 0; noise < 2; noise++)
        for (int period : {0, 2})
            for (int loop = 0; loop < 2; loop++) {
                SetUp();
                wr(0x4015, 0x09);
                wr(noise ? 0x400C : 0x4000, (uint8_t)((loop ? 0x20 : 0) | period));
                wr(noise ? 0x400F : 0x4003, 0x08);      // restarts the envelope
                const uint8_t& level = noise ? apu.noise.env_decay : apu.pulse[0].env_decay;
                for (int clock = 1; clock <= 18 * (period + 1) + 1; clock++) {
                    wr(0x4017, 0x80);
                    run(8);
                    int steps = (clock - 1) / (period + 1);
                    int want = loop ? 15 - steps % 16 : std::max(0, 15 - steps);
                    ASSERT_EQ(level, want) << (noise ? "noise" : "pulse") << " period " << period
                                           << (loop ? " looping" : "") << ", quarter frame " << clock;
                }
            }
}

} // namespace
