// Applying the Graphics settings: the window or fullscreen mode, the palette, the remake's
// flags, pacing; the settings are written.
#include "shell/graphics.h"
#include "shell/config.h"
#include "shell/display.h"
#include "shell/draw.h"
#include "shell/layout.h"
#include "shell/pacing.h"
#include "core/ppu.h"
#include "remake/velmora.h"

void apply_graphics() {
    cfg.window_size = window_size_idx + 1;
    // Entry 0 or an index outside the list means automatic, stored as 0 x 0.
    if (cfg.res_index >= 1 && cfg.res_index < n_res) {
        cfg.res_w = res_list[cfg.res_index][0];
        cfg.res_h = res_list[cfg.res_index][1];
    } else {
        cfg.res_index = cfg.res_w = cfg.res_h = 0;
    }
    ppu_no_sprite_limit = cfg.no_sprite_limit ? 1 : 0;
    velmora_enabled = cfg.velmora ? 1 : 0;
    velmora_music_enabled = velmora_music_available() && (cfg.music == 2 || (cfg.music == 0 && cfg.velmora));
    build_palette();
    if (window) {
        Uint32 flags = SDL_GetWindowFlags(window);
        // The desktop flag contains the plain fullscreen bit, so the whole mask is compared;
        // testing for any common bit would take exclusive mode for desktop mode.
        int desktop_fs = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        int exclusive = (flags & SDL_WINDOW_FULLSCREEN) && !desktop_fs;
        if (cfg.display_mode == 2) {
            int display = SDL_GetWindowDisplayIndex(window);
            SDL_DisplayMode mode = {};
            // A zeroed mode has width 0, which skips the mode change below unless a closest match
            // is found.
            if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) mode = SDL_DisplayMode{};
            if (cfg.res_w > 0) {
                SDL_DisplayMode want = mode, got;
                want.w = cfg.res_w;
                want.h = cfg.res_h;
                // Without a close match the desktop's mode stays.
                if (SDL_GetClosestDisplayMode(display, &want, &got)) mode = got;
            }
            if (mode.w > 0) SDL_SetWindowDisplayMode(window, &mode);
            if (!exclusive) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        } else if (cfg.display_mode == 1) {
            if (!desktop_fs) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // Fullscreen is left before the window is measured and sized, and a window that
            // already fits is not touched.
            if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
            int w, h, cw, ch;
            window_size_for_config(&w, &h);
            SDL_GetWindowSize(window, &cw, &ch);
            if (cw != w || ch != h) SDL_SetWindowSize(window, w, h);
        }
        // Runs after the window has taken its new mode.
        setup_sync();
    }
    write_config();
}

void toggle_fullscreen() {
    // Both kinds of fullscreen go back to windowed, and from there the key leads to desktop
    // fullscreen, so exclusive mode is not restored.
    cfg.display_mode = cfg.display_mode == 0 ? 1 : 0;
    apply_graphics();
}
