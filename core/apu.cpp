// The audio processing unit, run up to the CPU's clock.
//
// apu_cycle() is the per-cycle model. apu_run_to() gives the same record
// faster by running events instead of cycles (see "events" below). Tests run
// both and compare the record and the samples after every catch-up.
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/sys.h"
#include <cmath>
#include <cstdio>
#include <cstring>

apu_state apu;
int16_t apu_ring[65536];
apu_mask_fn apu_mask_hook;
uint8_t apu_span_mask = APU_ALL_CHANNELS;
uint8_t apu_plain_cycles;

// The copy of the filter chain that hears only the channels of the mask.
struct apu_masked_chain {
    uint8_t active;
    double sum;
    double hp90_in, hp90_out;
    double hp440_in, hp440_out;
    double lp_out;
};
static apu_masked_chain masked;

static double hp90_a, hp440_a, lp_b;
static float pulse_table[31];
static float tnd_table[203];
// Every mixed value is a multiple of 2^-31 (none lies below 2^-8), so sums of
// them below 2^22 are exact in a double and a value added k times equals the
// value times k. Checked when the tables are built.
static bool mix_on_grid;

static const uint8_t length_table[32] = {
    10, 254, 20, 2, 40, 4, 80, 6, 160, 8, 60, 10, 14, 12, 26, 14,
    12, 16, 24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};
static const uint8_t duty_seq[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 1, 1},
};
static const uint8_t tri_seq[32] = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
};
static const uint16_t noise_period[16] = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};
static const uint16_t dmc_rate[16] = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54,
};

static void build_duty_change();
static void build_lfsr_jumps();

static void build_tables() {
    build_duty_change();
    build_lfsr_jumps();
    pulse_table[0] = 0.0f;
    for (int n = 1; n < 31; n++) pulse_table[n] = (float)(95.52 / (8128.0 / n + 100.0));
    tnd_table[0] = 0.0f;
    for (int n = 1; n < 203; n++) tnd_table[n] = (float)(163.67 / (24329.0 / n + 100.0));
    mix_on_grid = true;
    for (int p = 0; p < 31; p++)
        for (int q = 0; q < 203; q++) {
            float v = pulse_table[p] + tnd_table[q];
            double t = (double)v * 2147483648.0;
            if (!(v >= 0.0f && v < 2.0f && t == (double)(int64_t)t)) mix_on_grid = false;
        }
}

static void build_filters(uint32_t rate) {
    const double pi = 3.14159265358979323846;
    double dt = 1.0 / rate;
    double rc90 = 1.0 / (2.0 * pi * 90.0);
    double rc440 = 1.0 / (2.0 * pi * 440.0);
    double rc14k = 1.0 / (2.0 * pi * 14000.0);
    hp90_a = rc90 / (rc90 + dt);
    hp440_a = rc440 / (rc440 + dt);
    lp_b = dt / (rc14k + dt);
}

// The frame counter's sequence in each mode ($4017 bit 7): the counts
// (cycles since the sequence began) at which it clocks the units, raises its
// IRQ and starts over. Every use of the sequence reads it here.
enum : uint8_t { STEP_QUARTER = 1, STEP_HALF = 2, STEP_IRQ = 4, STEP_END = 8 };
struct frame_step {
    uint32_t count;
    uint8_t what;
};
struct frame_mode {
    int steps;
    frame_step step[6];
};
static const frame_mode frame_modes[2] = {
    {6,
     {{7457, STEP_QUARTER},
      {14913, STEP_QUARTER | STEP_HALF},
      {22371, STEP_QUARTER},
      {29828, STEP_IRQ},
      {29829, STEP_QUARTER | STEP_HALF | STEP_IRQ},
      {29830, STEP_IRQ | STEP_END}}},
    {5,
     {{7457, STEP_QUARTER},
      {14913, STEP_QUARTER | STEP_HALF},
      {22371, STEP_QUARTER},
      {37281, STEP_QUARTER | STEP_HALF},
      {37282, STEP_END}}},
};

// The first step after count fc that does any of what; null when none
// follows before the sequence ends.
static inline const frame_step* step_after(uint8_t five, uint32_t fc, uint8_t what) {
    const frame_mode& m = frame_modes[five & 1];
    for (int i = 0; i < m.steps; i++)
        if (m.step[i].count > fc && (m.step[i].what & what)) return &m.step[i];
    return nullptr;
}
static inline uint32_t sequence_end(uint8_t five) {
    const frame_mode& m = frame_modes[five & 1];
    return m.step[m.steps - 1].count;
}
static const uint8_t any_step = STEP_QUARTER | STEP_HALF | STEP_IRQ | STEP_END;

// ---- frame-counter units ----

template <class Ch>
static void envelope_clock(Ch& c) {
    if (c.env_start) {
        c.env_start = 0;
        c.env_decay = 15;
        c.env_divider = c.volume;
    } else if (c.env_divider) {
        c.env_divider--;
    } else {
        c.env_divider = c.volume;
        if (c.env_decay) c.env_decay--;
        else if (c.halt) c.env_decay = 15;
    }
}

