// The game picture: palette conversion, filters, shader looks and the present target.
#pragma once
#include <SDL.h>
#include <cstdint>

extern uint32_t palette[512];
extern uint32_t frame_rgb[512 * 240];
extern int frame_w, frame_h;
extern const char* const shader_names[5];

void build_palette();
void frame_to_rgb(const SDL_Rect* src);
// Draws the game picture into the renderer's output (cleared first); no present.
void draw_game_ex(int preview);
// The destination of the last draw in output coordinates (the game picture region).
SDL_Rect draw_last_picture_rect();
// Destroys the picture textures (before the renderer goes).
void draw_shutdown();
// The render size used for a layout size, limited to what the renderer can hold.
void clamp_render_size(int* w, int* h);
