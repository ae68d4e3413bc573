// The 5 x 7 font's letters: one baseline for every capital, digit and small letter but the
// five with descenders, which reach below it (so that "game" never reads "9ame" nor
// "quilrnar.zip" "9uilrnar.zi?"), small letters below the capitals' height, and no two
// letters or digits drawn alike.
#include "shell/view/font.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The top and bottom rows of a glyph's ink.
struct extent {
    int top = 7, bottom = -1;
};

extent ink_rows(char ch) {
    extent e;
    for (int c = 0; c < 5; c++)
        for (int r = 0; r < 7; r++)
            if (font_glyph_column((unsigned char)ch, c) >> r & 1) {
                e.top = std::min(e.top, r);
                e.bottom = std::max(e.bottom, r);
            }
    return e;
}

const std::string letters_and_digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

TEST(Font, DescendersReachBelowTheBaselineOfTheOthers) {
    const int baseline = ink_rows('x').bottom, x_height = ink_rows('x').top, caps = ink_rows('H').top;
    ASSERT_LT(baseline, 6) << "no row is left below the baseline";
    EXPECT_LT(caps, x_height);
    for (char ch : letters_and_digits) {
        extent e = ink_rows(ch);
        bool descends = strchr("gjpqy", ch) != nullptr;
        EXPECT_EQ(descends ? baseline + 1 : baseline, e.bottom) << ch;
        // A digit or a capital stands as high as the capitals; the bodies of g, p, q and y
        // are a small letter's, so none of them is a 9, a P or a ? sunk below the line.
        if (isdigit((unsigned char)ch) || isupper((unsigned char)ch)) {
            EXPECT_EQ(caps, e.top) << ch;
        }
        if (strchr("gpqy", ch)) {
            EXPECT_EQ(x_height, e.top) << ch;
        }
    }
    // Seven rows: nothing in the eighth, which stays clear between lines; 127 is a solid block.
    for (int ch = 32; ch < 128; ch++)
        for (int c = 0; c < 5; c++) {
            EXPECT_EQ(0, font_glyph_column((unsigned char)ch, c) & 0x80) << ch;
            if (ch == 127) {
                EXPECT_EQ(0x7F, font_glyph_column(127, c));
            }
        }
}

TEST(Font, NoTwoLettersOrDigitsLookAlike) {
    for (size_t i = 0; i < letters_and_digits.size(); i++)
        for (size_t j = i + 1; j < letters_and_digits.size(); j++) {
            unsigned char a = (unsigned char)letters_and_digits[i], b = (unsigned char)letters_and_digits[j];
            int differ = 0;
            for (int c = 0; c < 5; c++) differ += __builtin_popcount(font_glyph_column(a, c) ^ font_glyph_column(b, c));
            EXPECT_GE(differ, 2) << a << " and " << b << " differ in " << differ << " pixel(s)";
        }
}

}  // namespace
