// The menu's widget engine: tabs, rows, focus and capture over the bitmap font.
#pragma once
#include <SDL.h>
#include <cstdint>

// What a row is.
enum { ROW_BUTTON, ROW_CHOICE, ROW_NUMBER, ROW_BINDING, ROW_INFO, ROW_TEXT };
// What has the keys while a row is edited, and where the focus is.
enum { CAPTURE_NONE, CAPTURE_BINDING, CAPTURE_TEXT };
enum { FOCUS_TABS, FOCUS_ROWS };
// The code of a result word.
enum { UI_NOTHING, UI_ACTIVATED, UI_CHANGED, UI_CLOSE };

struct menu_row {
    const char* label;
    int kind;                    // ROW_
    int action;
    int* value;
    const char* const* choices;
    int choice_count;
    int min, max, step;
    const char* suffix;
    char text[800];
    int* pad;
    char* buf;
    int buf_size;
    int masked;
    const char* placeholder;
};

struct menu_tab {
    const char* name;
    menu_row* rows;
    int row_count;
    int selected;
};

struct menu_view {
    menu_tab* tabs;
    int tab_count;
    int cur_tab;
    int focus;                   // FOCUS_
    int capture;                 // CAPTURE_
    char saved_text[256];
    const char* title;
    const char* subtitle;
    const char* hint;
    char status[640];
    int translucent;
    SDL_Rect tab_rects[8];
    SDL_Rect row_rects[24];
    SDL_Rect less_rects[24];
    SDL_Rect more_rects[24];
    int hover_tab, hover_row;
};

// Result word: action << 32 | code (UI_).
inline uint64_t ui_result(int action, int code) { return (uint64_t)(uint32_t)action << 32 | (uint32_t)code; }

void ui_draw(SDL_Renderer* r, menu_view* v, int width, int height);
uint64_t ui_handle_event(menu_view* v, const SDL_Event* e);
void ui_select_first(menu_view* v);