// Pulse 1 subtracts one more when negating (one's complement adder).
static uint16_t sweep_target(const apu_pulse& p, int ch) {
    uint16_t delta = (uint16_t)(p.period >> (p.sweep_shift & 7));
    if (p.sweep_negate) return (uint16_t)(p.period - delta - (ch == 0 ? 1 : 0));
    return (uint16_t)(p.period + delta);
}

static void quarter_frame() {
    envelope_clock(apu.pulse[0]);
    envelope_clock(apu.pulse[1]);
    envelope_clock(apu.noise);
    apu_triangle& t = apu.tri;
    if (t.linear_reload) t.linear = t.linear_load;
    else if (t.linear) t.linear--;
    if (!t.control) t.linear_reload = 0;
}

static void half_frame() {
    for (int ch = 0; ch < 2; ch++) {
        apu_pulse& p = apu.pulse[ch];
        if (p.length && !p.halt) p.length--;
        if (p.sweep_divider == 0) {
            if (p.sweep_enabled && p.sweep_shift && p.period >= 8) {
                uint16_t target = sweep_target(p, ch);
                if (target < 0x800) p.period = target;
            }
            p.sweep_reload = 0;
            p.sweep_divider = p.sweep_period;
        } else if (p.sweep_reload) {
            p.sweep_reload = 0;
            p.sweep_divider = p.sweep_period;
        } else {
            p.sweep_divider--;
        }
    }
    if (apu.tri.length && !apu.tri.control) apu.tri.length--;
    if (apu.noise.length && !apu.noise.halt) apu.noise.length--;
}

static void frame_irq() {
    if (apu.irq_inhibit) return;
    apu.frame_irq = 1;
    cpu_irq_raise(IRQ_FRAME, apu.clock);
}

static void frame_counter_cycle() {
    if (apu.frame_delay > 0 && --apu.frame_delay == 0) {
        apu.frame_counter = 0;
        apu.five_step = (apu.last_4017 & APU_FRAME_FIVE_STEP) ? 1 : 0;
        if (apu.five_step) {
            quarter_frame();
            half_frame();
        }
        return;
    }
    uint32_t n = ++apu.frame_counter;
    const frame_step* s = step_after(apu.five_step, n - 1, any_step);
    if (!s || s->count != n) return;
    if (s->what & STEP_QUARTER) quarter_frame();
    if (s->what & STEP_HALF) half_frame();
    if (s->what & STEP_IRQ) frame_irq();
    if (s->what & STEP_END) apu.frame_counter = 0;
}

// ---- DMC ----

static uint8_t dmc_read(uint16_t addr) {
    if (addr < 0x2000) return ram[addr & 0x7FF];
    if (addr >= 0x8000) return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF];
    return mem_read_slow(addr);
}

static void dmc_fill_buffer() {
    apu_dmc& d = apu.dmc;
    if (!d.buffer_empty || d.remaining == 0) return;
    d.buffer = dmc_read(d.addr);
    d.buffer_empty = 0;
    d.addr = d.addr == 0xFFFF ? 0x8000 : (uint16_t)(d.addr + 1);
    if (--d.remaining == 0) {
        if (d.loop) {
            d.addr = d.start_addr;
            d.remaining = d.start_len;
        } else if (d.irq_enable) {
            d.irq_flag = 1;
            cpu_irq_raise(IRQ_DMC, apu.clock);
        }
    }
}

static void dmc_output_clock() {
    apu_dmc& d = apu.dmc;
    if (!d.silence) {
        if (d.shift & 1) {
            if (d.level <= 125) d.level += 2;
        } else if (d.level >= 2) {
            d.level -= 2;
        }
    }
    d.shift >>= 1;
    if (--d.bits == 0) {
        d.bits = 8;
        if (!d.buffer_empty) {
            d.shift = d.buffer;
            d.silence = 0;
            d.buffer_empty = 1;
            dmc_fill_buffer();
        } else {
            d.silence = 1;
        }
    }
}

// ---- output ----

// One chain's filters fed with the average of its sum; returns the low-pass output.
static double filter(double sum, uint32_t count, double& hp90_in, double& hp90_out, double& hp440_in,
                     double& hp440_out, double& lp_out) {
    float x = (float)(sum / count);
    hp90_out = hp90_a * hp90_out + x - hp90_in;
    hp90_in = x;
    hp440_out = hp440_a * hp440_out + hp90_out - hp440_in;
    hp440_in = hp90_out;
    lp_out = lp_out + lp_b * (hp440_out - lp_out);
    return lp_out;
}

