// Every wide layout draws a game pixel 1.25 times wider than high, as a CRT showed it.
#include "shell/view/layout.h"
#include "shell/play/romload.h"
#include "shell/settings/config.h"
#include "shell/view/display.h"
#include "core/ppu.h"
#include "remake/velmora.h"
#include "widescreen/widescreen.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Works out which part of the frame is shown, where it lands in the output, how large the window
// is and which sizes the settings offer. pic_out_w and pic_out_h are shared state: integer_fill
// and fill_extent read them, and through these so do source_rect and dest_rect, so the output size
// has to be set first. source_rect picks the frame area and dest_rect places it, both from the
// same multiple and extents, so that they agree. refresh_gfx_info and walk_band set the output
// size themselves.
int pic_out_w, pic_out_h;

void layout_set_output(int w, int h) {
    pic_out_w = w;
    pic_out_h = h;
}
int res_list[RES_MAX][2];
const char* res_names[RES_MAX];
static char res_name_buf[RES_MAX][28];
int n_res;
char gfx_info_text[400];

static const double PIXEL_ASPECT = 1.25;

int source_lines() { return cfg.overscan ? 224 : 240; }

double aspect_ratio(int lines) {
    switch (cfg.aspect) {
    case 1: return 4.0 / 3.0;
    case 2: return 16.0 / 9.0;
    case 3: return 1.6;
    default: return 256.0 / lines;
    }
}

static int wide_aspect() { return cfg.aspect == 2 || cfg.aspect == 3; }

int integer_fill() {
    if (cfg.scaling != 0 || !wide_aspect() || cfg.display_mode == 0 || pic_out_w <= 0) return 0;
    int lines = source_lines();
    // 1920x1080 with 224 lines: 1080 / 224 = 4, and 256 x 4 x 1.25 = 1280 fits. At 1280x1200 the
    // height allows 5, but 1600 is too wide, so 4 remains.
    int n = pic_out_h / lines;
    while (n > 1 && 256.0 * n * PIXEL_ASPECT > pic_out_w + 0.5) n--;
    return std::max(1, n);
}

int fill_extent(int n, int* extra_lines, int* extra_cols) {
    int lines = source_lines();
    // 1920x1080 at n = 4 with 224 lines: 184 rows are left, 92 on a side, enough for 23 lines but
    // limited to the 8 that the crop removed. The 640 columns left over give 320 on a side, or 64
    // game pixels at 5 each.
    int rem = pic_out_h - lines * n;
    int half = rem - rem / 2;
    int e = 0;
    if (half > 0 && cfg.overscan) e = std::min(8, (half + n - 1) / n);
    double g = cfg.aspect == 0 ? n : n * PIXEL_ASPECT;
    double d = (pic_out_w - 256 * g) / 2;
    // Rounded up so that a partly visible column is still drawn; the small subtraction keeps
    // floating-point error from pushing an exact quotient up. 128 is the limit because the
    // 512-wide frame has 128 columns on each side of the game's 256.
    int f = d > 0 ? std::min(128, (int)std::ceil(d / g - 0.000001)) : 0;
    if (extra_lines) *extra_lines = e;
    if (extra_cols) *extra_cols = f;
    return f;
}

void source_rect(SDL_Rect* r) {
    int y = cfg.overscan ? 8 : 0, h = source_lines();
    int n = integer_fill();
    if (n > 0) {
        int e, f;
        fill_extent(n, &e, &f);
        *r = {128 - f, y - e, 256 + 2 * f, h + 2 * e};
        return;
    }
    if (!wide_aspect()) {
        *r = {0, y, 256, h};
        return;
    }
    int w = widescreen_visible_width(h, PIXEL_ASPECT, aspect_ratio(h));
    *r = {(512 - w) / 2, y, w, h};
}

