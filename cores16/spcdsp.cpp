// The sound DSP: eight BRR voices with gaussian interpolation, ADSR and GAIN
// envelopes, noise, pitch modulation and the echo with its 8-tap FIR, one stereo
// sample every 32 SPC700 clocks.
#include "cores16/spc700.h"

#include <cstring>

// The console's own interpolation table (the S-DSP's ROM), 512 entries.
const int16_t gaussValues[512] = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
       1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    2,
       2,    2,    3,    3,    3,    3,    3,    4,    4,    4,    4,    4,    5,    5,    5,    5,
       6,    6,    6,    6,    7,    7,    7,    8,    8,    8,    9,    9,    9,   10,   10,   10,
      11,   11,   11,   12,   12,   13,   13,   14,   14,   15,   15,   15,   16,   16,   17,   17,
      18,   19,   19,   20,   20,   21,   21,   22,   23,   23,   24,   24,   25,   26,   27,   27,
      28,   29,   29,   30,   31,   32,   32,   33,   34,   35,   36,   36,   37,   38,   39,   40,
      41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   52,   53,   54,   55,   56,
      58,   59,   60,   61,   62,   64,   65,   66,   67,   69,   70,   71,   73,   74,   76,   77,
      78,   80,   81,   83,   84,   86,   87,   89,   90,   92,   94,   95,   97,   99,  100,  102,
     104,  106,  107,  109,  111,  113,  115,  117,  118,  120,  122,  124,  126,  128,  130,  132,
     134,  137,  139,  141,  143,  145,  147,  150,  152,  154,  156,  159,  161,  163,  166,  168,
     171,  173,  175,  178,  180,  183,  186,  188,  191,  193,  196,  199,  201,  204,  207,  210,
     212,  215,  218,  221,  224,  227,  230,  233,  236,  239,  242,  245,  248,  251,  254,  257,
     260,  263,  267,  270,  273,  276,  280,  283,  286,  290,  293,  297,  300,  304,  307,  311,
     314,  318,  321,  325,  328,  332,  336,  339,  343,  347,  351,  354,  358,  362,  366,  370,
     374,  378,  381,  385,  389,  393,  397,  401,  405,  410,  414,  418,  422,  426,  430,  434,
     439,  443,  447,  451,  456,  460,  464,  469,  473,  477,  482,  486,  491,  495,  499,  504,
     508,  513,  517,  522,  527,  531,  536,  540,  545,  550,  554,  559,  563,  568,  573,  577,
     582,  587,  592,  596,  601,  606,  611,  615,  620,  625,  630,  635,  640,  644,  649,  654,
     659,  664,  669,  674,  678,  683,  688,  693,  698,  703,  708,  713,  718,  723,  728,  732,
     737,  742,  747,  752,  757,  762,  767,  772,  777,  782,  787,  792,  797,  802,  806,  811,
     816,  821,  826,  831,  836,  841,  846,  851,  855,  860,  865,  870,  875,  880,  884,  889,
     894,  899,  904,  908,  913,  918,  923,  927,  932,  937,  941,  946,  951,  955,  960,  965,
     969,  974,  978,  983,  988,  992,  997, 1001, 1005, 1010, 1014, 1019, 1023, 1027, 1032, 1036,
    1040, 1045, 1049, 1053, 1057, 1061, 1066, 1070, 1074, 1078, 1082, 1086, 1090, 1094, 1098, 1102,
    1106, 1109, 1113, 1117, 1121, 1125, 1128, 1132, 1136, 1139, 1143, 1146, 1150, 1153, 1157, 1160,
    1164, 1167, 1170, 1174, 1177, 1180, 1183, 1186, 1190, 1193, 1196, 1199, 1202, 1205, 1207, 1210,
    1213, 1216, 1219, 1221, 1224, 1227, 1229, 1232, 1234, 1237, 1239, 1241, 1244, 1246, 1248, 1251,
    1253, 1255, 1257, 1259, 1261, 1263, 1265, 1267, 1269, 1270, 1272, 1274, 1275, 1277, 1279, 1280,
    1282, 1283, 1284, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1297, 1298,
    1299, 1300, 1300, 1301, 1302, 1302, 1303, 1303, 1303, 1304, 1304, 1304, 1304, 1304, 1305, 1305,
};