static void make_sample() {
    double y = filter(apu.mix_sum, apu.mix_count, apu.hp90_in, apu.hp90_out, apu.hp440_in, apu.hp440_out, apu.lp_out);
    if (masked.active) {
        apu_masked_chain& m = masked;
        y = filter(m.sum, apu.mix_count, m.hp90_in, m.hp90_out, m.hp440_in, m.hp440_out, m.lp_out);
    }
    double s = y * 32767.0 * 1.4;
    if (!(s < 32767.0)) s = 32767.0;     // also catches a NaN
    if (s < -32768.0) s = -32768.0;
    int16_t sample = (int16_t)s;         // truncates toward zero
    uint32_t w = apu.ring_write & 0xFFFF;
    if (((w + 1) & 0xFFFF) != (apu.ring_read & 0xFFFF)) {
        apu_ring[w] = sample;
        apu.ring_write = (w + 1) & 0xFFFF;
    }
    apu.samples++;
    apu.mix_sum = 0.0;
    apu.mix_count = 0;
    masked.sum = 0.0;
}

static uint8_t pulse_output(const apu_pulse& p, int ch) {
    if (!p.length || p.period < 8 || sweep_target(p, ch) >= 0x800) return 0;
    if (!duty_seq[p.duty & 3][p.step & 7]) return 0;
    return (p.constant ? p.volume : p.env_decay) & 15;
}

// The five channel outputs as the record stands.
struct levels {
    uint8_t p1, p2, t, n, d;
};
static inline levels channel_levels() {
    const apu_triangle& t = apu.tri;
    const apu_noise& n = apu.noise;
    levels l;
    l.p1 = pulse_output(apu.pulse[0], 0);
    l.p2 = pulse_output(apu.pulse[1], 1);
    // Periods below 2 are ultrasonic: hold the middle level instead.
    l.t = t.period < 2 ? 7 : tri_seq[t.step & 31];
    l.n = (!n.length || (n.lfsr & 1)) ? 0 : ((n.constant ? n.volume : n.env_decay) & 15);
    l.d = apu.dmc.level & 0x7F;
    return l;
}

// The console's non-linear mixer over the channels of mask.
static inline float mix(const levels& l, uint8_t mask) {
    int p = ((mask & APU_PULSE1) ? l.p1 : 0) + ((mask & APU_PULSE2) ? l.p2 : 0);
    int q = ((mask & APU_TRIANGLE) ? 3 * l.t : 0) + ((mask & APU_NOISE) ? 2 * l.n : 0) + ((mask & APU_DMC) ? l.d : 0);
    return pulse_table[p] + tnd_table[q];
}

// The masked chain follows the mask in force: idle at the full set, else
// started (once) as a copy of the main chain.
static inline void masked_follow() {
    if (apu_span_mask == APU_ALL_CHANNELS) {
        masked.active = 0;
    } else if (!masked.active) {
        masked.active = 1;
        masked.sum = apu.mix_sum;
        masked.hp90_in = apu.hp90_in;
        masked.hp90_out = apu.hp90_out;
        masked.hp440_in = apu.hp440_in;
        masked.hp440_out = apu.hp440_out;
        masked.lp_out = apu.lp_out;
    }
}

static void apu_cycle() {
    frame_counter_cycle();

    apu.toggle ^= 1;
    if (apu.toggle) {
        for (apu_pulse& p : apu.pulse) {
            if (p.timer == 0) {
                p.timer = p.period;
                p.step = (p.step - 1) & 7;
            } else {
                p.timer--;
            }
        }
    }

    apu_triangle& t = apu.tri;
    if (t.timer == 0) {
        t.timer = t.period;
        if (t.length && t.linear) t.step = (t.step + 1) & 31;
    } else {
        t.timer--;
    }

    apu_noise& n = apu.noise;
    if (n.timer == 0) {
        uint16_t fb = (n.lfsr ^ (n.lfsr >> (n.mode ? 6 : 1))) & 1;
        n.lfsr = (uint16_t)((n.lfsr >> 1) | (fb << 14));
        n.timer = n.period;
    }
    n.timer--;

    apu_dmc& d = apu.dmc;
    if (d.timer == 0) {
        d.timer = (uint16_t)(d.rate - 1);
        dmc_output_clock();
    } else {
        d.timer--;
    }

    const levels l = channel_levels();
    masked_follow();
    if (masked.active) masked.sum += mix(l, apu_span_mask);
    apu.mix_sum += mix(l, APU_ALL_CHANNELS);

    apu.mix_count++;
    apu.rate_acc += apu.sample_rate;
    if (apu.rate_acc >= apu_cpu_hz) {
        apu.rate_acc -= apu_cpu_hz;
        make_sample();
    }
}

// ---- events ----
//
// While channels sound, each output is constant between its channel's
// events (a timer reload that moves a sequencer or the noise register, a DMC
// output clock), the frame counter's steps and the output samples; between
// two events the mix holds, and every mixed value lies on a grid on which
// sums are exact, so a stretch costs one multiply-add whatever its length.
// A catch-up loads the timers as the cycles of their next reloads, runs the
// events in order (frame-counter steps through apu_cycle itself) and stores
// the timers back: after it the record is the per-cycle model's, samples
// included, bit for bit.