// The fill branch takes its multiple and extents from pic_out_w and pic_out_h, so W and H must
// equal them there.
void dest_rect(int W, int H, int sw, int sh, SDL_Rect* r) {
    int lines = source_lines();
    int n = integer_fill();
    if (n > 0) {
        int e, f;
        fill_extent(n, &e, &f);
        double g = cfg.aspect == 0 ? n : n * PIXEL_ASPECT;
        // 1920x1080 at n = 4 with f = 64 and e = 8 has a 384x240 source: x = 320 - 320 = 0, w =
        // 1920, y = 92 - 32 = 60, h = 960.
        r->x = (int)std::floor((W - 256 * g) / 2 - f * g + 0.5);
        r->w = (int)std::floor(sw * g + 0.5);
        r->y = (H - lines * n) / 2 - e * n;
        r->h = sh * n;
        return;
    }
    if (cfg.scaling == 2) {
        *r = {0, 0, W, H};
        return;
    }
    double ratio = aspect_ratio(lines);
    if (cfg.scaling == 1) {
        // 1920x1080 at 4:3: the full width would need 1440 rows, so the height decides and the
        // picture is 1440x1080 at x = 240.
        int hh = (int)(W / ratio + 0.5);
        if (hh > H) {
            r->h = H;
            r->w = (int)(H * ratio + 0.5);
            r->x = (W - r->w) / 2;
            r->y = 0;
        } else {
            r->w = W;
            r->h = hh;
            r->x = 0;
            r->y = (H - hh) / 2;
        }
        return;
    }
    int m = H / sh;
    if (m <= 1) {
        m = 1;
    } else {
        // Takes the largest multiple whose width fits too. 1000x960 at 4:3 with 240 lines starts
        // at 4, which needs 1280 columns; 3 needs 960 and is taken, giving 960x720 at 20,120.
        // Multiple 1 is used even where it does not fit.
        int best = 1;
        for (int k = m; k >= 2; k--) {
            if ((int)(k * sh * ratio + 0.5) <= W) {
                best = k;
                break;
            }
        }
        m = best;
    }
    r->w = (int)(m * sh * ratio + 0.5);
    r->h = m * sh;
    r->x = (W - r->w) / 2;
    r->y = (H - r->h) / 2;
}

void clamp_size(int* w, int* h, int max_w, int max_h) {
    if (max_w <= 0 || max_h <= 0 || (*w <= max_w && *h <= max_h)) return;
    // The tighter side takes its limit exactly, the other follows (rounded down).
    long long W = *w, H = *h;
    // Compares the two ratios by cross-multiplying. 1600x1200 into 1280x1000: 1536000 <= 1600000,
    // so the width is the tighter side and the result is 1280x960.
    if ((long long)max_w * H <= (long long)max_h * W) {
        *w = max_w;
        *h = (int)std::max(1LL, H * max_w / W);
    } else {
        *h = max_h;
        *w = (int)std::max(1LL, W * max_h / H);
    }
}

void fit_window_size(int* w, int* h, const SDL_Rect& usable, int border_w, int border_h, int max_w, int max_h) {
    if (usable.w > 0 && usable.h > 0)
        clamp_size(w, h, std::max(1, usable.w - border_w), std::max(1, usable.h - border_h));
    clamp_size(w, h, max_w, max_h);
}

void keep_window_on_screen(int* x, int* y, int w, int h, const SDL_Rect& usable, int top, int left, int bottom,
                           int right) {
    // x and y place the client area, so the borders are counted around it. With a usable width of
    // 1920 from 0, a right border of 8 and a 1000-wide window, x = 1500 becomes 912.
    if (usable.w <= 0 || usable.h <= 0) return;
    // The right and bottom edges first, so that a window larger than the area keeps its top
    // left corner (and its title bar) on the screen.
    *x = std::min(*x, usable.x + usable.w - right - w);
    *y = std::min(*y, usable.y + usable.h - bottom - h);
    *x = std::max(*x, usable.x + left);
    *y = std::max(*y, usable.y + top);
}

