// Writes 24-bit RGB pictures as PNG files (stored DEFLATE blocks, no compression).
#pragma once
#include <cstdint>

// rgb: width * height * 3 bytes, rows from the top. Returns 0 when the whole
// file was written and closed, -1 otherwise (an unfinished file is removed).
int png_write_rgb(const char* path, int width, int height, const uint8_t* rgb);
