// Colour tables for the PPU's picture: composite, RGB PPU and VS. composite.
#include "core/palette.h"
#include <cmath>

// Signal levels by luminance row, low then high; black 0.518, white 1.962.
static const double levels[2][4] = {
    {0.350, 0.518, 0.962, 1.550},
    {1.094, 1.506, 1.962, 1.962},
};

// 9-bit colours, three octal digits R G B.
static const uint16_t rgb_2c03[64] = {
    0333, 0014, 0006, 0326, 0403, 0503, 0510, 0420, 0320, 0120, 0031, 0040, 0022, 0000, 0000, 0000,
    0555, 0036, 0027, 0407, 0507, 0704, 0700, 0630, 0430, 0140, 0040, 0053, 0044, 0000, 0000, 0000,
    0777, 0357, 0447, 0637, 0707, 0737, 0740, 0750, 0660, 0360, 0070, 0276, 0077, 0000, 0000, 0000,
    0777, 0567, 0657, 0757, 0747, 0755, 0764, 0772, 0773, 0572, 0473, 0276, 0467, 0000, 0000, 0000,
};

// Indexed by the entry numbers in lut_2c04, not by the PPU's colour index. Unlike in rgb_2c03,
// columns 13-15 hold greys and other real colours, which nes_palette_build_vs_composite has to
// allow for.
static const uint16_t rgb_2c04[64] = {
    0333, 0014, 0006, 0326, 0403, 0503, 0510, 0420, 0320, 0120, 0031, 0040, 0022, 0111, 0003, 0020,
    0555, 0036, 0027, 0407, 0507, 0704, 0700, 0630, 0430, 0140, 0040, 0053, 0044, 0222, 0200, 0310,
    0777, 0357, 0447, 0637, 0707, 0737, 0740, 0750, 0660, 0360, 0070, 0276, 0077, 0444, 0000, 0000,
    0777, 0567, 0657, 0757, 0747, 0755, 0764, 0770, 0773, 0572, 0473, 0276, 0467, 0666, 0653, 0760,
};

// The master-palette entry each 2C04 variant (VS. PPU types 2-5) shows for an index.
static const uint8_t lut_2c04[4][64] = {
    {0x35, 0x23, 0x16, 0x22, 0x1C, 0x09, 0x1D, 0x15, 0x20, 0x00, 0x27, 0x05, 0x04, 0x28, 0x08, 0x20,
     0x21, 0x3E, 0x1F, 0x29, 0x3C, 0x32, 0x36, 0x12, 0x3F, 0x2B, 0x2E, 0x1E, 0x3D, 0x2D, 0x24, 0x01,
     0x0E, 0x31, 0x33, 0x2A, 0x2C, 0x0C, 0x1B, 0x14, 0x2E, 0x07, 0x34, 0x06, 0x13, 0x02, 0x26, 0x2E,
     0x2E, 0x19, 0x10, 0x0A, 0x39, 0x03, 0x37, 0x17, 0x0F, 0x11, 0x0B, 0x0D, 0x38, 0x25, 0x18, 0x3A},
    {0x2E, 0x27, 0x18, 0x39, 0x3A, 0x25, 0x1C, 0x31, 0x16, 0x13, 0x38, 0x34, 0x20, 0x23, 0x3C, 0x0B,
     0x0F, 0x21, 0x06, 0x3D, 0x1B, 0x29, 0x1E, 0x22, 0x1D, 0x24, 0x0E, 0x2B, 0x32, 0x08, 0x2E, 0x03,
     0x04, 0x36, 0x26, 0x33, 0x11, 0x1F, 0x10, 0x02, 0x14, 0x3F, 0x00, 0x09, 0x12, 0x2E, 0x28, 0x20,
     0x3E, 0x0D, 0x2A, 0x17, 0x0C, 0x01, 0x15, 0x19, 0x2E, 0x2C, 0x07, 0x37, 0x35, 0x05, 0x0A, 0x2D},
    {0x14, 0x25, 0x3A, 0x10, 0x0B, 0x20, 0x31, 0x09, 0x01, 0x2E, 0x36, 0x08, 0x15, 0x3D, 0x3E, 0x3C,
     0x22, 0x1C, 0x05, 0x12, 0x19, 0x18, 0x17, 0x1B, 0x00, 0x03, 0x2E, 0x02, 0x16, 0x06, 0x34, 0x35,
     0x23, 0x0F, 0x0E, 0x37, 0x0D, 0x27, 0x26, 0x20, 0x29, 0x04, 0x21, 0x24, 0x11, 0x2D, 0x2E, 0x1F,
     0x2C, 0x1E, 0x39, 0x33, 0x07, 0x2A, 0x28, 0x1D, 0x0A, 0x2E, 0x32, 0x38, 0x13, 0x2B, 0x3F, 0x0C},
    {0x18, 0x03, 0x1C, 0x28, 0x2E, 0x35, 0x01, 0x17, 0x10, 0x1F, 0x2A, 0x0E, 0x36, 0x37, 0x0B, 0x39,
     0x25, 0x1E, 0x12, 0x34, 0x2E, 0x1D, 0x06, 0x26, 0x3E, 0x1B, 0x22, 0x19, 0x04, 0x2E, 0x3A, 0x21,
     0x05, 0x0A, 0x07, 0x02, 0x13, 0x14, 0x00, 0x15, 0x0C, 0x3D, 0x11, 0x0F, 0x0D, 0x38, 0x2D, 0x24,
     0x33, 0x20, 0x08, 0x16, 0x3F, 0x2B, 0x20, 0x3C, 0x2E, 0x27, 0x23, 0x31, 0x29, 0x32, 0x2C, 0x09},
};

