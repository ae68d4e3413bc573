// The program in a real window under Xvfb: start-up with the shell's test cartridge, the
// game picture at several settings against reference hashes, and start-up time.
#include "shell/view/config_file.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/graphics.h"
#include "shell/view/layout.h"
#include "shell/view/menu.h"
#include "shell/view/screenshot.h"
#include "shell/view/shell_main.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include "widescreen/widescreen.h"
#include "shell/play/chord.h"
#include "shell/play/romload.h"
#include "shell/view/pads.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* ROM = QUILL_ROM_DIR "/shell_demo.nes";

// A unit without routines that claims the test cartridge, so it counts as a fitting dump
// and runs on the interpreter.
uint16_t no_entries[32768];
recomp_routine_fn no_funcs[1];
char demo_sha1[41];
recomp_unit demo_unit = {no_entries, no_funcs, 0, demo_sha1, nullptr, nullptr};

struct capture {
    SDL_Rect rect;               // the game picture in output coordinates, clipped
    std::vector<uint32_t> px;
    uint64_t hash;
};

// Draws the game as the loop does and reads the picture region back.
capture grab(const char* png_name) {
    capture c{};
    draw_game_ex(0);
    int W, H;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    SDL_Rect out = {0, 0, W, H}, pic = draw_last_picture_rect();
    SDL_IntersectRect(&pic, &out, &c.rect);
    std::vector<uint32_t> all((size_t)W * H);
    EXPECT_EQ(0, SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, all.data(), W * 4));
    for (int y = 0; y < c.rect.h; y++)
        for (int x = 0; x < c.rect.w; x++)
            c.px.push_back(all[(size_t)(c.rect.y + y) * W + c.rect.x + x] | 0xFF000000u);
    c.hash = fnv1a64((const uint8_t*)c.px.data(), c.px.size() * 4);
    std::string path = std::string(QUILL_BINARY_DIR "/tests/shell_program/") + png_name;
    write_png_rgb32(path.c_str(), all.data(), W, H);
    SDL_RenderPresent(renderer);
    return c;
}

void iterate(int n) {
    for (int i = 0; i < n; i++) ASSERT_TRUE(shell_loop_iteration());
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);   // the same pixels on every machine
        char* bp = SDL_GetBasePath();
        std::string ini = std::string(bp ? bp : "./") + "quillport.ini";
        SDL_free(bp);
        FILE* f = fopen(ini.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("window_size=2\nscaling=0\naspect=1\nfilter=0\nshader=0\noverscan=1\nrunahead=0\n", f);
        fclose(f);

        ASSERT_EQ(0, cart_load(ROM));
        memcpy(demo_sha1, cart.sha1_hex, sizeof demo_sha1);
        recomp_install_unit(&demo_unit);

        static char a0[] = "quillport", a2[] = "--play";
        static char a1[1024];
        snprintf(a1, sizeof a1, "%s", ROM);
        static char* argv[] = {a0, a1, a2, nullptr};
        int code = -1;
        ASSERT_EQ(1, shell_startup(3, argv, &code));
        shell_loop_begin();
        ASSERT_TRUE(shell_loop_iteration());
        first_done = ppu.frame_done;
        first_frame = ppu.frame;
        iterate(59);
        sixtieth_frame = ppu.frame;
    }
    static void TearDownTestSuite() {
        static char a0[] = "quillport";
        static char* argv[] = {a0, nullptr};
        if (renderer) shell_shutdown(1, argv);
        recomp_install_unit(nullptr);
    }
    static uint64_t first_frame, sixtieth_frame;
    static int first_done;
};
uint64_t WindowTest::first_frame, WindowTest::sixtieth_frame;
int WindowTest::first_done;

// How long start-up takes is a figure of tools/quill-run/shell-bench.sh, not a limit here.
TEST_F(WindowTest, StartsUpIntoTheGame) {
    // The remake's tracking is the widescreen view's first hook.
    widescreen_hook_fn first = widescreen_set_first_hook(nullptr);
    EXPECT_EQ(first, velmora_hook);
    widescreen_set_first_hook(first);
    EXPECT_TRUE(rom_ok);
    EXPECT_EQ(1, state);
    EXPECT_TRUE(sys.native);
    // The first iteration shows the game's first picture, each later one the next.
    EXPECT_EQ(first_done, 1);
    EXPECT_EQ(first_frame, 0u);
    EXPECT_EQ(sixtieth_frame, 59u);
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(597, w);   // 2 x 224 lines at 4:3
    EXPECT_EQ(448, h);
    EXPECT_STREQ("VS. Quillrun (native port)", SDL_GetWindowTitle(window));
}

