// Which part of the game's picture is shown and where it lands on the output.
#pragma once
#include <SDL.h>

enum { RES_MAX = 40 };

extern int pic_out_w, pic_out_h;        // the area laid out for (0 width: no integer fill)
// Sets the area the next layout is for.
void layout_set_output(int w, int h);
extern int res_list[RES_MAX][2];
extern const char* res_names[RES_MAX];
extern int n_res;
extern char gfx_info_text[400];         // the Graphics tab's picture text

// The display aspect ratio of the setting (aspect 0: 256 / lines).
double aspect_ratio(int lines);
// Lines shown: 224 with overscan crop, else 240.
int source_lines();
void source_rect(SDL_Rect* r);
int integer_fill();
int fill_extent(int n, int* extra_lines, int* extra_cols);
void dest_rect(int W, int H, int sw, int sh, SDL_Rect* r);
void window_size_for_config(int* w, int* h);
// Shrinks w x h with its aspect to fit max_w x max_h (a zero maximum: no limit).
void clamp_size(int* w, int* h, int max_w, int max_h);
// A window's inner size fitted, its shape kept, into the usable area of its display (less
// its borders; an empty area: no limit) and into the renderer's largest texture (0: none).
void fit_window_size(int* w, int* h, const SDL_Rect& usable, int border_w, int border_h, int max_w, int max_h);
// Moves a window of w x h at (x, y), as little as needed, so that it and its borders lie
// in the usable area.
void keep_window_on_screen(int* x, int* y, int w, int h, const SDL_Rect& usable, int top, int left, int bottom,
                           int right);
int walk_band();
void add_res(int w, int h);
// Builds the resolution list from the window's display.
void build_res_list();
// Rebuilds gfx_info_text for the current output.
void refresh_gfx_info();
// The size the picture is laid out for: the output, or the render size in fullscreen.
void layout_size(int* w, int* h);