static inline bool pulse_live(const apu_pulse& p, int ch) {
    return p.length && p.period >= 8 && sweep_target(p, ch) < 0x800 && ((p.constant ? p.volume : p.env_decay) & 15);
}
// The triangle's output moves only when its step does and its period is audible.
static inline bool tri_live(const apu_triangle& t) { return t.period >= 2 && t.length && t.linear; }
static inline bool noise_live(const apu_noise& n) {
    return n.length && ((n.constant ? n.volume : n.env_decay) & 15);
}
// Nothing to play and nothing buffered: the output unit only counts its bits.
static inline bool dmc_idle(const apu_dmc& d) { return d.silence && d.buffer_empty && d.bits >= 1 && d.bits <= 8; }

// a / b for the short spans of a catch-up, where the quotient is mostly 0 or
// small and a divide instruction would cost more than the whole span.
static inline uint64_t div_small(uint64_t a, uint64_t b) {
    if (a < b) return 0;
    if (b == 1) return a;
    if (a < 4 * b) return 1 + (a >= 2 * b) + (a >= 3 * b);
    if ((a | b) >> 32) return a / b;
    return (uint32_t)a / (uint32_t)b;
}

static constexpr uint64_t never = ~0ull;

// A timer's reloads: the cycle of the next one and the cycles between two.
struct reloads {
    uint64_t next, every;
};
// The reloads on cycles before c, counted and passed.
static inline uint64_t pass(reloads& r, uint64_t c) {
    if (c <= r.next) return 0;
    uint64_t n = div_small(c - 1 - r.next, r.every) + 1;
    r.next += n * r.every;
    return n;
}

// Reloads from a pulse step until the duty sequence gives the other level.
static uint8_t duty_change[4][8];

static inline uint16_t lfsr_step(uint16_t l, int tap) {
    return (uint16_t)((l >> 1) | (((l ^ (l >> tap)) & 1) << 14));
}

// On 15 bits a step is linear over GF(2): 2^k steps are a 15x15 bit matrix,
// kept as the images of the 15 single bits, per mode.
static uint16_t lfsr_jump[2][64][15];

static inline uint16_t lfsr_apply(const uint16_t* col, uint16_t l) {
    uint16_t r = 0;
    for (int j = 0; j < 15; j++) r ^= (uint16_t)(col[j] & -(uint16_t)((l >> j) & 1));
    return r;
}

static void build_lfsr_jumps() {
    for (int mode = 0; mode < 2; mode++) {
        for (int j = 0; j < 15; j++) lfsr_jump[mode][0][j] = lfsr_step((uint16_t)(1u << j), mode ? 6 : 1);
        for (int k = 1; k < 64; k++)
            for (int j = 0; j < 15; j++)
                lfsr_jump[mode][k][j] = lfsr_apply(lfsr_jump[mode][k - 1], lfsr_jump[mode][k - 1][j]);
    }
}

// n steps of the register at once.
static uint16_t lfsr_steps(uint16_t l, uint64_t n, uint8_t mode) {
    const int tap = mode ? 6 : 1;
    // A sixteenth bit (a record from outside) leaves with the first step.
    if (n && (l & 0x8000)) l = lfsr_step(l, tap), n--;
    if (n < 16) {
        for (; n; n--) l = lfsr_step(l, tap);
        return l;
    }
    for (int k = 0; n; k++, n >>= 1)
        if (n & 1) l = lfsr_apply(lfsr_jump[mode ? 1 : 0][k], l);
    return l;
}

// The catch-up in progress: the record's timers as reload cycles, what is
// heard, and the next cycles on which something happens.
struct engine {
    uint64_t start;              // apu.clock when loaded
    uint8_t toggle;              // apu.toggle then
    reloads pulse[2], tri, noise, dmc;
    uint64_t pulse_event[2];     // the reload that changes the pulse's output; never while muted
    bool tri_on, noise_on, dmc_on;
    uint64_t frame_event;        // the frame counter steps, or its delayed restart comes
    uint64_t sample_event;       // the cycle that makes an output sample
    levels lv;
    float v, mv;
};
static engine E;

static inline uint64_t pulse_event(int ch) {
    const apu_pulse& p = apu.pulse[ch];
    if (!pulse_live(p, ch)) return never;
    return E.pulse[ch].next + (uint64_t)(duty_change[p.duty & 3][p.step & 7] - 1) * E.pulse[ch].every;
}

static inline uint64_t sample_event(uint64_t c) {
    uint64_t rate = apu.sample_rate;
    if (!rate) return never;
    uint64_t need = apu.rate_acc < apu_cpu_hz ? (apu_cpu_hz - apu.rate_acc + rate - 1) / rate : 1;
    return c + need - 1;
}

static inline void remix() {
    E.lv = channel_levels();
    E.v = mix(E.lv, APU_ALL_CHANNELS);
    E.mv = masked.active ? mix(E.lv, apu_span_mask) : 0.0f;
}

