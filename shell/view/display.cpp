/*
 * Keeps the window and its renderer in two globals that are null while nothing is open, which the
 * functions here test before use. display_open makes the window first because the renderer is
 * created on it, and a failure of either leaves through one exit that reports the error and closes
 * what was opened.
 */
#include "shell/view/display.h"
#include "shell/play/romload.h"
#include "shell/view/icon_data.h"
#include "core/sys.h"
#include "platform/system.h"
#include <cstdio>

SDL_Window* window;
SDL_Renderer* renderer;

static const char* const WINDOW_TITLE = "VS. Quillrun (native port)";

static int fail_window() {
    const char* err = SDL_GetError();
    fprintf(stderr, "%s\n", err);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "VS. Quillrun", err, nullptr);
    // Closing comes last, since the SDL calls in it could overwrite the text err points to.
    display_close();
    return 0;
}

int display_open(int w, int h, Uint32 flags) {
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) return fail_window();
    // Pitch 256 is 64 pixels of 4 bytes.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom((void*)icon_rgba, 64, 64, 32, 256, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    if (const char* drv = plat_render_driver()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, drv);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return fail_window();
    return 1;
}

void display_close() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
}

void update_window_title() {
    if (!window) return;
    char title[128];
    snprintf(title, sizeof title, "%s%s", WINDOW_TITLE, (rom_ok && !sys.native) ? " [interpreter]" : "");
    SDL_SetWindowTitle(window, title);
}
