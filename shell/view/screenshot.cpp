/*
 * Turns 32-bit pixels, either the game picture converted by frame_to_rgb or the renderer's output
 * read back, into packed RGB bytes for the PNG writer. Both picture functions end in
 * write_png_rgb32 and pass on its result; an empty size gives -1 before anything is allocated.
 */
#include "shell/view/screenshot.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/layout.h"
#include "core/png.h"
#include <cstdlib>
#include <vector>

int write_png_rgb32(const char* path, const uint32_t* pixels, int width, int height) {
    if (width < 1 || height < 1) return -1;
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        rgb[3 * i] = (uint8_t)(pixels[i] >> 16);
        rgb[3 * i + 1] = (uint8_t)(pixels[i] >> 8);
        rgb[3 * i + 2] = (uint8_t)pixels[i];
    }
    return png_write_rgb(path, width, height, rgb.data());
}

int write_frame_png(const char* path) {
    SDL_Rect src;
    source_rect(&src);
    // Undoes an equal crop at top and bottom: y = 8 with h = 224 becomes y = 0 with h = 240.
    if (src.y > 0) {
        src.h += 2 * src.y;
        src.y = 0;
    }
    frame_to_rgb(&src);
    return write_png_rgb32(path, frame_rgb, frame_w, frame_h);
}

int write_window_png(const char* path) {
    int w = 0, h = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w < 1 || h < 1) return -1;
    std::vector<uint32_t> px((size_t)w * h);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) != 0) return -1;
    return write_png_rgb32(path, px.data(), w, h);
}