// The engine from the record, before cycle apu.clock.
static void load() {
    const uint64_t c = apu.clock;
    E.start = c;
    E.toggle = apu.toggle;
    const uint64_t first_active = c + (apu.toggle ? 1 : 0);
    for (int ch = 0; ch < 2; ch++) {
        const apu_pulse& p = apu.pulse[ch];
        E.pulse[ch] = {first_active + 2 * (uint64_t)p.timer, 2 * ((uint64_t)p.period + 1)};
        E.pulse_event[ch] = pulse_event(ch);
    }
    E.tri = {c + apu.tri.timer, (uint64_t)apu.tri.period + 1};
    E.tri_on = tri_live(apu.tri);
    E.noise = {c + apu.noise.timer, apu.noise.period};
    E.noise_on = noise_live(apu.noise);
    E.dmc = {c + apu.dmc.timer, apu.dmc.rate};
    E.dmc_on = !dmc_idle(apu.dmc);
    // The delay running out, the next step of the sequence; a counter past the
    // sequence's end (a record from outside) counts on until it wraps.
    uint64_t f = never;
    if (apu.frame_delay > 0) f = c + (uint64_t)apu.frame_delay - 1;
    uint32_t fc = apu.frame_counter;
    const frame_step* next = step_after(apu.five_step, fc, any_step);
    uint64_t d = next ? next->count - fc : (0x100000000ull - fc) + frame_modes[apu.five_step & 1].step[0].count;
    if (c + d - 1 < f) f = c + d - 1;
    E.frame_event = f;
    E.sample_event = sample_event(c);
    masked_follow();
    remix();
}

// The record from the engine, before cycle c.
static void store(uint64_t c) {
    const uint64_t n = c - E.start;
    apu.toggle = (uint8_t)(E.toggle ^ (n & 1));
    const uint64_t first_active = c + (apu.toggle ? 1 : 0);
    for (int ch = 0; ch < 2; ch++) {
        apu_pulse& p = apu.pulse[ch];
        p.step = (uint8_t)((p.step - pass(E.pulse[ch], first_active)) & 7);
        p.timer = (uint16_t)((E.pulse[ch].next - first_active) / 2);
    }
    apu_triangle& t = apu.tri;
    uint64_t r = pass(E.tri, c);
    if (t.length && t.linear) t.step = (uint8_t)((t.step + r) & 31);
    t.timer = (uint16_t)(E.tri.next - c);
    apu_noise& no = apu.noise;
    r = pass(E.noise, c);
    if (r) no.lfsr = lfsr_steps(no.lfsr, r, no.mode);
    // A timer counts down from its reload value, so next is at most period
    // cycles away; from a record out of range it may be further.
    no.timer = (uint16_t)(E.noise.next - c);
    apu_dmc& d = apu.dmc;
    r = pass(E.dmc, c);
    if (r) {
        // Only an idle unit is left to the store: it shifts out zeros and counts.
        d.shift = r >= 8 ? 0 : (uint8_t)(d.shift >> r);
        d.bits = (uint8_t)((d.bits - 1 + 8 - r % 8) % 8 + 1);
    }
    d.timer = (uint16_t)(E.dmc.next - c);
    apu.frame_counter += (uint32_t)n;
    if (apu.frame_delay > 0) apu.frame_delay -= (int32_t)n;
    apu.clock = c;
    E.start = c;
    E.toggle = apu.toggle;
}

// k cycles of the mix as it stands (no sample ends among them).
static inline void hold(uint64_t k) {
    apu.mix_sum += (double)E.v * (double)k;
    if (masked.active) masked.sum += (double)E.mv * (double)k;
    apu.mix_count += (uint32_t)k;
    apu.rate_acc += k * apu.sample_rate;
}

// A pulse reload that changes the output, at cycle c.
static inline void pulse_change(int ch, uint64_t c) {
    apu_pulse& p = apu.pulse[ch];
    p.step = (uint8_t)((p.step - pass(E.pulse[ch], c + 1)) & 7);
    E.pulse_event[ch] = pulse_event(ch);
}

// The sums are exact only on the grid; a record from outside may be off it,
// until the next sample starts them again from 0.
static inline bool on_grid(double s) {
    if (!(s >= 0.0 && s < 2097152.0)) return false;
    double t = s * 2147483648.0;
    return t == (double)(int64_t)t;
}
static inline bool sums_exact() {
    return mix_on_grid && on_grid(apu.mix_sum) && (apu_span_mask == APU_ALL_CHANNELS || !masked.active ||
                                                   on_grid(masked.sum));
}