namespace {

// Period and phase against the rate counter for rate index 0-31; index 0 never fires.
constexpr uint16_t rateValues[32] = {
    0, 2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64, 48, 40, 32, 24, 20, 16, 12, 10, 8, 6, 5, 4, 3, 2, 1,
};
// The offsets shift rates with related periods against each other, so that they do not all fire on
// the same counter value.
const uint16_t rateOffsets[32] = {
    0, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536,
    0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0,
};

// The first three values index spc_voice::rates. ENV_RELEASE equals 3, the slot of the GAIN rate,
// so release must be dealt with before that lookup.
enum { ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE };

// Divisibility by multiplication (Lemire): n is a multiple of d when n * c <= c - 1
// with c = 1 + (2^64 - 1) / d, exact for 32-bit n; d = 1 gives c = 0, always true.
struct rate_magic {
    uint64_t c[32];
    constexpr rate_magic() : c() {
        // The loop starts at 1 because index 0 has period 0, which cannot be divided by.
        for (int r = 1; r < 32; r++) c[r] = 1 + UINT64_MAX / rateValues[r];
    }
};
constexpr rate_magic magic;

// Tells whether the shared counter is on a step for this rate. Rate 2 has period 1536 and offset
// 1040, so it fires at counter 496, where the sum is 1536.
inline bool rate_fires(const spc_dsp *d, int rate) {
    if (rate == 0) return false;
    uint32_t n = uint32_t(d->counter) + rateOffsets[rate];
    return uint64_t(n) * magic.c[rate] <= magic.c[rate] - 1;
}

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The second byte wraps to address 0 when the first is at $FFFF.
inline uint16_t word_at(const uint8_t *ram, uint16_t a) {
    return uint16_t(ram[a] | (ram[uint16_t(a + 1)] << 8));
}

// Weighs four neighbouring samples with a bell curve. The table holds only its rising half, so the
// two older taps read it backwards with 255 - i and 511 - i, and the two newer ones forwards with
// 256 + i and i.
int interpolate(const spc_voice *v) {
    const int16_t *g = gaussValues;
    static const uint8_t mod12[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
    int i = (v->pos >> 4) & 255;
    // b can reach 15 and the last tap uses b + 3 = 18, which is why mod12 has entries beyond 12.
    int b = v->buf_pos + (v->pos >> 12);  // at most 8 + 7
    const int16_t *sm = v->samples;
    int t = (sm[mod12[b]] * g[255 - i]) >> 11;
    t += (sm[mod12[b + 1]] * g[511 - i]) >> 11;
    t += (sm[mod12[b + 2]] * g[256 + i]) >> 11;
    t = int16_t(t);  // the first three taps wrap at 16 bits
    t += (sm[mod12[b + 3]] * g[i]) >> 11;
    return clamp16(t) & ~1;
}

// Works out the next level on each sample but stores it in env only when the rate fires. Mode
// changes and hidden_env are not held back by the rate.
void envelope(spc_dsp *d, spc_voice *v) {
    int e = v->env;
    if (v->env_mode == ENV_RELEASE) {
        // Release falls by 8 on every sample whatever the rates say, so a full 2047 takes 256
        // samples to reach 0.
        e -= 8;
        v->hidden_env = uint16_t(e);
        v->env = uint16_t(e < 0 ? 0 : e);
        return;
    }
    int rate, n;
    if (!v->use_gain) {
        rate = v->rates[v->env_mode];
        // Attack rate 31 climbs in steps of 1024 and so reaches the top in two steps; the other
        // rates step by 32.
        if (v->env_mode == ENV_ATTACK) n = e + (rate == 31 ? 1024 : 32);
        else n = e - 1 - ((e - 1) >> 8);
    } else if (v->direct_gain) {
        n = v->gain_value;
        rate = 31;
    } else {
        rate = v->rates[3];
        switch (v->gain_mode) {
        case 0: n = e - 32; break;
        // An exponential fall that loses about 1/256 per step: 1024 goes to 1023 - 3 = 1020. At 0
        // the right shift of -1 gives -1, so the level stays at 0.
        case 1: n = e - 1 - ((e - 1) >> 8); break;
        case 2: n = e + 32; break;
        // The slope bends at $600, judged by the level computed last time and not by env, which
        // may lag behind it.
        default: n = v->hidden_env < 0x600 ? e + 32 : e + 8; break;
        }
    }
    int level = v->use_gain ? v->gain_high : v->sustain_level;
    // The top three bits of the level are compared: with level 7, decay from $7FF gives $7F7 and
    // changes to sustain on its first step.
    if (v->env_mode == ENV_DECAY && (n >> 8) == level) v->env_mode = ENV_SUSTAIN;
    // Stored before the clamp below, so a value under 0 is kept as a large unsigned number.
    v->hidden_env = uint16_t(n);
    if (n < 0 || n > 0x7FF) {
        n = n < 0 ? 0 : 0x7FF;
        // Attack ends when the computed level passes $7FF, for instance $7E0 + 32 = $800.
        if (v->env_mode == ENV_ATTACK) v->env_mode = ENV_DECAY;
    }
    if (rate_fires(d, rate)) v->env = uint16_t(n);
}

// Decodes one group of four samples from two bytes into the 12-entry ring, then moves on to the
// next group or block. next is used only at the end of a block that has the end bit set.
void decode_brr(spc_dsp *d, spc_voice *v, int index, uint16_t next) {
    const uint8_t *ram = d->ram;
    int filter = (v->brr_header >> 2) & 3;
    int shift = v->brr_header >> 4;
    // The filters need the two samples before this group, the last ones in the ring. They are
    // stored doubled, so they are halved first.
    int p1 = v->samples[(v->buf_pos + 11) % 12] >> 1;
    int p2 = v->samples[(v->buf_pos + 10) % 12] >> 1;
    for (int j = 0; j < 4; j++) {
        uint8_t byte = ram[uint16_t(v->brr_addr + v->brr_offset + (j >> 1))];
        int nib = (j & 1) ? (byte & 15) : (byte >> 4);
        // Sign-extends four bits: 15 becomes 7 - 8 = -1.
        nib = (nib ^ 8) - 8;
        int s = shift <= 12 ? (nib << shift) >> 1 : (nib < 0 ? -4096 : 0);
        // Filter 1 adds 15/16 of the previous sample; 2 adds 61/32 of it less 15/16 of the one
        // before; 3 adds 115/64 less 13/16. The shifts round each part on its own, so merging them
        // would change the output.
        switch (filter) {
        case 1: s += p1 + ((-p1) >> 4); break;
        case 2: s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4); break;
        case 3: s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4); break;
        default: break;
        }
        s = clamp16(s);
        int16_t stored = int16_t(s * 2);  // 16384 and above wrap negative
        v->samples[v->buf_pos + j] = stored;
        p2 = p1;
        // The history takes the wrapped value that was stored, not the clamped one, so a wrap also
        // feeds into the following samples.
        p1 = stored >> 1;
    }
    v->buf_pos = uint8_t(v->buf_pos >= 8 ? 0 : v->buf_pos + 4);
    if (v->brr_offset < 7) {
        v->brr_offset += 2;
    } else {
        // A block is a header and eight data bytes. The end bit sets the voice's flag in $7C
        // whether or not the block loops.
        if (v->brr_header & 1) {
            d->regs[0x7C] |= uint8_t(1 << index);
            v->brr_addr = next;
        } else {
            v->brr_addr = uint16_t(v->brr_addr + 9);
        }
        v->brr_offset = 1;
    }
}

}  // namespace

