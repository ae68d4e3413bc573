// Stand-in until the menu is built: a dimmed picture of the game behind an empty menu;
// Return starts or resumes the game, Escape resumes a started game, Quit is the window's.
#include "shell/menu.h"
#include "shell/audio_out.h"
#include "shell/draw.h"
#include "shell/romload.h"
#include "shell/shell.h"
#include "shell/touchpad.h"

menu_view menu;

void build_menu() {
    menu = menu_view{};
    menu.title = "VS. QUILLRUN";
    menu.subtitle = "native port";
    menu.hover_tab = menu.hover_row = -1;
}

void open_menu() {
    state = 0;
    touchpad_release_all();
    menu.capture = 0;
    menu.cur_tab = 0;
    menu.focus = 1;
    audio_out_clear();
}

void draw_menu() {
    SDL_SetRenderDrawColor(renderer, 14, 18, 22, 255);
    SDL_RenderClear(renderer);
    if (rom_ok) {
        draw_game_ex(!game_started);
        int w, h;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 8, 12, 16, game_started ? 185 : 160);
        SDL_Rect all = {0, 0, w, h};
        SDL_RenderFillRect(renderer, &all);
    }
    int w, h;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    ui_draw(renderer, &menu, w, h);
}

void draw_overlays(int show) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    (void)show;
}

void menu_action(uint64_t result) {
    int code = (int)(uint32_t)result, action = (int)(result >> 32);
    if (code == 3) {
        if (rom_ok && game_started) start_game();
    } else if (code == 1 && action == 1) {
        start_game();
    }
}

void refresh_play_items() {}
void refresh_rom_items() { refresh_play_items(); }
void refresh_update_items() {}
void layout_audio() {}
void layout_gfx() {}
void menu_gfx_info_changed(const char*) {}
void menu_controls_changed() {}
void menu_show_tab(int tab) {
    menu.cur_tab = tab;
    ui_select_first(&menu);
}
int menu_capturing() { return menu.capture != 0; }