static void run_events(uint64_t target) {
    load();
    uint64_t c = apu.clock;
    for (;;) {
        uint64_t e = target;
        if (E.frame_event < e) e = E.frame_event;
        if (E.sample_event < e) e = E.sample_event;
        if (E.pulse_event[0] < e) e = E.pulse_event[0];
        if (E.pulse_event[1] < e) e = E.pulse_event[1];
        if (E.tri_on && E.tri.next < e) e = E.tri.next;
        if (E.noise_on && E.noise.next < e) e = E.noise.next;
        if (E.dmc_on && E.dmc.next < e) e = E.dmc.next;
        if (e > c) hold(e - c);
        c = e;
        if (e == target) break;
        if (e == E.frame_event) {
            store(e);
            apu_cycle();
            apu.clock++;
            c = apu.clock;
            load();
            continue;
        }
        // Cycle e: the channels' events (each touches only its channel), then its mix.
        bool moved = false;
        if (e == E.pulse_event[0]) pulse_change(0, e), moved = true;
        if (e == E.pulse_event[1]) pulse_change(1, e), moved = true;
        if (E.tri_on && e == E.tri.next) {
            E.tri.next += E.tri.every;
            apu.tri.step = (uint8_t)((apu.tri.step + 1) & 31);
            moved = true;
        }
        if (E.noise_on && e == E.noise.next) {
            E.noise.next += E.noise.every;
            apu.noise.lfsr = lfsr_step(apu.noise.lfsr, apu.noise.mode ? 6 : 1);
            moved = true;
        }
        if (E.dmc_on && e == E.dmc.next) {
            E.dmc.next += E.dmc.every;
            apu.clock = e;       // the clock an IRQ is stamped with
            dmc_output_clock();
            E.dmc_on = !dmc_idle(apu.dmc);
            moved = true;
        }
        if (moved) remix();
        hold(1);
        if (apu.rate_acc >= apu_cpu_hz) {
            apu.rate_acc -= apu_cpu_hz;
            make_sample();
            E.sample_event = sample_event(e + 1);
        }
        c = e + 1;
    }
    store(target);
}

static void build_duty_change() {
    for (int d = 0; d < 4; d++)
        for (int st = 0; st < 8; st++) {
            int j = 1;
            while (duty_seq[d][(st - j) & 7] == duty_seq[d][st]) j++;
            duty_change[d][st] = (uint8_t)j;
        }
}

static void poll_hook() {
    apu_span_mask = apu_mask_hook ? (uint8_t)(apu_mask_hook() & APU_ALL_CHANNELS) : (uint8_t)APU_ALL_CHANNELS;
}

// ---- interface ----

void apu_reset() {
    uint32_t rate = apu.sample_rate ? apu.sample_rate : 48000;
    memset(&apu, 0, sizeof apu);
    apu.sample_rate = rate;
    apu.noise.lfsr = 1;
    apu.noise.period = 4;
    apu.dmc.buffer_empty = 1;
    apu.dmc.bits = 8;
    apu.dmc.silence = 1;
    apu.dmc.rate = 428;
    masked = apu_masked_chain{};
    apu_span_mask = APU_ALL_CHANNELS;
    build_tables();
    build_filters(rate);
}

void apu_run_to(uint64_t cycle) {
    // Records the events cannot take (off the sum grid, a zero noise period or
    // DMC rate from outside) run cycle by cycle until they can.
    if (!apu_plain_cycles) {
        while (apu.clock < cycle && !(sums_exact() && apu.noise.period && apu.dmc.rate)) {
            apu_cycle();
            apu.clock++;
        }
        if (apu.clock < cycle) run_events(cycle);
    }
    while (apu.clock < cycle) {
        apu_cycle();
        apu.clock++;
    }
    poll_hook();
}

