// The menu's and the message box's lines at the smallest window the program offers and at
// the largest (fullscreen on the display the test runs on): every glyph lies inside the
// output and inside the panel it is drawn in, and no two glyphs overlap.
#include "shell/play/romload.h"
#include "shell/view/config_file.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/font.h"
#include "shell/view/graphics.h"
#include "shell/view/layout.h"
#include "shell/view/menu.h"
#include "shell/view/screenshot.h"
#include "shell/view/shell_main.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

const char* ROM = QUILL_ROM_DIR "/shell_demo.nes";

uint16_t no_entries[32768];
recomp_routine_fn no_funcs[1];
char demo_sha1[41];
recomp_unit demo_unit = {no_entries, no_funcs, 0, demo_sha1, nullptr, nullptr};

struct frame_glyphs {
    int W = 0, H = 0;
    std::vector<SDL_Rect> ink;
    std::vector<std::string> faults;
};
frame_glyphs seen;

std::string text_of(const SDL_Rect& r) {
    char t[64];
    snprintf(t, sizeof t, "(%d,%d %dx%d)", r.x, r.y, r.w, r.h);
    return t;
}

void observe(SDL_Renderer* r, const SDL_Rect* ink, unsigned char, uint32_t) {
    SDL_Rect out = {0, 0, seen.W, seen.H}, both;
    if (!SDL_IntersectRect(ink, &out, &both) || both.w != ink->w || both.h != ink->h)
        seen.faults.push_back("outside the output: " + text_of(*ink));
    if (SDL_RenderIsClipEnabled(r)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(r, &clip);
        if (!SDL_IntersectRect(ink, &clip, &both) || both.w != ink->w || both.h != ink->h)
            seen.faults.push_back("cut by its panel " + text_of(clip) + ": " + text_of(*ink));
    }
    seen.ink.push_back(*ink);
}

// Glyphs of one line never touch; the title's shadow lies one step right and down of it.
void check_overlaps() {
    const std::vector<SDL_Rect>& g = seen.ink;
    for (size_t i = 0; i < g.size(); i++)
        for (size_t j = i + 1; j < g.size(); j++) {
            SDL_Rect both;
            if (!SDL_IntersectRect(&g[i], &g[j], &both)) continue;
            int step = g[i].w / 5;
            if (g[i].w == g[j].w && g[j].x - g[i].x == -step && g[j].y - g[i].y == -step) continue;
            if (g[i].w == g[j].w && g[j].x - g[i].x == step && g[j].y - g[i].y == step) continue;
            seen.faults.push_back("glyphs overlap: " + text_of(g[i]) + " " + text_of(g[j]));
        }
}

// What each glyph was drawn as: its ink's place, its character and its colour.
struct drawn_glyph {
    SDL_Rect ink;
    unsigned char ch;
    uint32_t colour;
};
std::vector<drawn_glyph> drawn;

void collect(SDL_Renderer*, const SDL_Rect* ink, unsigned char ch, uint32_t colour) {
    if (colour & 0xFFFFFFu) drawn.push_back({*ink, ch, colour});   // a shadow is black
}

// The relative luminance of an sRGB colour, as the contrast of text is reckoned.
double luminance(const uint8_t* p) {
    double l[3];
    for (int i = 0; i < 3; i++) {
        double c = p[i] / 255.0;
        l[i] = c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// Every glyph's dimmest ink against the brightest pixel between its strokes: at least
// 4.5 : 1, the contrast a small text needs to be read. One line per glyph that has less.
std::vector<std::string> low_contrast() {
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    std::vector<uint8_t> px((size_t)W * H * 4);
    std::vector<std::string> faults;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), W * 4) != 0) {
        faults.push_back(std::string("the picture cannot be read back: ") + SDL_GetError());
        return faults;
    }
    for (const drawn_glyph& g : drawn) {
        int s = g.ink.w / 5;
        double ink = 2, back = -1;
        for (int y = g.ink.y; y < g.ink.y + g.ink.h; y++)
            for (int x = g.ink.x; x < g.ink.x + g.ink.w; x++) {
                if (x < 0 || y < 0 || x >= W || y >= H) continue;
                double l = luminance(&px[((size_t)y * W + x) * 4]);
                if (font_glyph_column(g.ch, (x - g.ink.x) / s) >> ((y - g.ink.y) / s) & 1) ink = std::min(ink, l);
                else back = std::max(back, l);
            }
        if (back < 0 || ink > 1) continue;   // a glyph all ink, or none
        double ratio = (ink + 0.05) / (back + 0.05);
        if (ratio < 4.5) {
            char t[160];
            snprintf(t, sizeof t, "'%c' at (%d,%d) in %08x: contrast %.2f", g.ch, g.ink.x, g.ink.y, (unsigned)g.colour, ratio);
            faults.push_back(t);
        }
    }
    return faults;
}

