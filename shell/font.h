// The bitmap font: a 5 x 7 glyph atlas for the menu and on-screen messages.
#pragma once
#include <SDL.h>
#include <cstdint>

enum : uint32_t { C_DIM = 0xffa3978a, C_TEXT = 0xfff2eee8, C_ACCENT = 0xffa2c435 };

void font_init(SDL_Renderer* r);
void font_quit();
int font_width(const char* text, int scale);
void font_draw(SDL_Renderer* r, int x, int y, int scale, uint32_t colour, int shadow, const char* text);
int wrap_text(SDL_Renderer* r, int x, int y, int width, int scale, const char* text, int draw);