void apu_write(uint16_t addr, uint8_t v) {
    apu_run_to(cpu.cycles);
    if (addr < 0x4000 || addr > 0x4017) return;
    switch (addr) {
    case 0x4000: case 0x4004: {
        apu_pulse& p = apu.pulse[(addr >> 2) & 1];
        p.duty = v >> 6;
        p.halt = (v >> 5) & 1;
        p.constant = (v >> 4) & 1;
        p.volume = v & 15;
        break;
    }
    case 0x4001: case 0x4005: {
        apu_pulse& p = apu.pulse[(addr >> 2) & 1];
        p.sweep_enabled = v >> 7;
        p.sweep_period = (v >> 4) & 7;
        p.sweep_negate = (v >> 3) & 1;
        p.sweep_shift = v & 7;
        p.sweep_reload = 1;
        break;
    }
    case 0x4002: case 0x4006: {
        apu_pulse& p = apu.pulse[(addr >> 2) & 1];
        p.period = (uint16_t)((p.period & 0x700) | v);
        break;
    }
    case 0x4003: case 0x4007: {
        apu_pulse& p = apu.pulse[(addr >> 2) & 1];
        p.period = (uint16_t)((p.period & 0xFF) | ((v & 7) << 8));
        if (p.enabled) p.length = length_table[v >> 3];
        p.step = 0;
        p.env_start = 1;
        break;
    }
    case 0x4008:
        apu.tri.control = v >> 7;
        apu.tri.linear_load = v & 0x7F;
        break;
    case 0x400A:
        apu.tri.period = (uint16_t)((apu.tri.period & 0x700) | v);
        break;
    case 0x400B:
        apu.tri.period = (uint16_t)((apu.tri.period & 0xFF) | ((v & 7) << 8));
        if (apu.tri.enabled) apu.tri.length = length_table[v >> 3];
        apu.tri.linear_reload = 1;
        break;
    case 0x400C:
        apu.noise.halt = (v >> 5) & 1;
        apu.noise.constant = (v >> 4) & 1;
        apu.noise.volume = v & 15;
        break;
    case 0x400E:
        apu.noise.mode = v >> 7;
        apu.noise.period = noise_period[v & 15];
        break;
    case 0x400F:
        if (apu.noise.enabled) apu.noise.length = length_table[v >> 3];
        apu.noise.env_start = 1;
        break;
    case 0x4010:
        apu.dmc.irq_enable = (v & APU_DMC_IRQ_ENABLE) ? 1 : 0;
        apu.dmc.loop = (v & APU_DMC_LOOP) ? 1 : 0;
        apu.dmc.rate_index = v & APU_DMC_RATE;
        apu.dmc.rate = dmc_rate[v & APU_DMC_RATE];
        if (!apu.dmc.irq_enable) {
            apu.dmc.irq_flag = 0;
            cpu_irq_release(IRQ_DMC);
        }
        break;
    case 0x4011:
        apu.dmc.level = v & 0x7F;
        break;
    case 0x4012:
        apu.dmc.start_addr = (uint16_t)(0xC000 + v * 64);
        break;
    case 0x4013:
        apu.dmc.start_len = (uint16_t)(v * 16 + 1);
        break;
    case 0x4015:
        apu.pulse[0].enabled = (v & APU_PULSE1) ? 1 : 0;
        apu.pulse[1].enabled = (v & APU_PULSE2) ? 1 : 0;
        apu.tri.enabled = (v & APU_TRIANGLE) ? 1 : 0;
        apu.noise.enabled = (v & APU_NOISE) ? 1 : 0;
        if (!apu.pulse[0].enabled) apu.pulse[0].length = 0;
        if (!apu.pulse[1].enabled) apu.pulse[1].length = 0;
        if (!apu.tri.enabled) apu.tri.length = 0;
        if (!apu.noise.enabled) apu.noise.length = 0;
        // The IRQ flag is cleared before a restart: a one-byte sample
        // finishes inside this write and must keep the IRQ it raises.
        apu.dmc.irq_flag = 0;
        cpu_irq_release(IRQ_DMC);
        apu.dmc.enabled = (v & APU_DMC) ? 1 : 0;
        if (!apu.dmc.enabled) {
            apu.dmc.remaining = 0;
        } else if (apu.dmc.remaining == 0) {
            apu.dmc.addr = apu.dmc.start_addr;
            apu.dmc.remaining = apu.dmc.start_len;
            dmc_fill_buffer();
        }
        break;
    case 0x4017:
        // The sequencer restarts on the next APU cycle boundary: 3 or 4 cycles.
        apu.frame_delay = (cpu.cycles & 1) ? 3 : 4;
        apu.irq_inhibit = (v & APU_FRAME_IRQ_INHIBIT) ? 1 : 0;
        apu.last_4017 = v;
        if (apu.irq_inhibit) {
            apu.frame_irq = 0;
            cpu_irq_release(IRQ_FRAME);
        }
        break;
    default:
        break;
    }
}

uint8_t apu_read_status() {
    apu_run_to(cpu.cycles);
    uint8_t v = 0;
    if (apu.pulse[0].length) v |= APU_PULSE1;
    if (apu.pulse[1].length) v |= APU_PULSE2;
    if (apu.tri.length) v |= APU_TRIANGLE;
    if (apu.noise.length) v |= APU_NOISE;
    if (apu.dmc.remaining) v |= APU_DMC;
    if (apu.frame_irq) v |= APU_STATUS_FRAME_IRQ;
    if (apu.dmc.irq_flag) v |= APU_STATUS_DMC_IRQ;
    apu.frame_irq = 0;
    cpu_irq_release(IRQ_FRAME);
    return v;
}

int apu_set_sample_rate(uint32_t rate) {
    // At 0 the filter coefficients would be NaN and never recover.
    if (rate == 0) {
        fprintf(stderr, "apu: sample rate 0 refused\n");
        return -1;
    }
    apu.sample_rate = rate;
    build_filters(rate);
    return 0;
}

uint32_t apu_samples_available() {
    return (apu.ring_write - apu.ring_read) & 0xFFFF;
}

uint32_t apu_read_samples(int16_t* buffer, uint32_t n) {
    uint32_t avail = apu_samples_available();
    if (n > avail) n = avail;
    uint32_t r = apu.ring_read & 0xFFFF;
    for (uint32_t i = 0; i < n; i++) {
        buffer[i] = apu_ring[r];
        r = (r + 1) & 0xFFFF;
    }
    apu.ring_read = r;
    return n;
}

void apu_flush_samples() {
    apu.ring_read = apu.ring_write;
}