class Fit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        char* bp = SDL_GetBasePath();
        std::string ini = std::string(bp ? bp : "./") + "quillport.ini";
        SDL_free(bp);
        FILE* f = fopen(ini.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("window_size=2\nrunahead=0\n", f);
        fclose(f);
        ASSERT_EQ(0, cart_load(ROM));
        memcpy(demo_sha1, cart.sha1_hex, sizeof demo_sha1);
        recomp_install_unit(&demo_unit);
        static char a0[] = "quillport";
        static char a1[1024];
        snprintf(a1, sizeof a1, "%s", ROM);
        static char* argv[] = {a0, a1, nullptr};
        int code = -1;
        ASSERT_EQ(1, shell_startup(2, argv, &code));
        shell_loop_begin();
        ASSERT_TRUE(shell_loop_iteration());
    }
    static void TearDownTestSuite() {
        static char a0[] = "quillport";
        static char* argv[] = {a0, nullptr};
        font_observe(nullptr);
        if (renderer) shell_shutdown(1, argv);
        recomp_install_unit(nullptr);
    }

    // Draws what the loop draws and collects the glyphs.
    static void draw(void (*what)()) {
        SDL_GetRendererOutputSize(renderer, &seen.W, &seen.H);
        seen.ink.clear();
        font_observe(observe);
        what();
        font_observe(nullptr);
        check_overlaps();
        SDL_RenderPresent(renderer);
    }
};

void menu_frame() { draw_menu(); }

void game_frame() {
    draw_game_ex(0);
    draw_overlays(1);
}

struct size_case {
    const char* name;
    int display_mode, aspect, overscan, window_size, res_w, res_h;
    int want_w, want_h;          // the output's size (0: the display's)
};

TEST_F(Fit, EveryLineFitsAtEverySize) {
    // The longest texts: the interpreter's status, a dump's hashes, a remake ROM refused by a
    // long path, a binding waiting for its key, and a message with a long path.
    set_dump_status("VS. Quillrun: hash check passed, interpreter mode (the native code was built from another dump)");
    std::string path = "/home/player/games/" + std::string(120, 'v') + "/velmora.sfc";
    set_remake_status((path + ": cannot open the file").c_str());
    const size_case sizes[] = {
        {"the smallest window (1x, square pixels, overscan crop)", 0, 0, 1, 1, 0, 0, 256, 224},
        {"the smallest 4:3 window", 0, 1, 1, 1, 0, 0, 299, 224},
        {"a 2x window", 0, 1, 1, 2, 0, 0, 597, 448},
        {"a 3x window", 0, 1, 1, 3, 0, 0, 896, 672},
        {"a 720-line window", 0, 1, 1, 1, 960, 720, 960, 720},
        {"a 4x window", 0, 1, 1, 4, 0, 0, 1195, 896},
        {"fullscreen on the display", 1, 1, 1, 2, 0, 0, 0, 0},
    };
    for (const size_case& sc : sizes) {
        cfg.display_mode = sc.display_mode;
        cfg.aspect = sc.aspect;
        cfg.overscan = sc.overscan;
        window_size_idx = sc.window_size - 1;
        cfg.res_index = 0;
        if (sc.res_w) {
            add_res(sc.res_w, sc.res_h);
            for (int i = 1; i < n_res; i++)
                if (res_list[i][0] == sc.res_w && res_list[i][1] == sc.res_h) cfg.res_index = i;
        }
        apply_graphics();
        for (int i = 0; i < 3; i++) ASSERT_TRUE(shell_loop_iteration());
        SDL_Rect screen;
        ASSERT_EQ(0, SDL_GetDisplayBounds(0, &screen));
        int W, H;
        SDL_GetRendererOutputSize(renderer, &W, &H);
        EXPECT_EQ(sc.want_w ? sc.want_w : screen.w, W) << sc.name;
        EXPECT_EQ(sc.want_h ? sc.want_h : screen.h, H) << sc.name;
        open_menu();
        for (int tab = 0; tab < TAB_COUNT; tab++) {
            menu_show_tab(tab);
            menu.focus = FOCUS_ROWS;
            if (tab == TAB_CONTROLS) menu.capture = CAPTURE_BINDING;   // "press a key or pad button..."
            draw(menu_frame);
            menu.capture = CAPTURE_NONE;
            for (const std::string& f : seen.faults)
                ADD_FAILURE() << sc.name << " " << seen.W << "x" << seen.H << ", tab " << tab << ": " << f;
            seen.faults.clear();
            EXPECT_GT(seen.ink.size(), 100u) << sc.name << ", tab " << tab;
        }
        // The message box over the game.
        osd("Could not write %s", path.c_str());
        draw(game_frame);
        for (const std::string& f : seen.faults) ADD_FAILURE() << sc.name << " " << seen.W << "x" << seen.H << ", message: " << f;
        seen.faults.clear();
        EXPECT_GT(seen.ink.size(), 100u) << sc.name << ", message";
    }
    cfg.display_mode = 0;
    cfg.res_index = 0;
    window_size_idx = 1;
    apply_graphics();
}


