// Stand-in until the bitmap font is built: measures text, draws nothing.
#include "shell/font.h"
#include <cstring>

void font_init(SDL_Renderer*) {}
void font_quit() {}
int font_width(const char* text, int scale) { return 6 * scale * (int)strlen(text); }
void font_draw(SDL_Renderer*, int, int, int, uint32_t, int, const char*) {}
int wrap_text(SDL_Renderer*, int, int, int, int, const char*, int) { return 0; }