// Keeps the RAM pointer and clears the rest. Output starts muted, with voices held in reset and
// echo writes off, until the program writes $6C.
void dsp_reset(spc_dsp *d) {
    uint8_t *ram = d->ram;
    memset(d, 0, sizeof *d);
    d->ram = ram;
    d->regs[0x7C] = 0xFF;
    d->even = 1;
    d->mute = 1;
    d->reset = 1;
    d->echo_write = 0;
    // The shift register must not start at 0: its feedback is an XOR of its own bits, so it would
    // stay at 0 for good.
    d->noise = 0x4000;
}

// Keeps the raw byte for reads through $F3 and unpacks it into the fields dsp_sample uses. The low
// digit selects the per-voice registers and FIR coefficients, which return early; the global
// registers need the full address.
void dsp_write(spc_dsp *d, uint8_t addr, uint8_t value) {
    addr &= 0x7F;
    d->regs[addr] = value;
    spc_voice *v = &d->voices[addr >> 4];
    switch (addr & 15) {
    case 0x0: v->vol_l = int8_t(value); return;
    case 0x1: v->vol_r = int8_t(value); return;
    case 0x2: v->pitch = uint16_t((v->pitch & 0x3F00) | value); return;
    case 0x3: v->pitch = uint16_t(((value << 8) & 0x3F00) | (v->pitch & 0xFF)); return;
    case 0x4: v->srcn = value; return;
    case 0x5:
        // Widens the short fields to indexes of the common rate table: attack 0-15 becomes 1-31,
        // odd only, and decay 0-7 becomes 16-30, even only.
        v->rates[0] = uint8_t((value & 15) * 2 + 1);
        v->rates[1] = uint8_t(((value >> 4) & 7) * 2 + 16);
        v->use_gain = !(value & 0x80);
        return;
    case 0x6:
        v->rates[2] = value & 31;
        v->sustain_level = value >> 5;
        return;
    case 0x7:
        v->direct_gain = !(value & 0x80);
        v->gain_mode = (value >> 5) & 3;
        v->rates[3] = value & 31;
        // Direct gain has 7 bits for an 11-bit level, so $7F gives 2032, a little below the
        // maximum.
        v->gain_value = uint16_t((value & 0x7F) * 16);
        v->gain_high = value >> 5;
        return;
    case 0xF: d->fir_coeff[addr >> 4] = int8_t(value); return;
    default: break;
    }
    switch (addr) {
    case 0x0C: d->mvol_l = int8_t(value); break;
    case 0x1C: d->mvol_r = int8_t(value); break;
    case 0x2C: d->evol_l = int8_t(value); break;
    case 0x3C: d->evol_r = int8_t(value); break;
    case 0x0D: d->efb = int8_t(value); break;
    // The whole byte replaces the eight requests, so a later write before the DSP takes them can
    // withdraw one. dsp_sample clears kon once it is taken, while koff holds until it is
    // rewritten.
    case 0x4C: for (int i = 0; i < 8; i++) d->voices[i].kon = (value >> i) & 1; break;
    case 0x5C: for (int i = 0; i < 8; i++) d->voices[i].koff = (value >> i) & 1; break;
    case 0x6C:
        d->reset = value >> 7;
        d->mute = (value >> 6) & 1;
        d->echo_write = !(value & 0x20);
        d->noise_rate = value & 31;
        break;
    // Any write clears the end flags, whatever the value, and undoes the plain store made at the
    // top.
    case 0x7C: d->regs[0x7C] = 0; break;
    case 0x2D: for (int i = 0; i < 8; i++) d->voices[i].pmon = (value >> i) & 1; break;
    case 0x3D: for (int i = 0; i < 8; i++) d->voices[i].noise = (value >> i) & 1; break;
    case 0x4D: for (int i = 0; i < 8; i++) d->voices[i].eon = (value >> i) & 1; break;
    case 0x5D: d->dir = uint16_t(value << 8); break;
    case 0x6D: d->esa = uint16_t(value << 8); break;
    case 0x7D: d->edl = uint16_t((value & 15) * 512); break;
    default: break;
    }
}