uint64_t apu_next_event_cycle() {
    uint64_t a = apu.clock + 0x100000000ull;
    if (apu.frame_delay > 0) a = apu.clock + (uint64_t)apu.frame_delay - 1;
    if (!apu.irq_inhibit) {
        uint32_t fc = apu.frame_counter;
        // Past the sequence's end only a record from outside stands: no deferral.
        if (fc >= sequence_end(apu.five_step)) return apu.clock;
        if (const frame_step* s = step_after(apu.five_step, fc, STEP_IRQ)) {
            uint64_t e = apu.clock + (s->count - fc) - 1;
            if (e < a) a = e;
        }
    }
    const apu_dmc& d = apu.dmc;
    if (d.remaining) {
        // Sample bytes below $8000 come through the bus: no deferral.
        if (d.addr < 0x8000) return apu.clock;
        // Reading the PRG windows late reads the same bytes (a bank switch is a
        // bus write, which catches the APU up first); what the CPU can notice is
        // the IRQ at the fetch of the last byte. With the buffer full, the fetches
        // come at every eighth output clock from the one that empties the shifter.
        if (d.irq_enable && !d.loop) {
            uint64_t e = apu.clock + d.timer;
            if (!d.buffer_empty && d.bits >= 1 && d.bits <= 8)
                e += ((uint64_t)d.bits - 1 + 8 * ((uint64_t)d.remaining - 1)) * d.rate;
            if (e < a) a = e;
        }
    }
    return a;
}

const char* apu_state_check(const apu_state& s) {
    for (const apu_pulse& p : s.pulse) {
        if (p.enabled > 1 || p.halt > 1 || p.constant > 1 || p.env_start > 1 || p.sweep_enabled > 1 ||
            p.sweep_negate > 1 || p.sweep_reload > 1)
            return "pulse flag";
        if (p.duty > 3) return "pulse duty";
        if (p.volume > 15) return "pulse volume";
        if (p.env_divider > 15 || p.env_decay > 15) return "pulse envelope";
        if (p.sweep_period > 7 || p.sweep_divider > 7) return "pulse sweep period";
        if (p.sweep_shift > 7) return "pulse sweep shift";
        if (p.period > 0x7FF || p.timer > 0x7FF) return "pulse period";
        if (p.step > 7) return "pulse step";
    }
    const apu_triangle& t = s.tri;
    if (t.enabled > 1 || t.control > 1 || t.linear_reload > 1) return "triangle flag";
    if (t.linear_load > 127 || t.linear > 127) return "triangle linear counter";
    if (t.period > 0x7FF || t.timer > 0x7FF) return "triangle period";
    if (t.step > 31) return "triangle step";
    const apu_noise& n = s.noise;
    if (n.enabled > 1 || n.halt > 1 || n.constant > 1 || n.env_start > 1 || n.mode > 1) return "noise flag";
    if (n.volume > 15) return "noise volume";
    if (n.env_divider > 15 || n.env_decay > 15) return "noise envelope";
    if (n.period == 0 || n.period > 4068 || n.timer >= 4068) return "noise period";
    if (n.lfsr == 0 || n.lfsr > 0x7FFF) return "noise shift register";
    const apu_dmc& d = s.dmc;
    if (d.enabled > 1 || d.irq_enable > 1 || d.loop > 1 || d.buffer_empty > 1 || d.silence > 1 || d.irq_flag > 1)
        return "dmc flag";
    if (d.rate_index > 15 || d.rate != dmc_rate[d.rate_index] || d.timer >= 428) return "dmc rate";
    if (d.level > 127) return "dmc level";
    if (d.start_len > 4081 || d.remaining > 4081) return "dmc length";
    if (d.bits < 1 || d.bits > 8) return "dmc bit count";
    if (s.toggle > 1 || s.five_step > 1 || s.irq_inhibit > 1 || s.frame_irq > 1) return "frame counter flag";
    if (s.frame_counter > sequence_end(s.five_step)) return "frame counter";
    if (s.frame_delay < 0 || s.frame_delay > 4) return "frame counter delay";
    if (s.sample_rate == 0 || s.sample_rate > apu_cpu_hz) return "sample rate";
    if (s.rate_acc >= apu_cpu_hz) return "resampling accumulator";
    // A sample is made at least once a second of cycles at any valid rate.
    if (s.mix_count > apu_cpu_hz) return "mix count";
    if (!std::isfinite(s.mix_sum) || s.mix_sum < 0.0 || s.mix_sum > 2.0 * s.mix_count) return "mix sum";
    // The filters stay within a few units of full scale; a NaN would never leave them.
    const double f[5] = {s.hp90_in, s.hp90_out, s.hp440_in, s.hp440_out, s.lp_out};
    for (double v : f)
        if (!std::isfinite(v) || std::fabs(v) > 64.0) return "filter state";
    if (s.ring_write >= apu_ring_size || s.ring_read >= apu_ring_size) return "ring index";
    return nullptr;
}