void window_size_for_config(int* w, int* h) {
    if (cfg.res_w > 0) {
        *w = cfg.res_w;
        *h = cfg.res_h;
        return;
    }
    SDL_Rect src;
    // The old width is put back after the call, as the fullscreen layout still reads it.
    int save = pic_out_w;
    pic_out_w = 0;   // a window never uses integer fill
    source_rect(&src);
    pic_out_w = save;
    *h = cfg.window_size * src.h;
    *w = (int)(*h * aspect_ratio(src.h) + 0.5);
}

void layout_size(int* w, int* h) {
    *w = *h = 0;
    if (renderer) SDL_GetRendererOutputSize(renderer, w, h);
    if (cfg.display_mode == 1 && cfg.res_w > 0) {
        *w = cfg.res_w;
        *h = cfg.res_h;
    }
}

int walk_band() {
    if (!cfg.walk_to_edge || !wide_aspect() || !renderer) return 0;
    layout_size(&pic_out_w, &pic_out_h);
    int n = integer_fill();
    if (n == 0) {
        SDL_Rect src;
        source_rect(&src);
        return 128 - src.x;
    }
    double g = n * PIXEL_ASPECT;
    double d = (pic_out_w - 256 * g) / 2;
    if (d <= 0) return 0;
    // Rounded down, unlike fill_extent, so that only columns wholly on the screen count. With an
    // output 1906 wide at n = 4, 313 / 5 = 62.6 gives 62 here and 63 there.
    return std::min(128, (int)(d / g + 0.000001));
}

void add_res(int w, int h) {
    // Zero sizes are refused, so build_res_list can pass an unset cfg.res_w and cfg.res_h.
    // Repeats, such as one size listed at several refresh rates, are dropped.
    if (w < 1 || h < 1 || n_res >= RES_MAX) return;
    for (int i = 0; i < n_res; i++)
        if (res_list[i][0] == w && res_list[i][1] == h) return;
    res_list[n_res][0] = w;
    res_list[n_res][1] = h;
    n_res++;
}

void build_res_list() {
    SDL_DisplayMode desk = {};
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0) display = 0;
    if (SDL_GetDesktopDisplayMode(display, &desk) != 0) desk = SDL_DisplayMode{};
    n_res = 1;
    res_list[0][0] = res_list[0][1] = 0;
    int modes = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modes; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w >= 1024 && m.h >= 600) add_res(m.w, m.h);
    }
    add_res(1920, 1080);
    add_res(3840, 2160);
    add_res(cfg.res_w, cfg.res_h);
    // Insertion sort of entries 1 onward by width, then height.
    for (int i = 2; i < n_res; i++) {
        int w = res_list[i][0], h = res_list[i][1], j = i;
        while (j > 1 && (res_list[j - 1][0] > w || (res_list[j - 1][0] == w && res_list[j - 1][1] > h))) {
            res_list[j][0] = res_list[j - 1][0];
            res_list[j][1] = res_list[j - 1][1];
            j--;
        }
        res_list[j][0] = w;
        res_list[j][1] = h;
    }
    // Looked up after the sort, which may have moved the chosen size; 0, the automatic entry,
    // stays when nothing matches.
    cfg.res_index = 0;
    for (int i = 1; i < n_res; i++)
        if (res_list[i][0] == cfg.res_w && res_list[i][1] == cfg.res_h) cfg.res_index = i;
    for (int i = 0; i < n_res; i++) {
        if (i == 0) snprintf(res_name_buf[0], sizeof res_name_buf[0], "Auto (window size)");
        else
            snprintf(res_name_buf[i], sizeof res_name_buf[i], "%dx%d%s", res_list[i][0], res_list[i][1],
                     (res_list[i][0] == desk.w && res_list[i][1] == desk.h) ? " (screen)" : "");
        res_names[i] = res_name_buf[i];
    }
}