// Nearest at an integer scale: every game pixel is an exact block of its palette colour.
TEST_F(WindowTest, NearestIntegerScaleDrawsExactBlocks) {
    cfg.aspect = 0;
    cfg.scaling = 0;
    cfg.filter = 0;
    apply_graphics();
    iterate(2);
    capture c = grab("window_nearest_2x.png");
    ASSERT_EQ(512, c.rect.w);
    ASSERT_EQ(448, c.rect.h);
    for (int y = 0; y < 224; y += 7) {
        for (int x = 0; x < 256; x += 5) {
            uint8_t idx = ppu.framebuffer[(y + 8) * 256 + x] & 63;
            uint32_t want = palette[(ppu.line_mask[y + 8] >> 5) * 64 + idx] | 0xFF000000u;
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(want, c.px[(size_t)(2 * y + k / 2) * c.rect.w + 2 * x + k % 2]) << x << "," << y;
        }
    }
}

struct look {
    const char* name;
    int aspect, scaling, filter, shader, strength, overscan, colors;
    uint64_t hash;
};

// Reference pictures: a change in any of these paths shows up as a new hash (the PNGs
// beside the test binary show what was drawn).
const look looks[] = {
    {"4x3_fit_nearest", 1, 1, 0, 0, 1, 1, 0, 0x72f0c7befd949155ull},
    {"4x3_fit_linear", 1, 1, 1, 0, 1, 1, 0, 0xa2ea45251662ad89ull},
    {"4x3_fit_sharp", 1, 1, 2, 0, 1, 1, 0, 0x3e1741d1e0d3b54dull},
    {"square_integer_nocrop", 0, 0, 0, 0, 1, 0, 0, 0x2a1e9a4eef3080a5ull},
    {"stretch_composite", 1, 2, 0, 0, 1, 1, 1, 0x52a93349a71a32ddull},
    {"16x9_fit", 2, 1, 2, 0, 1, 1, 0, 0xe94cc560b579d3adull},
    {"16x10_fit", 3, 1, 2, 0, 1, 1, 0, 0x84252b0f118c8acdull},
    {"scanlines_light", 1, 1, 2, 1, 0, 1, 0, 0xf90d933697777065ull},
    {"scanlines_strong", 1, 1, 2, 1, 2, 1, 0, 0x1e90a64bfc7bd22dull},
    {"crt_medium", 1, 1, 2, 2, 1, 1, 0, 0xd41d89e7887a5178ull},
    {"crt_curved_strong", 1, 1, 2, 3, 2, 1, 0, 0xf2f5cc880604f016ull},
    {"glow_medium", 1, 1, 2, 4, 1, 1, 0, 0x99ae4178cf9464bfull},
};

TEST_F(WindowTest, PictureLooksMatchTheirReferences) {
    int failures = 0;
    for (const look& l : looks) {
        cfg.aspect = l.aspect;
        cfg.scaling = l.scaling;
        cfg.filter = l.filter;
        cfg.shader = l.shader;
        cfg.shader_strength = l.strength;
        cfg.overscan = l.overscan;
        cfg.colors = l.colors;
        apply_graphics();
        iterate(2);
        capture c = grab((std::string("window_") + l.name + ".png").c_str());
        if (c.hash != l.hash) {
            printf("    {\"%s\", ..., 0x%016llxull},  // %dx%d\n", l.name, (unsigned long long)c.hash, c.rect.w,
                   c.rect.h);
            failures++;
        }
    }
    EXPECT_EQ(0, failures);
}

// Fullscreen on the 1920 x 1080 screen, integer scaling at 16:9 with overscan crop: the
// level is filled at 4x, the picture's 240 lines at y 60.
TEST_F(WindowTest, FullscreenIntegerFillCoversTheScreen) {
    cfg.display_mode = 1;
    cfg.aspect = 2;
    cfg.scaling = 0;
    cfg.overscan = 1;
    cfg.shader = 0;
    cfg.res_index = 0;
    apply_graphics();
    iterate(3);
    int W, H;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    ASSERT_EQ(1920, W);
    ASSERT_EQ(1080, H);
    EXPECT_EQ(64, walk_band());
    draw_game_ex(0);
    SDL_Rect r = draw_last_picture_rect();
    EXPECT_EQ(0, r.x);
    EXPECT_EQ(60, r.y);
    EXPECT_EQ(1920, r.w);
    EXPECT_EQ(960, r.h);
    SDL_RenderPresent(renderer);

    // A render size of 1280 x 800 is drawn fitted into the screen with its own aspect.
    int idx = 0;
    for (int i = 1; i < n_res; i++)
        if (res_list[i][0] == 1280 && res_list[i][1] == 800) idx = i;
    if (idx == 0) {
        add_res(1280, 800);
        idx = n_res - 1;
    }
    cfg.res_index = idx;
    cfg.shader = 2;
    apply_graphics();
    iterate(2);
    draw_game_ex(0);
    std::vector<uint32_t> all((size_t)W * H);
    ASSERT_EQ(0, SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, all.data(), W * 4));
    write_png_rgb32(QUILL_BINARY_DIR "/tests/shell_program/window_render_size_1280x800.png", all.data(), W, H);
    SDL_RenderPresent(renderer);
    // 1280 x 800 fitted into 1920 x 1080 is scaled by 1.35: the game's 256 columns at 3.75
    // render pixels each are 1296 screen columns, centred; the bands hold the backdrop.
    auto dark = [&](int x) {
        uint32_t p = all[(size_t)540 * W + x];
        return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 24;
    };
    EXPECT_TRUE(dark(300));
    EXPECT_FALSE(dark(320));
    EXPECT_FALSE(dark(1600));
    EXPECT_TRUE(dark(1620));

    // Exclusive fullscreen takes the display's mode; toggling leads back to a window.
    cfg.display_mode = 2;
    cfg.res_index = 0;
    cfg.shader = 0;
    apply_graphics();
    iterate(2);
    SDL_GetRendererOutputSize(renderer, &W, &H);
    EXPECT_EQ(1920, W);
    EXPECT_EQ(1080, H);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    toggle_fullscreen();
    iterate(2);
    EXPECT_EQ(0, cfg.display_mode);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

