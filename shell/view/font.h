// The bitmap font: a 5 x 7 glyph atlas for the menu and on-screen messages.
#pragma once
#include <SDL.h>
#include <cstdint>

// Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
enum : uint32_t { C_DIM = 0xffa3978a, C_TEXT = 0xfff2eee8, C_ACCENT = 0xffa2c435 };

// Builds the atlas for the renderer (after the renderer exists).
void font_init(SDL_Renderer* r);
// Destroys the atlas (before the renderer goes).
void font_quit();
int font_ready();
// 6 x scale per byte.
int font_width(const char* text, int scale);
// One line; with shadow a black copy one scale step right and down first.
void font_draw(SDL_Renderer* r, int x, int y, int scale, uint32_t colour, int shadow, const char* text);
// One line in the colour, no shadow; bytes outside 32-127 are drawn as '?'.
void draw_raw(SDL_Renderer* r, int x, int y, int scale, uint32_t colour, const char* text);
// Word-wraps to width pixels (a word wider than a line is broken where the line ends); the
// number of lines, drawn in the colour when draw is set (line i at y + 9i x scale).
int font_wrap(SDL_Renderer* r, int x, int y, int width, int scale, uint32_t colour, const char* text, int draw);
// The same in C_DIM.
int wrap_text(SDL_Renderer* r, int x, int y, int width, int scale, const char* text, int draw);
// A glyph's column (0-4) as a byte, bit 0 the top row; bytes outside 32-127 give the
// question mark's.
uint8_t font_glyph_column(unsigned char ch, int column);
// Called with the place of the ink of every glyph drawn but a space, the character drawn
// there and its colour word (null: nobody watches).
typedef void (*font_glyph_fn)(SDL_Renderer* r, const SDL_Rect* glyph, unsigned char ch, uint32_t colour);
void font_observe(font_glyph_fn fn);
