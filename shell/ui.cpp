// Minimal widget engine until the menu is built: Return starts or resumes the game,
// Escape closes the menu.
#include "shell/ui.h"

void ui_draw(SDL_Renderer*, menu_view*, int, int) {}

uint64_t ui_handle_event(menu_view* v, const SDL_Event* e) {
    (void)v;
    // Key repeats are skipped, so holding Return gives one result instead of a stream of them.
    if (e->type == SDL_KEYDOWN && !e->key.repeat) {
        SDL_Keycode k = e->key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE) return ui_result(1, 1);
        if (k == SDLK_ESCAPE) return ui_result(0, 3);
    }
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
        if (e->cbutton.button == SDL_CONTROLLER_BUTTON_A) return ui_result(1, 1);
        if (e->cbutton.button == SDL_CONTROLLER_BUTTON_START) return ui_result(0, 3);
    }
    return 0;
}

void ui_select_first(menu_view* v) {
    // With no tabs, or cur_tab out of range, no selection is touched.
    if (!v->tabs || v->cur_tab < 0 || v->cur_tab >= v->tab_count) return;
    menu_tab& t = v->tabs[v->cur_tab];
    // Row 0 stays selected when the tab is empty or holds only rows of kind 4. Kinds 4, 4, 1
    // select row 2.
    t.selected = 0;
    for (int i = 0; i < t.row_count; i++)
        if (t.rows[i].kind != 4) {
            t.selected = i;
            return;
        }
}
