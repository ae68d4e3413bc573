// Applying the Graphics settings: the window or fullscreen mode, the palette, the remake's
// flags, pacing; the settings are written.
#include "shell/view/graphics.h"
#include "shell/view/config_file.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/layout.h"
#include "shell/view/pacing.h"
#include "core/ppu.h"
#include "remake/velmora.h"

// Puts the settings in cfg into effect. apply_graphics normalises the record, sets the flags for
// the sprite limit and the remake, rebuilds the palette, then switches the window's mode and
// writes the settings last. fit_window serves the windowed case: it starts from the wanted size,
// shrinks it to what the display and the renderer allow, and resizes or moves the window only
// where something changed. toggle_fullscreen changes display_mode and runs the whole of
// apply_graphics.
void fit_window() {
    if (!window) return;
    int w, h;
    window_size_for_config(&w, &h);
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect usable = {0, 0, 0, 0};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // The renderer's limit is in output pixels, which a high-density display has more of.
    int max_w = 0, max_h = 0, cw = 0, ch = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    SDL_RendererInfo info;
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && SDL_GetRendererOutputSize(renderer, &ow, &oh) == 0 &&
        cw > 0 && ch > 0) {
        // The texture limit converted to window units: 16384 with a 1920-wide window on a
        // 3840-pixel output gives 8192. A result of 0 means no limit to clamp_size.
        max_w = info.max_texture_width > 0 ? (int)((long long)info.max_texture_width * cw / (ow > 0 ? ow : cw)) : 0;
        max_h = info.max_texture_height > 0 ? (int)((long long)info.max_texture_height * ch / (oh > 0 ? oh : ch)) : 0;
    }
    fit_window_size(&w, &h, usable, left + right, top + bottom, max_w, max_h);
    if (cw != w || ch != h) SDL_SetWindowSize(window, w, h);
    int x, y;
    SDL_GetWindowPosition(window, &x, &y);
    int nx = x, ny = y;
    keep_window_on_screen(&nx, &ny, w, h, usable, top, left, bottom, right);
    if (nx != x || ny != y) SDL_SetWindowPosition(window, nx, ny);
}

void apply_graphics() {
    cfg.window_size = window_size_idx + 1;
    if (cfg.res_index >= 1 && cfg.res_index < n_res) {
        cfg.res_w = res_list[cfg.res_index][0];
        cfg.res_h = res_list[cfg.res_index][1];
    } else {
        cfg.res_index = cfg.res_w = cfg.res_h = 0;
    }
    ppu_no_sprite_limit = cfg.no_sprite_limit ? 1 : 0;
    velmora_enabled = cfg.velmora ? 1 : 0;
    // Music value 2 asks for the remake's music whatever the graphics are, 0 follows the graphics
    // setting, and other values leave it off. Without available music it is off in each case.
    velmora_music_enabled = velmora_music_available() && (cfg.music == 2 || (cfg.music == 0 && cfg.velmora));
    build_palette();
    if (window) {
        Uint32 flags = SDL_GetWindowFlags(window);
        // The desktop flag contains the plain fullscreen bit, so the whole mask is compared; the
        // bit alone would not tell the two modes apart.
        int desktop_fs = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        int exclusive = (flags & SDL_WINDOW_FULLSCREEN) && !desktop_fs;
        if (cfg.display_mode == 2) {
            int display = SDL_GetWindowDisplayIndex(window);
            SDL_DisplayMode mode = {};
            if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) mode = SDL_DisplayMode{};
            if (cfg.res_w > 0) {
                SDL_DisplayMode want = mode, got;
                want.w = cfg.res_w;
                want.h = cfg.res_h;
                if (SDL_GetClosestDisplayMode(display, &want, &got)) mode = got;
            }
            if (mode.w > 0) SDL_SetWindowDisplayMode(window, &mode);
            if (!exclusive) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        } else if (cfg.display_mode == 1) {
            if (!desktop_fs) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
            fit_window();
        }
        setup_sync();
    }
    write_config();
}

void toggle_fullscreen() {
    // Either fullscreen mode goes to windowed; the toggle after that gives desktop fullscreen (1),
    // not exclusive (2).
    cfg.display_mode = cfg.display_mode == 0 ? 1 : 0;
    apply_graphics();
}