// Produces one stereo sample: voices in order 0-7, since each may bend the pitch of the next, then
// the echo, then noise and counters. Register changes made in between samples take effect on the
// next call.
void dsp_sample(spc_state *st) {
    spc_dsp *d = &st->dsp;
    const uint8_t *ram = d->ram;
    d->sum_l = d->sum_r = d->echo_sum_l = d->echo_sum_r = 0;
    int step = d->voices[0].pitch;  // voice 0 is never pitch-modulated
    for (int n = 0; n < 8; n++) {
        spc_voice *v = &d->voices[n];
        v->brr_header = ram[v->brr_addr];
        // Directory entries are four bytes, start address then loop address: directory $0200 and
        // source 3 give $020C.
        uint16_t entry = uint16_t(d->dir + v->srcn * 4);
        uint16_t next;
        if (v->kon_delay == 0) {
            next = word_at(ram, uint16_t(entry + 2));
        } else {
            // Key-on: five silent samples while three BRR groups are decoded.
            next = word_at(ram, entry);
            v->env = 0;
            step = 0;
            if (v->kon_delay == 5) {
                v->buf_pos = 0;
                v->brr_addr = next;
                v->brr_offset = 1;
                // The header just read belongs to the old block; clearing it keeps its end bits
                // from putting the new note into release.
                v->brr_header = 0;
                d->regs[0x7C] &= uint8_t(~(1 << n));
                v->kon_delay = 4;
                v->pos = 0;
            } else {
                // A position of $4000 or more makes decode_brr run below. Delays 4, 3 and 2 do so,
                // which fills all 12 ring entries, and delay 1 returns to the start.
                v->pos = v->kon_delay >= 2 ? 0x4000 : 0;
                v->kon_delay--;
            }
        }
        uint16_t pos = v->pos;
        int s = v->noise ? int(int16_t(d->noise * 2)) : interpolate(v);
        // Uses the envelope from the previous sample, because envelope runs further down.
        int out = ((v->env * s) >> 11) & ~1;
        if (d->reset || (v->brr_header & 3) == 1) {  // end without loop silences at once
            v->env_mode = ENV_RELEASE;
            v->env = 0;
        }
        bool skip_env = false;
        if (d->even) {
            if (v->koff) v->env_mode = ENV_RELEASE;
            // Taken after the key-off and release tests, so a key-on in the same sample wins.
            if (v->kon) {
                v->kon_delay = 5;
                v->env_mode = ENV_ATTACK;
                v->kon = 0;
                skip_env = true;
            }
        }
        if (!skip_env && v->kon_delay == 0) envelope(d, v);
        // Tests the position from before the advance: four samples have been used up, so the next
        // four are decoded and the mask below takes the 4 off again.
        if (pos >= 0x4000) decode_brr(d, v, n, next);
        int p = (v->pos & 0x3FFF) + step;
        // Pitch $1000 advances one source sample per output sample. The cap limits the whole part
        // to 7, which interpolate relies on for its index range.
        v->pos = uint16_t(p > 0x7FFF ? 0x7FFF : p);
        d->regs[n * 16 + 8] = uint8_t(v->env >> 4);
        d->regs[n * 16 + 9] = uint8_t(out >> 8);
        v->output = int16_t(out);
        // The clamp follows each voice and not the final sum, so the order of the voices matters
        // once the mix overflows.
        int l = (v->vol_l * out) >> 7;
        int r = (v->vol_r * out) >> 7;
        d->sum_l = int16_t(clamp16(d->sum_l + l));
        d->sum_r = int16_t(clamp16(d->sum_r + r));
        if (v->eon) {
            d->echo_sum_l = int16_t(clamp16(d->echo_sum_l + l));
            d->echo_sum_r = int16_t(clamp16(d->echo_sum_r + r));
        }
        if (n < 7) {
            const spc_voice *w = &d->voices[n + 1];
            step = w->pitch;
            // Scales the pitch by about 1 + out / 32768, from 0 to just under twice. The output is
            // taken before the volume, so a modulating voice can itself be silent.
            if (w->pmon) step += ((out >> 5) * step) >> 10;
        }
    }

    // Echo: read the frame, run the FIR over the last eight, then write the same frame.
    uint16_t a = uint16_t(d->esa + d->echo_offset);
    d->fir_index = (d->fir_index + 1) & 7;
    // Halving here and shifting by 6 below make up the 7 bits of the coefficient: 16384 with
    // coefficient 127 gives 8192 * 127 >> 6 = 16256.
    d->fir_l[d->fir_index] = int16_t(int16_t(word_at(ram, a)) >> 1);
    d->fir_r[d->fir_index] = int16_t(int16_t(word_at(ram, uint16_t(a + 2))) >> 1);
    int fl = 0, fr = 0;
    for (int k = 0; k < 8; k++) {
        int h = (d->fir_index + 1 + k) & 7;  // coefficient 0 weighs the oldest sample
        fl += (d->fir_coeff[k] * d->fir_l[h]) >> 6;
        fr += (d->fir_coeff[k] * d->fir_r[h]) >> 6;
        // The first seven taps wrap at 16 bits and only the sum with the newest is clamped, so the
        // two must stay separate.
        if (k == 6) {
            fl = int16_t(fl);
            fr = int16_t(fr);
        }
    }
    fl = clamp16(fl) & ~1;
    fr = clamp16(fr) & ~1;
    int L = clamp16(((d->mvol_l * d->sum_l) >> 7) + ((d->evol_l * fl) >> 7));
    int R = clamp16(((d->mvol_r * d->sum_r) >> 7) + ((d->evol_r * fr) >> 7));
    if (d->echo_write) {
        // Feedback goes into the buffer and not straight into the output; it is heard again when
        // the offset returns to this frame.
        int el = clamp16(d->echo_sum_l + int16_t((fl * d->efb) >> 7)) & ~1;
        int er = clamp16(d->echo_sum_r + int16_t((fr * d->efb) >> 7)) & ~1;
        uint8_t *w = d->ram;
        w[a] = uint8_t(el);
        w[uint16_t(a + 1)] = uint8_t(el >> 8);
        w[uint16_t(a + 2)] = uint8_t(er);
        w[uint16_t(a + 3)] = uint8_t(er >> 8);
    }
    // A new delay takes effect only at the start of the buffer: EDL 2 gives 4096 bytes, or 1024
    // frames, 32 ms. With EDL 0 the length is 0, the offset returns to 0 each time and one frame
    // is reused.
    if (d->echo_offset == 0) d->echo_length = uint16_t(d->edl * 4);
    d->echo_offset = uint16_t(d->echo_offset + 4);
    if (d->echo_offset >= d->echo_length) d->echo_offset = 0;

    d->counter = d->counter == 0 ? 30720 : uint16_t(d->counter - 1);
    if (d->noise_rate && rate_fires(d, d->noise_rate))
        d->noise = uint16_t((((d->noise ^ (d->noise >> 1)) & 1) << 14) | ((d->noise >> 1) & 0x3FFF));
    d->even ^= 1;
    // Muting comes last, so voices, echo and envelopes go on running silently.
    if (d->mute) L = R = 0;

    // Only a pair that fits is stored, and only then does the index move: the caller
    // reads out_index / 2 pairs and must never find one past its buffer.
    if (st->out && st->out_index + 1 < st->out_capacity) {
        st->out[st->out_index] = int16_t(L);
        st->out[st->out_index + 1] = int16_t(R);
        st->out_index += 2;
    }
}