// A linear level, 0 black to 1 white, to a byte through a 1.1 power curve: 0.5 gives 119, 1 gives
// 255. The first test also keeps negative levels from std::pow, which returns NaN for them with a
// fractional exponent.
static int channel(double v) {
    if (v <= 0) return 0;
    int k = (int)(std::pow(v, 1.1) * 255.95);
    return k > 255 ? 255 : k;
}

// Colour index c (bits 0-5) under emphasis bits e (bits 6-8) on composite video.
static uint32_t ntsc_color(int pixel) {
    const double pi = 3.14159265358979323846;
    int h = pixel & 0x0F, l = (pixel >> 4) & 3, e = pixel >> 6;
    double lo = levels[0][l], hi = levels[1][l];
    // Columns 14 and 15 sit flat at the black level. Columns 0 and 13 are flat too, at the high
    // and the low level, so without emphasis i and q cancel over the cycle and a grey is left.
    if (h >= 14) lo = hi = 0.518;
    else if (h == 0) lo = hi;
    else if (h == 13) hi = lo;
    double y = 0, i = 0, q = 0;
    // Twelve steps of 30 degrees make one colour subcarrier cycle. The square wave is high for six
    // of them, and h shifts it, which sets the hue.
    for (int p = 0; p < 12; p++) {
        double s = ((h + p + 8) % 12 < 6) ? hi : lo;
        // Each emphasis bit dims its own half of the cycle. Where halves overlap the factor still
        // applies once; with all three bits set every step is dimmed.
        if (((e & 1) && (p + 8) % 12 < 6) || ((e & 2) && p < 6) || ((e & 4) && (p + 4) % 12 < 6))
            s *= 0.746;
        // 1.444 is white less black (1.962 - 0.518) and 12 averages the steps, so y runs from 0 at
        // black to 1 at white: index $20 comes out as 0xFFFFFF.
        double g = (s - 0.518) / 1.444 / 12;
        y += g;
        i += g * std::cos(pi * p / 6);
        q += g * std::sin(pi * p / 6);
    }
    int r = channel(y + 0.946882 * i + 0.623557 * q);
    int gr = channel(y - 0.274788 * i - 0.635691 * q);
    int b = channel(y - 1.108545 * i + 1.709007 * q);
    return (uint32_t)(r << 16 | gr << 8 | b);
}

static uint32_t expand9(uint16_t v) {
    // Each 3-bit level is scaled so that 7 becomes 255, rounding down: 0333 gives 0x6D6D6D.
    uint32_t r = ((v >> 6) & 7) * 255 / 7, g = ((v >> 3) & 7) * 255 / 7, b = (v & 7) * 255 / 7;
    return r << 16 | g << 8 | b;
}

// Also guards the vs_ppu - 2 row index into lut_2c04.
static bool is_2c04(int vs_ppu) { return vs_ppu >= 2 && vs_ppu <= 5; }

static uint16_t rgb_of(int vs_ppu, int c) {
    // Type 2, index 0: the lookup gives 0x35, and entry 0x35 of rgb_2c04 is 0755.
    return is_2c04(vs_ppu) ? rgb_2c04[lut_2c04[vs_ppu - 2][c]] : rgb_2c03[c];
}

void nes_palette_build(uint32_t* table) {
    for (int k = 0; k < palette_entries; k++) table[k] = ntsc_color(k);
}

void nes_palette_build_rgb(uint32_t* table, int vs_ppu) {
    for (int c = 0; c < 64; c++) {
        uint32_t rgb = expand9(rgb_of(vs_ppu, c));
        // Emphasis here forces a channel to full instead of dimming the signal, so e = 7 turns
        // every index white.
        for (int e = 0; e < 8; e++) {
            uint32_t v = rgb;
            if (e & 1) v |= 0xFF0000;
            if (e & 2) v |= 0x00FF00;
            if (e & 4) v |= 0x0000FF;
            table[e * 64 + c] = v;
        }
    }
}

// The composite colour (no emphasis, column $D left out) nearest to an RGB-PPU colour.
static int nearest_composite(const uint32_t* composite, uint16_t rgb9) {
    uint32_t want = expand9(rgb9);
    int best = 0;
    long best_d = -1;
    for (int j = 0; j < 64; j++) {
        if ((j & 0x0F) == 13) continue;
        long d = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            // Signed before subtracting, since the difference may be negative.
            long a = (long)((want >> sh) & 0xFF) - (long)((composite[j] >> sh) & 0xFF);
            d += a * a;
        }
        // The strict comparison keeps the lowest index on a tie, as among the identical blacks of
        // columns 14 and 15.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = j;
        }
    }
    return best;
}

void nes_palette_build_vs_composite(uint32_t* table, int vs_ppu) {
    uint32_t composite[64];
    for (int j = 0; j < 64; j++) composite[j] = ntsc_color(j);
    for (int c = 0; c < 64; c++) {
        int b;
        if (is_2c04(vs_ppu)) {
            int m = lut_2c04[vs_ppu - 2][c];
            // Columns 0-12 of the master palette serve directly as composite indices. The later
            // columns have no composite counterpart in place, so they are matched by RGB: type 2,
            // index 6 maps to 0x1D, whose 0222 is searched for.
            b = (m & 0x0F) < 13 ? m : nearest_composite(composite, rgb_2c04[m]);
        } else {
            // Columns 13-15 are all 0000 in rgb_2c03, so the search settles on a composite black.
            b = (c & 0x0F) <= 12 ? c : nearest_composite(composite, rgb_2c03[c]);
        }
        // The match is made once without emphasis; the signal model then applies each emphasis to
        // the chosen index.
        for (int e = 0; e < 8; e++) table[e * 64 + c] = ntsc_color(b + 64 * e);
    }
}