// Over the brightest picture there is -- the game's picture all white behind the menu, or
// a white background picture -- every line of every tab reads: each glyph's ink keeps a
// contrast of 4.5 : 1 with what lies between its strokes, before and after the game has
// started, in the windows of 1x to 4x and fullscreen. The menus are written as pictures
// (shots/) for the eye.
TEST_F(Fit, EveryLineReadsOnTheBrightestPicture) {
    const std::string shots = QUILL_BINARY_DIR "/shots";
    mkdir(shots.c_str(), 0755);
    const std::string white_bmp = shots + "/white-background.bmp";
    {
        SDL_Surface* w = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_TRUE(w);
        SDL_FillRect(w, nullptr, SDL_MapRGB(w->format, 255, 255, 255));
        ASSERT_EQ(0, SDL_SaveBMP(w, white_bmp.c_str()));
        SDL_FreeSurface(w);
    }
    struct scene { const char* name; int started, background; } scenes[] = {
        {"launcher", 0, 0}, {"game", 1, 0}, {"background", 0, 1},
    };
    struct size { const char* name; int display_mode, window_size; } sizes[] = {
        {"1x", 0, 1}, {"2x", 0, 2}, {"3x", 0, 3}, {"4x", 0, 4}, {"fullscreen", 1, 2},
    };
    for (const size& sz : sizes) {
        cfg.display_mode = sz.display_mode;
        cfg.aspect = 1;
        window_size_idx = sz.window_size - 1;
        cfg.res_index = 0;
        apply_graphics();
        for (int i = 0; i < 3; i++) ASSERT_TRUE(shell_loop_iteration());
        for (const scene& sc : scenes) {
            if (sc.background) menu_load_background(white_bmp.c_str());
            game_started = sc.started;
            open_menu();
            for (int tab = 0; tab < TAB_COUNT; tab++) {
                menu_show_tab(tab);
                menu.focus = FOCUS_ROWS;
                memset(ppu.framebuffer, 0x30, sizeof ppu.framebuffer);   // white in both palettes
                memset(ppu.line_mask, 0, sizeof ppu.line_mask);
                drawn.clear();
                font_observe(collect);
                draw_menu();
                font_observe(nullptr);
                std::string where = std::string(sz.name) + ", " + sc.name + ", tab " + std::to_string(tab);
                EXPECT_GT(drawn.size(), 100u) << where;
                for (const std::string& f : low_contrast()) ADD_FAILURE() << where << ": " << f;
                std::string shot = shots + "/menu-on-white-" + sz.name + "-" + sc.name + "-tab" + std::to_string(tab) + ".png";
                EXPECT_EQ(0, write_window_png(shot.c_str())) << shot;
                SDL_RenderPresent(renderer);
            }
            if (sc.background) menu_free_background();
        }
        // The message box over the white game.
        memset(ppu.framebuffer, 0x30, sizeof ppu.framebuffer);
        osd("State saved to slot 1");
        drawn.clear();
        font_observe(collect);
        draw_game_ex(0);
        draw_overlays(1);
        font_observe(nullptr);
        EXPECT_GT(drawn.size(), 10u);
        for (const std::string& f : low_contrast()) ADD_FAILURE() << sz.name << ", message: " << f;
        SDL_RenderPresent(renderer);
    }
    game_started = 0;
    cfg.display_mode = 0;
    window_size_idx = 1;
    apply_graphics();
}

}  // namespace
