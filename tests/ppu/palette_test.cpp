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

TEST(Palette, VsCompositeMapsScrambledIndicesToTheirComposite) {
    uint32_t comp[palette_entries], vs[palette_entries];
    nes_palette_build(comp);
    nes_palette_build_vs_composite(vs, 5);
    // $04 is master $2E (black on the 2C04): the first black outside column $D.
    EXPECT_EQ(vs[0x04], comp[0x0E]);
    // $00 is master $18, a plain composite index.
    EXPECT_EQ(vs[0x00], comp[0x18]);
    for (int e = 0; e < 8; e++) EXPECT_EQ(vs[e * 64 + 0x00], comp[e * 64 + 0x18]);
    // 2C03 games: the ordinary columns map to themselves, $0D-$0F to black.
    nes_palette_build_vs_composite(vs, 0);
    for (int c = 0; c < 64; c++) {
        if ((c & 0x0F) <= 12) EXPECT_EQ(vs[c], comp[c]) << c;
        else EXPECT_EQ(vs[c], 0u) << c;
    }
}

}  // namespace
