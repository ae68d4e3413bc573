// PNG images of the game picture and of the window.
#pragma once
#include <cstdint>

// 0 or -1.
int write_png_rgb32(const char* path, const uint32_t* pixels, int width, int height);
// The game picture at its own resolution (the cropped overscan lines included).
int write_frame_png(const char* path);
// What was drawn last into the renderer's output.
int write_window_png(const char* path);