// Run-ahead draws the picture three frames ahead and leaves the machine where it was.
TEST_F(WindowTest, RunAheadShowsTheFutureAndRestoresThePresent) {
    cfg.runahead = 3;
    pads_override(PAD_RIGHT);
    iterate(1);
    uint8_t x0 = ram[1];   // the ball's column in the test cartridge's zero page
    iterate(5);
    EXPECT_EQ((uint8_t)(x0 + 5), ram[1]);
    std::vector<uint8_t> drawn(ppu.framebuffer, ppu.framebuffer + sizeof ppu.framebuffer);
    std::vector<uint8_t> now(nes_state_size());
    ASSERT_EQ(0, nes_state_save(now.data(), now.size()));
    for (int i = 0; i < 3; i++) nes_run_frame();
    EXPECT_TRUE(0 == memcmp(drawn.data(), ppu.framebuffer, drawn.size()));
    ASSERT_EQ(0, nes_state_load(now.data(), now.size()));
    pads_override(-1);
    cfg.runahead = 0;
    chord_forget_pad();
}

// Start, Start, then Start + coin: the menu opens and the two Start frames are undone.
TEST_F(WindowTest, MenuChordRollsBackTheFirstButton) {
    pads_override(0);
    iterate(12);   // fills the chord ring with plain frames
    uint8_t frames_before = ram[3];
    pads_override(PAD_START);
    iterate(2);
    EXPECT_EQ((uint8_t)(frames_before + 2), ram[3]);
    pads_override(PAD_START | PAD_COIN);
    iterate(1);
    EXPECT_EQ(0, state);
    EXPECT_EQ(frames_before, ram[3]);
    EXPECT_EQ(0, chord_entries());
    // Resuming with the buttons still held hides them until they are released.
    start_game();
    EXPECT_EQ(1, state);
    EXPECT_EQ(0, game_pad());
    pads_override(PAD_START | PAD_COIN | PAD_RIGHT);
    EXPECT_EQ(PAD_RIGHT, game_pad());
    pads_override(-1);
    game_pad();
    chord_forget_pad();
}

} // namespace

namespace {

SDL_Rect window_rect() {
    SDL_Rect r;
    SDL_GetWindowPosition(window, &r.x, &r.y);
    SDL_GetWindowSize(window, &r.w, &r.h);
    return r;
}

void expect_on_screen(const char* what) {
    SDL_Rect screen, w = window_rect(), both;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &screen));
    ASSERT_TRUE(SDL_IntersectRect(&w, &screen, &both)) << what;
    EXPECT_TRUE(both.w == w.w && both.h == w.h) << what << ": the window at " << w.x << "," << w.y << " " << w.w << "x"
                                                << w.h << " on a " << screen.w << "x" << screen.h << " screen";
}

// Larger sizes than the 1920 x 1080 screen are made the largest of their shape that fits,
// and a window made larger moves to stay on the screen.
TEST_F(WindowTest, WindowsStayWithinTheScreen) {
    struct { const char* what; int window_size, aspect, res_w, res_h, want_w, want_h; } cases[] = {
        {"6x at 4:3 (1792 x 1344)", 6, 1, 0, 0, 1440, 1080},
        {"the resolution list's 3840 x 2160", 2, 1, 3840, 2160, 1920, 1080},
        {"4x at 4:3 (1195 x 896) fits as it is", 4, 1, 0, 0, 1195, 896},
    };
    cfg.display_mode = 0;
    cfg.overscan = 1;
    for (auto& c : cases) {
        SDL_SetWindowPosition(window, 1700, 900);   // near the bottom right corner
        iterate(1);
        cfg.aspect = c.aspect;
        window_size_idx = c.window_size - 1;
        cfg.res_index = 0;
        if (c.res_w)
            for (int i = 1; i < n_res; i++)
                if (res_list[i][0] == c.res_w && res_list[i][1] == c.res_h) cfg.res_index = i;
        ASSERT_TRUE(!c.res_w || cfg.res_index > 0) << c.what;
        apply_graphics();
        iterate(2);
        SDL_Rect r = window_rect();
        EXPECT_EQ(c.want_w, r.w) << c.what;
        EXPECT_EQ(c.want_h, r.h) << c.what;
        expect_on_screen(c.what);
    }
    cfg.res_index = 0;
    window_size_idx = 1;
    apply_graphics();
    iterate(2);
}

}  // namespace
