// Picture layout: source and destination rectangles, the integer fill, window sizes.
#include "shell/settings/config.h"
#include "shell/view/layout.h"
#include <gtest/gtest.h>

namespace {

// Checks the layout arithmetic against worked-out numbers, with no window or renderer. set()
// reloads the defaults into the shared cfg and then applies four picture settings, so each call
// starts clean; the output size in pic_out_w and pic_out_h is separate, and a test that depends on
// it sets it after set(). Most tests walk a table of inputs and expected rectangles or sizes, so a
// change in rounding or centring shows up as an exact difference.
void set(int display_mode, int scaling, int aspect, int overscan) {
    config_defaults(&cfg);
    cfg.display_mode = display_mode;
    cfg.scaling = scaling;
    cfg.aspect = aspect;
    cfg.overscan = overscan;
}

// Compares field by field without stopping, so one wrong value does not hide the others.
void expect_rect(const SDL_Rect& r, int x, int y, int w, int h) {
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
}

TEST(Layout, FullscreenIntegerFillAt1080) {
    set(1, 0, 2, 1);
    pic_out_w = 1920;
    pic_out_h = 1080;
    EXPECT_EQ(4, integer_fill());
    int e, f;
    // 64 more columns on each side make 256 into 384, and 8 more rows make 224 into 240. At 4x
    // that is 384 x 4 x 1.25 = 1920 wide and 960 high, leaving (1080 - 960) / 2 = 60 above.
    EXPECT_EQ(64, fill_extent(4, &e, &f));
    EXPECT_EQ(8, e);
    SDL_Rect s, d;
    source_rect(&s);
    expect_rect(s, 64, 0, 384, 240);
    dest_rect(1920, 1080, s.w, s.h, &d);
    expect_rect(d, 0, 60, 1920, 960);
}

TEST(Layout, IntegerFillNeedsFullscreenWideIntegerAndAWidth) {
    // Each row breaks one condition: windowed mode, another scaling, a narrow aspect, no output
    // width.
    struct { int mode, scaling, aspect, w; } off[] = {{0, 0, 2, 1920}, {1, 1, 2, 1920}, {1, 0, 1, 1920}, {2, 0, 3, 0}};
    for (auto& c : off) {
        set(c.mode, c.scaling, c.aspect, 1);
        pic_out_w = c.w;
        pic_out_h = 1080;
        EXPECT_EQ(0, integer_fill()) << c.mode << c.scaling << c.aspect;
    }
    set(2, 0, 3, 0);
    pic_out_w = 1280;
    pic_out_h = 1024;   // 4x would be 1280 wide: 256 x 4 x 1.25 = 1280 fits exactly
    // The height agrees: 4 x 240 = 960 fits in 1024, while 5x would need 1200.
    EXPECT_EQ(4, integer_fill());
}

TEST(Layout, WideSourceWidths) {
    // A wide width is lines x ratio / 1.25, rounded: 224 x 16/9 / 1.25 = 318.6 gives 319. Its x
    // centres it in 512 columns: (512 - 319) / 2 = 96. The narrow aspects start at 0.
    struct { int aspect, overscan, x, w; } cases[] = {
        {2, 0, 85, 341}, {3, 0, 102, 307}, {2, 1, 96, 319}, {3, 1, 112, 287}, {1, 1, 0, 256}, {0, 0, 0, 256},
    };
    for (auto& c : cases) {
        set(0, 1, c.aspect, c.overscan);
        // set() does not touch this, so a width left by another test is cleared here.
        pic_out_w = 0;
        SDL_Rect s;
        source_rect(&s);
        EXPECT_EQ(c.x, s.x) << c.aspect << c.overscan;
        EXPECT_EQ(c.w, s.w) << c.aspect << c.overscan;
        EXPECT_EQ(c.overscan ? 8 : 0, s.y);
        EXPECT_EQ(c.overscan ? 224 : 240, s.h);
    }
}

TEST(Layout, Destinations) {
    SDL_Rect d;
    set(0, 1, 1, 0);
    // The width is the limit: 1000 x 3/4 = 750 lines, with 125 above and below.
    dest_rect(1000, 1000, 256, 240, &d);
    expect_rect(d, 0, 125, 1000, 750);
    set(0, 1, 1, 0);
    dest_rect(2000, 600, 256, 240, &d);
    expect_rect(d, 600, 0, 800, 600);
    set(0, 0, 1, 0);
    dest_rect(400, 300, 256, 240, &d);   // 300 lines: 1x, centred
    expect_rect(d, 40, 30, 320, 240);
    set(0, 0, 1, 0);
    // Centring then gives negative offsets: (300 - 320) / 2 = -10 and (200 - 240) / 2 = -20.
    dest_rect(300, 200, 256, 240, &d);   // never below 1x, even overflowing
    expect_rect(d, -10, -20, 320, 240);
    set(0, 0, 0, 1);
    dest_rect(1000, 700, 256, 224, &d);  // 3x fits 768 wide
    expect_rect(d, 116, 14, 768, 672);
    set(0, 0, 1, 1);
    // 3x fails too, at 896 wide; 2x is 448 x 4/3 = 597.
    dest_rect(800, 1000, 256, 224, &d);  // 4x is 1195 wide: down to 2x
    expect_rect(d, 101, 276, 597, 448);
    set(0, 2, 1, 1);
    // Scaling 2 fills the whole output, whatever its shape.
    dest_rect(123, 45, 256, 224, &d);
    expect_rect(d, 0, 0, 123, 45);
}

TEST(Layout, WindowSizes) {
    int w, h;
    set(0, 1, 1, 1);
    cfg.window_size = 3;
    // 3 x 224 = 672 lines, and 672 x 4/3 = 896.
    window_size_for_config(&w, &h);
    EXPECT_EQ(896, w);
    EXPECT_EQ(672, h);
    set(0, 1, 0, 0);
    cfg.window_size = 1;
    window_size_for_config(&w, &h);
    EXPECT_EQ(256, w);
    EXPECT_EQ(240, h);
    set(0, 1, 2, 1);
    cfg.window_size = 2;
    window_size_for_config(&w, &h);
    EXPECT_EQ(796, w);
    EXPECT_EQ(448, h);
    // An explicit resolution wins over window_size, which is still 2.
    cfg.res_w = 1280;
    cfg.res_h = 720;
    window_size_for_config(&w, &h);
    EXPECT_EQ(1280, w);
    EXPECT_EQ(720, h);
}

TEST(Layout, ResolutionListHoldsFortyDistinctEntries) {
    n_res = 1;
    // A zero width is refused, and so is the repeat below, which leaves n_res at 2.
    add_res(0, 5);
    add_res(1280, 720);
    add_res(1280, 720);
    EXPECT_EQ(2, n_res);
    for (int i = 0; i < 45; i++) add_res(1024 + i, 768);
    EXPECT_EQ(40, n_res);
    // Two entries were there, so 38 of the 45 fit; the last one kept is i = 37 and the rest are
    // dropped.
    EXPECT_EQ(1024 + 37, res_list[39][0]);
}

// A render size from the settings beyond the renderer's largest texture is scaled down to
// fit it with its shape kept; one that fits, or an unknown maximum, is left alone.
TEST(Layout, RenderSizesBeyondTheRendererAreScaledDown) {
    // One factor serves both sides: 16384 x 240 within 4096 is divided by 4, giving 4096 x 60. A
    // size equal to the maximum stays, and a maximum of 0 means unknown.
    struct { int w, h, max_w, max_h, want_w, want_h; } cases[] = {
        {16384, 9216, 8192, 8192, 8192, 4608}, {16384, 240, 4096, 4096, 4096, 60},
        {256, 16384, 4096, 4096, 64, 4096},    {3840, 2160, 16384, 16384, 3840, 2160},
        {3840, 2160, 3840, 2160, 3840, 2160},  {3840, 2160, 0, 0, 3840, 2160},
    };
    for (auto& c : cases) {
        int w = c.w, h = c.h;
        clamp_size(&w, &h, c.max_w, c.max_h);
        EXPECT_EQ(c.want_w, w) << c.w << "x" << c.h << " in " << c.max_w << "x" << c.max_h;
        EXPECT_EQ(c.want_h, h) << c.w << "x" << c.h << " in " << c.max_w << "x" << c.max_h;
    }
}

} // namespace

