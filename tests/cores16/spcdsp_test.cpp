// Sound DSP against small synthetic BRR samples: decoding, key-on timing, pitch,
// envelopes, noise, pitch modulation, echo, and the output buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "cores16/spc700.h"

namespace {

// The directory lies at $1000 (DIR $10), the BRR blocks from $2000.
struct dsp_box {
    std::unique_ptr<spc_state> s{new spc_state()};
    dsp_box() {
        spc_reset(s.get());
        spc_start(s.get(), 0x0200);
        s->aram[0x0200] = 0xEF;  // SLEEP: the CPU idles while the DSP runs
        reg(0x5D, 0x10);
        reg(0x6C, 0x20);         // unmuted, no soft reset, echo writes off
        reg(0x0C, 127);
        reg(0x1C, 127);
    }
    spc_dsp &d() { return s->dsp; }
    spc_voice &v(int n) { return s->dsp.voices[n]; }
    void reg(uint8_t a, uint8_t value) { dsp_write(&s->dsp, a, value); }
    // One DSP sample: it is made on the first of these 32 clocks.
    void sample() {
        for (int i = 0; i < 32; i++) smp_cycle(s.get());
    }
    void dir_entry(int srcn, uint16_t start, uint16_t loop) {
        uint8_t *e = &s->aram[0x1000 + 4 * srcn];
        e[0] = uint8_t(start); e[1] = uint8_t(start >> 8);
        e[2] = uint8_t(loop); e[3] = uint8_t(loop >> 8);
    }
    void block(uint16_t at, uint8_t header, std::vector<uint8_t> data) {
        s->aram[at] = header;
        for (int i = 0; i < 8; i++) s->aram[at + 1 + i] = i < int(data.size()) ? data[i] : 0;
    }
    // A voice at full volume with direct GAIN $7F (envelope 2032).
    void voice(int n, int srcn, uint16_t pitch, uint8_t gain = 0x7F) {
        uint8_t b = uint8_t(n << 4);
        reg(b | 0, 127);
        reg(b | 1, 127);
        reg(b | 2, uint8_t(pitch));
        reg(b | 3, uint8_t(pitch >> 8));
        reg(b | 4, uint8_t(srcn));
        reg(b | 5, 0x00);
        reg(b | 7, gain);
    }
    // Writes KON and runs until it has been taken (on a sample with `even` set).
    void key_on(uint8_t mask) {
        reg(0x4C, mask);
        if (!d().even) sample();
        sample();
        reg(0x4C, 0);
    }
};

TEST(spcdsp, GaussianTableShape) {
    EXPECT_EQ(gaussValues[0], 0);
    EXPECT_EQ(gaussValues[511], 1305);
    for (int i = 0; i < 511; i++) EXPECT_LE(gaussValues[i], gaussValues[i + 1]) << i;
    // The four weights of every fraction sum to unity within the table's rounding.
    for (int i = 0; i < 256; i++) {
        int sum = gaussValues[255 - i] + gaussValues[511 - i] + gaussValues[256 + i] + gaussValues[i];
        EXPECT_GE(sum, 2047) << i;
        EXPECT_LE(sum, 2049) << i;
    }
}

TEST(spcdsp, ResetStateIsSilentWhileTimersCount) {
    std::unique_ptr<spc_state> s(new spc_state());
    int16_t buf[200];
    for (int16_t &b : buf) b = 0x5555;
    s->out = buf;
    s->out_capacity = 200;
    spc_reset(s.get());
    spc_start(s.get(), 0x0200);
    s->aram[0x0200] = 0xEF;
    s->timers[2].enabled = 1;
    s->timers[2].target = 1;
    spc_run(s.get(), 32 * 100);
    EXPECT_EQ(s->out_index, 200);
    for (int16_t b : buf) EXPECT_EQ(b, 0);
    EXPECT_EQ(s->dsp.regs[0x7C], 0xFF);
    EXPECT_NE(s->timers[2].counter, 0);
}

TEST(spcdsp, BrrFiltersAndShifts) {
    dsp_box b;
    // One block per voice; the first group of four decoded samples (stored doubled)
    // and the values worked out from the decoder's rules.
    struct row { uint8_t header; std::vector<uint8_t> data; int16_t want[4]; };
    const row rows[8] = {
        {0xC0, {0x7F, 0x80}, {28672, -4096, -32768, 0}},    // filter 0, shift 12
        {0xC4, {0x10, 0x00}, {4096, 3840, 3600, 3374}},     // filter 1
        {0xC8, {0x10, 0x00}, {4096, 7808, 11044, 13732}},   // filter 2
        {0xCC, {0x10, 0x00}, {4096, 7360, 9896, 11800}},    // filter 3
        {0xD0, {0xF3, 0x3F}, {-8192, 0, 0, -8192}},         // shift 13: -1 gives -4096, 3 gives 0
        {0xC4, {0x77, 0x00}, {28672, -9984, -9360, -8776}}, // 16384 and above wrap negative
        {0xF0, {0x38, 0x00}, {0, -8192, 0, 0}},             // shift 15
        {0x00, {0x12, 0x34}, {0, 2, 2, 4}},                 // shift 0: (v << 0) >> 1, doubled
    };
    for (int n = 0; n < 8; n++) {
        uint16_t at = uint16_t(0x2000 + 16 * n);
        b.block(at, rows[n].header, rows[n].data);
        b.dir_entry(n, at, at);
        b.voice(n, n, 0x1000);
    }
    b.key_on(0xFF);
    for (int i = 0; i < 5; i++) b.sample();  // the key-on delay decodes three groups
    for (int n = 0; n < 8; n++) {
        for (int j = 0; j < 4; j++) EXPECT_EQ(b.v(n).samples[j], rows[n].want[j]) << "voice " << n << " sample " << j;
    }
    // Filter 1 carries its history into the next group: 1687 + (-1687 >> 4) = 1581.
    EXPECT_EQ(b.v(1).samples[4], 3162);
}

TEST(spcdsp, KeyOnTiming) {
    dsp_box b;
    b.block(0x2000, 0xC3, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});  // constant 8192, looping
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.reg(0x4C, 1);
    if (!b.d().even) b.sample();
    b.sample();  // takes the key-on
    b.reg(0x4C, 0);
    EXPECT_EQ(b.v(0).kon_delay, 5);
    for (int i = 0; i < 5; i++) {
        b.sample();
        EXPECT_EQ(b.v(0).output, 0) << i;
        if (i == 0) {
            EXPECT_EQ(b.d().regs[0x7C] & 1, 0);  // ENDX bit cleared on the first
        }
    }
    b.sample();
    // (8192*370 >> 11) + (8192*1305 >> 11) + (8192*374 >> 11) = 8196; x 2032 >> 11 = 8130.
    EXPECT_EQ(b.v(0).output, 8130);
    EXPECT_EQ(b.d().regs[0x09], 8130 >> 8);  // OUTX
    EXPECT_EQ(b.d().regs[0x08], 2032 >> 4);  // ENVX
}

