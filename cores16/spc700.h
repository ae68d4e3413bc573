// The SPC700 sound CPU with its 64 KiB audio RAM, I/O page, three timers and the
// sound DSP. Time is counted in 1.024 MHz clocks; the DSP makes one stereo sample
// every 32 clocks (32 kHz).
#pragma once
#include <cstdint>

struct spc_state;

struct spc_timer {
    uint8_t divider;   // clocks left to the next tick
    uint8_t ticks;     // ticks since the last target match
    uint8_t target;    // $FA-$FC; 0 acts as 256
    uint8_t counter;   // 4-bit count read at $FD-$FF
    uint8_t enabled;
};

struct spc_cpu {
    spc_state *owner;
    uint8_t A, X, Y, SP;
    uint16_t PC;
    uint8_t C, Z, V, N, I, H, P, B;  // flags as separate 0/1 bytes; P selects the direct page
    uint8_t stopped;                 // after SLEEP or STOP
    uint8_t reset_pending;
};

struct spc_voice {
    uint16_t pitch;        // 14 bits
    uint16_t pos;          // bits 12-14 whole samples, 4-11 gaussian fraction
    uint8_t pmon;
    int16_t samples[12];   // ring of decoded samples, each stored doubled
    uint8_t buf_pos;       // 0, 4 or 8
    uint8_t srcn;
    uint16_t brr_addr;
    uint8_t brr_offset;    // 1, 3, 5, 7
    uint8_t brr_header;
    uint8_t noise;
    uint8_t kon_delay;     // 5 down to 0
    uint8_t rates[4];      // attack, decay, sustain, gain
    uint8_t env_mode;      // 0 attack, 1 decay, 2 sustain, 3 release
    uint8_t sustain_level;
    uint8_t gain_high;
    uint8_t use_gain;
    uint8_t gain_mode;
    uint8_t direct_gain;
    uint16_t gain_value;
    uint16_t hidden_env;
    uint16_t env;          // 0-2047
    uint8_t kon, koff;
    int16_t output;
    int8_t vol_l, vol_r;
    uint8_t eon;
};

struct spc_dsp {
    uint8_t *ram;          // the owner's aram, set again by spc_reset and every spc_run
    uint8_t regs[128];
    spc_voice voices[8];
    uint16_t counter;      // rate counter, 30720 down to 0
    uint16_t dir;          // DIR x 256
    uint8_t even;          // 1 on the samples that take KON and KOFF
    uint8_t mute;
    uint8_t reset;
    int8_t mvol_l, mvol_r;
    int16_t sum_l, sum_r;
    int16_t echo_sum_l, echo_sum_r;
    uint16_t noise;        // 15-bit shift register
    uint8_t noise_rate;
    uint8_t echo_write;
    int8_t evol_l, evol_r, efb;
    uint16_t esa;          // ESA x 256
    uint16_t edl;          // (EDL & 15) x 512
    uint16_t echo_length;  // bytes, latched at the start of the buffer
    uint16_t echo_offset;
    uint8_t fir_index;
    int8_t fir_coeff[8];
    int16_t fir_l[8], fir_r[8];
};

struct spc_state {
    uint8_t aram[65536];
    uint8_t in_ports[4];   // what the program reads at $F4-$F7
    uint8_t aux[2];        // $F8, $F9
    uint8_t out_ports[4];  // what the program last wrote at $F4-$F7
    uint8_t dsp_addr;      // $F2
    uint32_t clock;        // clocks since spc_reset
    spc_timer timers[3];
    spc_cpu smp;
    spc_dsp dsp;
    int32_t overshoot;     // clocks the last spc_run ran beyond its budget
    int16_t *out;          // caller's stereo buffer; null stores nothing
    int32_t out_capacity;  // in int16 units
    int32_t out_index;     // next free int16 position
};

void spc_reset(spc_state *s);
// Starts the program at pc without a boot ROM.
void spc_start(spc_state *s, uint16_t pc);
void spc_load(uint8_t *aram, uint16_t addr, const uint8_t *data, int len);
// Runs whole instructions for about `clocks` clocks; the excess is taken off the next call.
void spc_run(spc_state *s, int clocks);

// One clock: a DSP sample on every 32nd, then the timers.
void smp_cycle(spc_state *s);
// A DSP register write through $F3 (addr below $80).
void dsp_write(spc_dsp *d, uint8_t addr, uint8_t value);
void dsp_reset(spc_dsp *d);

// Debug and test seam: sees every CPU bus access (kind 0 read, 1 write, 2 idle)
// with the clock it happened on. Null (the default) costs one test per access.
typedef void (*spc_bus_fn)(const spc_state *s, uint16_t addr, uint8_t value, int kind);
void spc_set_bus_hook(spc_bus_fn fn);

// The S-DSP's gaussian interpolation table, in its natural order (0 rising to 1305).
extern const int16_t gaussValues[512];