namespace {

// A window fits the usable area less its borders and the renderer's largest texture, with
// its shape kept; a window partly off the area moves in, its top left corner first.
TEST(Layout, WindowsFitAndStayOnTheScreen) {
    const SDL_Rect screen = {0, 0, 1920, 1080}, panel = {0, 32, 1920, 1048}, none = {0, 0, 0, 0};
    // Borders come off first and fractions are cut: panel leaves 1048 - 30 = 1018 lines, and 1018
    // x 16/9 = 1809.8 gives 1809. The empty area sets no limit, so only the texture maximum counts
    // there.
    struct { int w, h; SDL_Rect usable; int bw, bh, max_w, max_h, want_w, want_h; } sizes[] = {
        {1792, 1344, screen, 0, 0, 0, 0, 1440, 1080},
        {16384, 16384, screen, 0, 0, 0, 0, 1080, 1080},
        {3840, 2160, panel, 2, 30, 0, 0, 1809, 1018},
        {1792, 1344, panel, 2, 30, 0, 0, 1357, 1018},
        {3840, 2160, none, 0, 0, 2048, 2048, 2048, 1152},
        {16384, 16384, screen, 0, 0, 1024, 1024, 1024, 1024},
        {597, 448, screen, 2, 30, 8192, 8192, 597, 448},
    };
    for (auto& c : sizes) {
        int w = c.w, h = c.h;
        fit_window_size(&w, &h, c.usable, c.bw, c.bh, c.max_w, c.max_h);
        EXPECT_EQ(c.want_w, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.want_h, h) << c.w << "x" << c.h;
    }
    // The position is that of the picture inside the borders: on panel, x is 1920 - 1195 - 1 = 724
    // and y is 1080 - 896 - 1 = 183. A window larger than the area goes to its top left corner,
    // and an empty area moves nothing.
    struct { int x, y, w, h; SDL_Rect usable; int top, left, bottom, right, want_x, want_y; } places[] = {
        {1700, 900, 1195, 896, screen, 0, 0, 0, 0, 725, 184},
        {1700, 900, 1195, 896, panel, 30, 1, 1, 1, 724, 183},
        {-50, -20, 597, 448, screen, 30, 1, 1, 1, 1, 30},
        {100, 100, 597, 448, screen, 0, 0, 0, 0, 100, 100},
        {500, 500, 2000, 1200, screen, 0, 0, 0, 0, 0, 0},
        {500, 500, 2000, 1200, none, 0, 0, 0, 0, 500, 500},
    };
    for (auto& c : places) {
        int x = c.x, y = c.y;
        keep_window_on_screen(&x, &y, c.w, c.h, c.usable, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(c.want_x, x) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.want_y, y) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

}  // namespace