TEST(spcdsp, KeyOnWithdrawnBeforeTaken) {
    dsp_box b;
    b.block(0x2000, 0xC3, {0x22, 0x22});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.reg(0x4C, 1);
    b.reg(0x4C, 0);
    for (int i = 0; i < 20; i++) b.sample();
    EXPECT_EQ(b.v(0).kon_delay, 0);
    EXPECT_NE(b.v(0).brr_addr, 0x2000);
    EXPECT_EQ(b.v(0).output, 0);
    EXPECT_EQ(b.d().regs[0x7C] & 1, 1);
}

// A square wave of 16 samples per period, counted by its rising zero crossings.
int rising_edges(uint16_t pitch, int samples) {
    dsp_box b;
    b.block(0x2000, 0xB3, {0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, pitch);
    std::vector<int16_t> out(2 * (samples + 64));
    b.s->out = out.data();
    b.s->out_capacity = int32_t(out.size());
    b.key_on(1);
    spc_run(b.s.get(), 32 * (samples + 64));
    int edges = 0;
    for (int i = 64 + 1; i < samples + 64; i++)
        if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) edges++;
    return edges;
}

TEST(spcdsp, KnownWaveformAtKnownPitch) {
    EXPECT_NEAR(rising_edges(0x1000, 2048), 2048 / 16, 1);
    EXPECT_NEAR(rising_edges(0x0800, 2048), 2048 / 32, 1);
    EXPECT_NEAR(rising_edges(0x2000, 2048), 2048 / 8, 1);
    EXPECT_NEAR(rising_edges(0x0400, 2048), 2048 / 64, 1);
}

