// Writes 24-bit RGB pictures as PNG files (stored DEFLATE blocks, no compression).
#pragma once
#include <cstdint>

// rgb: width * height * 3 bytes, rows from the top. Returns 0 when the whole file was
// written (through the player's-file writer of platform/files.h), -1 otherwise with no
// file of it left and an old file of that name kept.
int png_write_rgb(const char* path, int width, int height, const uint8_t* rgb);
