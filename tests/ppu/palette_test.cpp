// Colour tables against the listed values.
#include <gtest/gtest.h>
#include "core/palette.h"

namespace {

bool grey(uint32_t c) { return (c >> 16 & 0xFF) == (c >> 8 & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF); }

TEST(Palette, CompositeBlacksWhitesAndGreys) {
    uint32_t t[palette_entries];
    nes_palette_build(t);
    for (int c : {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2E, 0x3F}) EXPECT_EQ(t[c], 0x000000u) << c;
    EXPECT_EQ(t[0x20], 0xFFFFFFu);
    EXPECT_EQ(t[0x30], 0xFFFFFFu);
    for (int c : {0x00, 0x10, 0x2D, 0x3D}) EXPECT_TRUE(grey(t[c])) << c;
    EXPECT_LT(t[0x2D] & 0xFF, t[0x00] & 0xFF);
    EXPECT_GT(t[0x3D] & 0xFF, t[0x10] & 0xFF);
    // Hues are colours, not greys; the top byte stays 0.
    EXPECT_FALSE(grey(t[0x16]));
    for (int k = 0; k < palette_entries; k++) EXPECT_EQ(t[k] >> 24, 0u);
    // Emphasis darkens: red emphasis (block 1) lowers green and blue of white.
    EXPECT_LT(t[64 + 0x20] & 0xFF, 0xFFu);
    EXPECT_NE(t[64 + 0x20], t[0x20]);
}

// Colours of the signal model worked out from its levels, phases and YIQ matrix: one row
// of hues as they are, a row under red and green emphasis, one under red and blue.
TEST(Palette, CompositeColoursOfTheSignalModel) {
    struct row { int first; uint32_t rgb[16]; };
    const row rows[] = {
        {0x10, {0xA8A8A8, 0x2554A6, 0x4240C3, 0x6231BF, 0x7E299D, 0x8E2B66, 0x8C372C, 0x794901,
                0x5B5C00, 0x3A6D00, 0x217507, 0x137337, 0x156672, 0x000000, 0x000000, 0x000000}},
        {3 * 64 + 0x20, {0xB3B492, 0x456997, 0x5B5AAD, 0x744EAA, 0x8A4891, 0x9C4E64, 0x9E5C34, 0x8F6A12,
                         0x787A01, 0x5F8603, 0x4A8D18, 0x3A8740, 0x387870, 0x252517, 0x000000, 0x000000}},
        {5 * 64 + 0x10, {0x77667D, 0x122974, 0x2D1C90, 0x44128D, 0x590C74, 0x640E4D, 0x621622, 0x4F2100,
                         0x322E00, 0x1B3900, 0x093F00, 0x013D1B, 0x023544, 0x000000, 0x000000, 0x000000}},
    };
    uint32_t t[palette_entries];
    nes_palette_build(t);
    for (const row& r : rows)
        for (int i = 0; i < 16; i++) EXPECT_EQ(t[r.first + i], r.rgb[i]) << "entry " << r.first + i;
}

TEST(Palette, RgbTablesByPpuType) {
    uint32_t t[palette_entries], u[palette_entries];
    // Type 5: colour $00 is master entry $18 (4 3 0 -> 145, 109, 0).
    nes_palette_build_rgb(t, 5);
    EXPECT_EQ(t[0x00], 0x916D00u);
    // Type 0 and type -1 (not a VS. board) are the 2C03: $01 is 0 1 4.
    nes_palette_build_rgb(t, 0);
    nes_palette_build_rgb(u, -1);
    for (int k = 0; k < palette_entries; k++) ASSERT_EQ(t[k], u[k]);
    EXPECT_EQ(t[0x01], 0x002491u);
    EXPECT_EQ(t[0x20], 0xFFFFFFu);
    EXPECT_EQ(t[0x0D], 0x000000u);
    // Three emphasis bits drive every channel to full; one bit only its own.
    for (int type : {0, 2, 3, 4, 5}) {
        nes_palette_build_rgb(t, type);
        for (int c = 0; c < 64; c++) {
            ASSERT_EQ(t[7 * 64 + c], 0xFFFFFFu);
            ASSERT_EQ(t[1 * 64 + c], t[c] | 0xFF0000u);
            ASSERT_EQ(t[2 * 64 + c], t[c] | 0x00FF00u);
            ASSERT_EQ(t[4 * 64 + c], t[c] | 0x0000FFu);
        }
    }
    // Type 2, colour $00 shows master $35 (7 5 5).
    nes_palette_build_rgb(t, 2);
    EXPECT_EQ(t[0x00], 0xFFB6B6u);
}

// The game's board carries the 2C04 variant of type 5: every colour index shows its
// scrambled master-palette entry, three digits R G B of 0-7, each k as k * 255 / 7.
TEST(Palette, GamesRgbPpuTypeEveryEntry) {
    const char* const shown[4] = {
        "430 326 044 660 000 755 014 630 555 310 070 003 764 770 040 572",
        "737 200 027 747 000 222 510 740 653 053 447 140 403 000 473 357",
        "503 031 420 006 407 507 333 704 022 666 036 020 111 773 444 707",
        "757 777 320 700 760 276 777 467 000 750 637 567 360 657 077 120",
    };
    uint32_t t[palette_entries];
    nes_palette_build_rgb(t, 5);
    for (int c = 0; c < 64; c++) {
        const char* d = shown[c >> 4] + 4 * (c & 15);
        uint32_t want = 0;
        for (int k = 0; k < 3; k++) want = want << 8 | (uint32_t)((d[k] - '0') * 255 / 7);
        EXPECT_EQ(t[c], want) << "colour index " << c;
        EXPECT_EQ(t[3 * 64 + c], want | 0xFFFF00u) << "colour index " << c << " under red and green emphasis";
    }
}

TEST(Palette, VsCompositeMapsScrambledIndicesToTheirComposite) {
    uint32_t comp[palette_entries], vs[palette_entries];
    nes_palette_build(comp);
    nes_palette_build_vs_composite(vs, 5);
    // $04 is master $2E (black on the 2C04): the first black outside column $D.
    EXPECT_EQ(vs[0x04], comp[0x0E]);
    // $00 is master $18, a plain composite index.
    EXPECT_EQ(vs[0x00], comp[0x18]);
    for (int e = 0; e < 8; e++) EXPECT_EQ(vs[e * 64 + 0x00], comp[e * 64 + 0x18]);
    // Every index of the game's type: its master entry where that is an ordinary composite
    // colour, else the composite colour nearest to the master entry's RGB.
    const uint8_t composite_of[64] = {
        0x18, 0x03, 0x1C, 0x28, 0x0E, 0x35, 0x01, 0x17, 0x10, 0x17, 0x2A, 0x02, 0x36, 0x37, 0x0B, 0x39,
        0x25, 0x06, 0x12, 0x34, 0x0E, 0x00, 0x06, 0x26, 0x27, 0x1B, 0x22, 0x19, 0x04, 0x0E, 0x3A, 0x21,
        0x05, 0x0A, 0x07, 0x02, 0x13, 0x14, 0x00, 0x15, 0x0C, 0x35, 0x11, 0x0A, 0x08, 0x38, 0x10, 0x24,
        0x33, 0x20, 0x08, 0x16, 0x28, 0x2B, 0x20, 0x3C, 0x0E, 0x27, 0x23, 0x31, 0x29, 0x32, 0x2C, 0x09,
    };
    for (int e : {0, 6})
        for (int c = 0; c < 64; c++)
            EXPECT_EQ(vs[e * 64 + c], comp[e * 64 + composite_of[c]]) << "colour index " << c << ", emphasis " << e;
    // 2C03 games: the ordinary columns map to themselves, $0D-$0F to black.
    nes_palette_build_vs_composite(vs, 0);
    for (int c = 0; c < 64; c++) {
        if ((c & 0x0F) <= 12) EXPECT_EQ(vs[c], comp[c]) << c;
        else EXPECT_EQ(vs[c], 0u) << c;
    }
}

}  // namespace