TEST(spcdsp, EndAndLoopFlags) {
    // End without loop: the voice is silenced while that block is current.
    dsp_box b;
    b.block(0x2000, 0xC1, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.key_on(1);
    for (int i = 0; i < 40; i++) {
        b.sample();
        EXPECT_EQ(b.v(0).output, 0);
        EXPECT_EQ(b.v(0).env, 0);
    }
    EXPECT_EQ(b.v(0).env_mode, 3);

    // End with loop: continues at the loop address and sets ENDX.
    dsp_box l;
    l.block(0x2000, 0xC0, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
    l.block(0x2009, 0xC3, {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44});
    l.dir_entry(0, 0x2000, 0x2009);
    l.voice(0, 0, 0x1000);
    l.key_on(1);
    for (int i = 0; i < 5; i++) l.sample();
    EXPECT_EQ(l.d().regs[0x7C] & 1, 0);
    for (int i = 0; i < 60; i++) l.sample();
    EXPECT_EQ(l.d().regs[0x7C] & 1, 1);
    EXPECT_EQ(l.v(0).brr_addr, 0x2009);
    EXPECT_GT(l.v(0).output, 12000);  // the looping block's level (16384 doubled source)
}

// Samples until the envelope of voice 0 first equals `level`, counted from the
// first envelope step after the key-on delay.
int samples_to_env(dsp_box &b, int level, int limit) {
    for (int i = 1; i <= limit; i++) {
        b.sample();
        if (b.v(0).env == level) return i;
    }
    return -1;
}

TEST(spcdsp, AdsrAndGainReachTheirLevels) {
    auto start = [](dsp_box &b, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
        b.block(0x2000, 0xC3, {0x22, 0x22});
        b.dir_entry(0, 0x2000, 0x2000);
        b.voice(0, 0, 0x1000, gain);
        b.reg(0x05, adsr1);
        b.reg(0x06, adsr2);
        b.key_on(1);
        for (int i = 0; i < 4; i++) b.sample();  // up to the last silent sample
    };
    {
        // Attack index 31: 2047 in two samples, then decay.
        dsp_box b;
        start(b, 0x8F, 0x00, 0);
        EXPECT_EQ(samples_to_env(b, 2047, 10), 2);
        EXPECT_EQ(b.v(0).env_mode, 1);
    }
    {
        // Attack index 29 (period 3): 63 steps of 32 reach 2016. The next step would
        // overflow; that turns the attack into decay on a sample where the rate does
        // not fire, so a slow attack tops out at 2016.
        dsp_box b;
        start(b, 0x8E, 0x00, 0);
        int n = samples_to_env(b, 2016, 400);
        EXPECT_GE(n, 3 * 62 + 1);
        EXPECT_LE(n, 3 * 63);
        b.sample();
        EXPECT_EQ(b.v(0).env_mode, 1);
        EXPECT_EQ(b.v(0).env, 2016);
    }
    {
        // Decay (index 30) down to sustain level 5, then held by sustain rate 0.
        dsp_box b;
        start(b, 0xFF, 0xA0, 0);
        int i = 0;
        while (b.v(0).env_mode != 2 && i++ < 1000) b.sample();
        ASSERT_EQ(b.v(0).env_mode, 2);
        // The switch comes when the next decay step would fall below $600; the
        // sustain rate 0 then never moves the level again.
        int held = b.v(0).env;
        EXPECT_GE(held, 0x5F0);
        EXPECT_LE(held, 0x606);
        for (int k = 0; k < 500; k++) b.sample();
        EXPECT_EQ(b.v(0).env, held);
    }
    {
        // GAIN linear increase ($DF): 64 steps of 32; bent line ($FF): 48 of 32, then 64 of 8.
        dsp_box b;
        start(b, 0x00, 0x00, 0xDF);
        EXPECT_EQ(samples_to_env(b, 2047, 200), 64);
        dsp_box c;
        start(c, 0x00, 0x00, 0xFF);
        EXPECT_EQ(samples_to_env(c, 1536, 200), 48);
        EXPECT_EQ(samples_to_env(c, 2047, 200), 64);
    }
    {
        // GAIN linear decrease ($9F) from 2032: 64 samples; direct GAIN sets the level at once.
        dsp_box b;
        start(b, 0x00, 0x00, 0x7F);
        EXPECT_EQ(samples_to_env(b, 2032, 3), 1);
        b.reg(0x07, 0x9F);
        EXPECT_EQ(samples_to_env(b, 0, 100), 64);
        b.reg(0x07, 0x40);
        EXPECT_EQ(samples_to_env(b, 0x40 * 16, 3), 1);
    }
    {
        // Release after KOFF: 8 per sample, 2032 to 0 in 254 samples.
        dsp_box b;
        start(b, 0x00, 0x00, 0x7F);
        b.sample();
        ASSERT_EQ(b.v(0).env, 2032);
        b.reg(0x5C, 1);
        if (!b.d().even) b.sample();
        EXPECT_EQ(samples_to_env(b, 0, 300), 254);
        EXPECT_EQ(b.v(0).env_mode, 3);
    }
}

// The exponential fall, by which GAIN mode 1 and the decay and sustain phases go down:
// each step takes 1 + (e - 1) / 256 (arithmetic shift), so 2032 falls to 2024 in one step
// and to 0 in 693; a rate index below 31 steps only every period samples.
int exp_step(int e) { return e - 1 - ((e - 1) >> 8); }

TEST(spcdsp, ExponentialGainAndSustainDecay) {
    auto start = [](dsp_box &b, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
        b.block(0x2000, 0xC3, {0x22, 0x22});
        b.dir_entry(0, 0x2000, 0x2000);
        b.voice(0, 0, 0x1000, gain);
        b.reg(0x05, adsr1);
        b.reg(0x06, adsr2);
        b.key_on(1);
        for (int i = 0; i < 4; i++) b.sample();
    };
    {
        // GAIN $BF (exponential decrease, rate 31) from direct 2032: a step every sample.
        dsp_box b;
        start(b, 0x00, 0x00, 0x7F);
        b.sample();
        ASSERT_EQ(b.v(0).env, 2032);
        b.reg(0x07, 0xBF);
        int e = 2032, steps = 0;
        b.sample();
        EXPECT_EQ(b.v(0).env, 2024);
        e = 2024;
        steps = 1;
        while (e > 0 && steps < 2000) {
            b.sample();
            e = exp_step(e);
            steps++;
            ASSERT_EQ(b.v(0).env, e) << "step " << steps;
        }
        EXPECT_EQ(steps, 693);
        b.sample();
        EXPECT_EQ(b.v(0).env, 0);  // stays at the floor
    }
    {
        // GAIN $BC (rate 28, period 4): one step every fourth sample.
        dsp_box b;
        start(b, 0x00, 0x00, 0x7F);
        b.sample();
        b.reg(0x07, 0xBC);
        int changes = 0, e = b.v(0).env;
        for (int i = 0; i < 400; i++) {
            b.sample();
            if (b.v(0).env != e) {
                EXPECT_EQ(b.v(0).env, exp_step(e)) << i;
                e = b.v(0).env;
                changes++;
            }
        }
        EXPECT_EQ(changes, 100);
    }
    {
        // ADSR2 $BA: sustain level 5 reached by the decay, then the sustain rate 26
        // (period 6) keeps falling from there by the same rule.
        dsp_box b;
        start(b, 0xFF, 0xBA, 0);
        int i = 0;
        while (b.v(0).env_mode != 2 && i++ < 1000) b.sample();
        ASSERT_EQ(b.v(0).env_mode, 2);
        int e = b.v(0).env, changes = 0;
        for (int k = 0; k < 600; k++) {
            b.sample();
            if (b.v(0).env != e) {
                EXPECT_EQ(b.v(0).env, exp_step(e)) << k;
                e = b.v(0).env;
                changes++;
            }
            ASSERT_EQ(b.v(0).env_mode, 2);
        }
        EXPECT_EQ(changes, 100);
        EXPECT_LT(e, 0x600 - 90);
    }
}

TEST(spcdsp, NoiseShiftRegister) {
    dsp_box b;
    b.reg(0x6C, 0x20 | 31);
    EXPECT_EQ(b.d().noise, 0x4000);
    b.sample();
    EXPECT_EQ(b.d().noise, 0x2000);
    b.sample();
    EXPECT_EQ(b.d().noise, 0x1000);
    // A noise voice plays the register doubled instead of its samples.
    b.block(0x2000, 0xC3, {0x22, 0x22});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.reg(0x3D, 0x01);
    b.key_on(1);
    for (int i = 0; i < 6; i++) b.sample();
    uint16_t n = b.d().noise;
    b.sample();
    int want = ((2032 * int(int16_t(n * 2))) >> 11) & ~1;
    EXPECT_EQ(b.v(0).output, want);
}

TEST(spcdsp, PitchModulationFromThePreviousVoice) {
    dsp_box b;
    b.block(0x2000, 0xC3, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.voice(1, 0, 0x1000);
    b.reg(0x2D, 0x02);
    b.key_on(0x03);
    for (int i = 0; i < 8; i++) b.sample();
    ASSERT_EQ(b.v(0).output, 8130);
    uint16_t p0 = b.v(1).pos;
    b.sample();
    // step = 4096 + ((8130 >> 5) x 4096 >> 10) = 5112
    int adv = int(b.v(1).pos) - int(p0 & 0x3FFF);
    EXPECT_EQ(adv, 5112);
    b.reg(0x2D, 0x00);
    p0 = b.v(1).pos;
    b.sample();
    EXPECT_EQ(int(b.v(1).pos) - int(p0 & 0x3FFF), 4096);
}

TEST(spcdsp, FirTapOrder) {
    // EDL 0: one 4-byte frame at ESA read every sample; an impulse there for one sample.
    for (int tap : {0, 7}) {
        dsp_box b;
        b.reg(0x6D, 0x80);
        b.reg(0x7D, 0x00);
        b.reg(0x0C, 0);
        b.reg(0x1C, 0);
        b.reg(0x2C, 127);
        b.reg(0x3C, 127);
        b.reg(uint8_t(tap << 4 | 0x0F), 64);
        b.s->aram[0x8000] = 0x00;
        b.s->aram[0x8001] = 0x40;  // 16384
        std::vector<int16_t> out(64);
        b.s->out = out.data();
        b.s->out_capacity = 64;
        b.sample();
        b.s->aram[0x8001] = 0;
        for (int i = 0; i < 15; i++) b.sample();
        for (int i = 0; i < 16; i++) {
            int delay = tap == 0 ? 7 : 0;  // coefficient 0 weighs the oldest sample
            // (16384 >> 1) x 64 >> 6 = 8192; x 127 >> 7 = 8128
            EXPECT_EQ(out[2 * i], i == delay ? 8128 : 0) << "tap " << tap << " sample " << i;
        }
        EXPECT_EQ(b.d().echo_offset, 0);
    }
}

TEST(spcdsp, EchoSingleFrameWhenEdlIsZero) {
    dsp_box b;
    b.block(0x2000, 0xC3, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.reg(0x4D, 0x01);  // EON
    b.reg(0x6D, 0x80);
    b.reg(0x7D, 0x00);
    b.reg(0x6C, 0x00);  // echo writes on
    b.key_on(1);
    for (int i = 0; i < 10; i++) b.sample();
    int16_t w = int16_t(b.s->aram[0x8000] | b.s->aram[0x8001] << 8);
    EXPECT_EQ(w, 8066);  // (127 x 8130) >> 7, lowest bit clear
    EXPECT_EQ(b.s->aram[0x8004] | b.s->aram[0x8005], 0);
    EXPECT_EQ(b.d().echo_offset, 0);
}

TEST(spcdsp, EchoFeedbackDecays) {
    dsp_box b;
    b.block(0x2000, 0xC3, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
    b.dir_entry(0, 0x2000, 0x2000);
    b.voice(0, 0, 0x1000);
    b.reg(0x4D, 0x01);
    b.reg(0x6D, 0x80);
    b.reg(0x7D, 0x01);  // 2048 bytes: 512 frames
    b.reg(0x0D, 0x40);  // feedback one half
    b.reg(0x7F, 127);   // newest tap near unity
    b.reg(0x0C, 0);
    b.reg(0x1C, 0);
    b.reg(0x2C, 127);
    b.reg(0x3C, 127);
    b.reg(0x6C, 0x00);
    const int total = 512 * 7;
    std::vector<int16_t> out(2 * total);
    b.s->out = out.data();
    b.s->out_capacity = int32_t(out.size());
    b.key_on(1);
    for (int i = 0; i < 64; i++) b.sample();   // a burst of about 58 samples
    b.reg(0x07, 0x00);                          // direct gain 0: silence from the next sample
    spc_run(b.s.get(), 32 * (total - 70));
    // Peak of each 512-sample echo window.
    std::vector<int> peak;
    for (int w = 0; w < 6; w++) {
        int p = 0;
        for (int i = w * 512; i < (w + 1) * 512 && i < b.s->out_index / 2; i++) p = std::max(p, std::abs(int(out[2 * i])));
        peak.push_back(p);
    }
    EXPECT_GT(peak[1], 7000);
    for (int w = 2; w < 6; w++) {
        double ratio = double(peak[w]) / peak[w - 1];
        EXPECT_GT(ratio, 0.45) << w;
        EXPECT_LT(ratio, 0.55) << w;
    }
}

TEST(spcdsp, ThirtyTwoThousandPairsPerSecondAndBufferBound) {
    dsp_box b;
    std::vector<int16_t> big(64000 + 16, 0x1234);
    b.s->out = big.data();
    b.s->out_capacity = 64000 + 16;
    spc_run(b.s.get(), 1024000);
    EXPECT_EQ(b.s->out_index, 64000);

    // A full buffer of 1280 holds 640 pairs (20,480 clocks); nothing lands past it.
    dsp_box f;
    std::vector<int16_t> buf(1290, 0x1234);
    f.s->out = buf.data();
    f.s->out_capacity = 1280;
    spc_run(f.s.get(), 30000);
    EXPECT_EQ(f.s->out_index, 1280);
    for (int i = 1280; i < 1290; i++) EXPECT_EQ(buf[i], 0x1234);
    f.s->out_index = 0;
    spc_run(f.s.get(), 3200);
    EXPECT_EQ(f.s->out_index, 200);

    // An odd capacity never gets half a pair.
    dsp_box o;
    std::vector<int16_t> odd(8, 0x1234);
    o.s->out = odd.data();
    o.s->out_capacity = 5;
    spc_run(o.s.get(), 3200);
    EXPECT_EQ(o.s->out_index, 4);
    EXPECT_EQ(odd[4], 0x1234);
}

}  // namespace
