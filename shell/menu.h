// The menu's contents: seven tabs of settings and actions, and what is drawn behind it.
#pragma once
#include "shell/notify.h"
#include "shell/ui.h"
#include <cstdint>

extern menu_view menu;
extern int state;                       // what is shown: 0 the menu, 1 the game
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
void menu_action(uint64_t result);
void refresh_play_items();
void refresh_rom_items();
void refresh_update_items();
void layout_audio();
// Rebuilds the visible Graphics rows.
void layout_gfx();
// The Controls tab's hint after a controller was added or removed.
void menu_controls_changed();
// Makes a tab current with its first selectable row.
void menu_show_tab(int tab);
// 1 while a binding row or text field has the capture.
int menu_capturing();
// 1 when a release page address may be opened: https on the release host, nothing odd in it.
int release_page_ok(const char* url);
