// The menu's contents: seven tabs of settings and actions, and what is drawn behind it.
#pragma once
#include "shell/play/notify.h"
#include "shell/view/ui.h"
#include <cstdint>

// The tabs, in their order.
enum { TAB_PLAY, TAB_GFX, TAB_AUDIO, TAB_CONTROLS, TAB_CABINET, TAB_ROM, TAB_UPDATES, TAB_COUNT };
// The rows' actions (the high word of a result).
enum {
    ACT_NONE, ACT_START, ACT_RESET, ACT_SAVE_STATE, ACT_LOAD_STATE, ACT_END_GAME, ACT_QUIT, ACT_CHOOSE_ROM,
    ACT_CHOOSE_REMAKE, ACT_RESET_BINDINGS, ACT_UPDATE, ACT_GRAPHICS, ACT_VOLUME, ACT_AUDIO_LATENCY, ACT_BINDING,
    ACT_SLOT, ACT_CABINET, ACT_MUSIC
};
// What is shown.
enum { SHOWN_MENU, SHOWN_GAME };
// What the menu asks of the program after an action.
enum { MENU_GO_ON, MENU_QUIT, MENU_QUIT_RESTART };

extern menu_view menu;
extern int state;                       // SHOWN_MENU or SHOWN_GAME
extern char osd_text[200];              // the on-screen message
extern uint64_t osd_until;              // shown while SDL_GetTicks64 is below this

// Sets the on-screen message for 2.2 s and prints it.
void osd(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for 300 ms, not printed (rewind steps).
void osd_short(const char* text);
// The view's part of a change in the play layer.
void menu_on_play(play_change change);

void build_menu();
void open_menu();
void draw_menu();
void draw_overlays(int show);
// Carries out a result of the widget engine; MENU_ what the program should do next.
int menu_action(uint64_t result);
// An event while the menu is shown (keys, mouse, pads); MENU_ as menu_action.
int menu_handle_event(const SDL_Event* e);
// The current tab.
int menu_current_tab();
// The optional picture behind the menu: loaded from the path when it exists; freed.
void menu_load_background(const char* path);
void menu_free_background();
void refresh_play_items();
void refresh_rom_items();
void refresh_update_items();
void layout_audio();
// Rebuilds the visible Graphics rows.
void layout_gfx();
// The Controls tab's hint after a controller was added or removed.
void menu_controls_changed();
// The sound could not start: the Audio tab and the status line say so, and why.
void menu_sound_failed(const char* what, const char* why);
// Makes a tab current with its first selectable row.
void menu_show_tab(int tab);
// 1 while a binding row or text field has the capture.
int menu_capturing();
// 1 when a release page address may be opened: https on the release host, nothing odd in it.
int release_page_ok(const char* url);