static const char* best_aspect_name(double ratio) {
    if (ratio > 1.7) return "16:9 (widescreen)";
    if (ratio > 1.55) return "16:10 (widescreen)";
    return "4:3 (CRT)";
}

// 1920x1080 is 1.78 and gives 2, 1920x1200 is 1.6 and gives 3, 1024x768 is 1.33 and gives 1. The
// limits must match those in best_aspect_name.
static int best_aspect(double ratio) { return ratio > 1.7 ? 2 : ratio > 1.55 ? 3 : 1; }

void refresh_gfx_info() {
    if (!renderer) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    const char* word = cfg.display_mode == 2 ? "display mode" : cfg.display_mode == 0 ? "window" : "screen";
    if (cfg.display_mode == 1 && cfg.res_w > 0) {
        word = "render size";
        W = cfg.res_w;
        H = cfg.res_h;
    }
    pic_out_w = W;
    pic_out_h = H;
    SDL_Rect src, dst;
    source_rect(&src);
    dest_rect(W, H, src.w, src.h, &dst);

    char note_a[300] = "";
    int exact_missing = 0;
    if (cfg.display_mode == 2 && cfg.res_w > 0 && window) {
        int display = SDL_GetWindowDisplayIndex(window);
        exact_missing = 1;
        int modes = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < modes; i++) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w == cfg.res_w && m.h == cfg.res_h) exact_missing = 0;
        }
    }
    if (exact_missing) {
        snprintf(note_a, sizeof note_a,
                 "\nThis display has no %dx%d mode, so its %dx%d mode is used. Fullscreen (not exclusive) renders at the chosen size instead.",
                 cfg.res_w, cfg.res_h, W, H);
    } else if (H > 0 && (dst.w < W - 1 || dst.h < H - 1)) {
        double r = (double)W / H;
        int best = best_aspect(r);
        // A shortfall of one pixel is taken as rounding, not as a bar.
        int bars_x = dst.w < W - 1, bars_y = dst.h < H - 1;
        if (bars_x && bars_y && cfg.scaling == 0) {
            snprintf(note_a, sizeof note_a, "\nBorders: Integer only uses whole multiples. Fit uses the whole height.");
        } else if (cfg.aspect == best) {
            if (cfg.scaling == 0)
                snprintf(note_a, sizeof note_a, "\nInteger rounds down to a whole multiple. Fit fills the %s.", word);
        } else {
            int narrower = dst.w < W - 1;
            snprintf(note_a, sizeof note_a, "\n%s: the picture is %s than the %s. The %s aspect matches its shape.",
                     narrower ? "Bars at the sides" : "Bars above and below", narrower ? "taller" : "wider", word,
                     best_aspect_name(r));
        }
    }
    if (!note_a[0] && integer_fill() > 0)
        snprintf(note_a, sizeof note_a, "\nThe level fills the screen during play; other screens keep their bars.");

    static const char* const runahead_names[4] = {"Off", "1 frame", "2 frames", "3 frames"};
    char note_b[120] = "";
    if (velmora_drawn() && cfg.runahead >= 1 && cfg.runahead <= 3)
        snprintf(note_b, sizeof note_b,
                 "\nRun-ahead is off with the Velmora graphics: drawing them ahead takes too long. Arcade brings back your %s.",
                 runahead_names[cfg.runahead]);

    // The destination can reach past the output, so the size reported is that of the visible
    // overlap.
    int cw = std::min(W, dst.x + dst.w) - std::max(0, dst.x);
    int ch = std::min(H, dst.y + dst.h) - std::max(0, dst.y);
    snprintf(gfx_info_text, sizeof gfx_info_text, "Picture %dx%d in the %dx%d %s (%.1fx).%s%s%s", cw, ch, W, H, word,
             src.h > 0 ? (double)dst.h / src.h : 0.0, note_a, "", note_b);
}
