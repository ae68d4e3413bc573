// The menu's contents: seven tabs of settings and actions, the texts that explain the
// current state, what is drawn behind the menu, the on-screen message, and the actions.
#include "shell/view/menu.h"
#include "shell/play/notify.h"
#include "shell/play/romload.h"
#include "shell/play/states.h"
#include "shell/view/audio_out.h"
#include "shell/view/config_file.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/filedialog.h"
#include "shell/view/font.h"
#include "shell/view/graphics.h"
#include "shell/view/hotkeys.h"
#include "shell/view/input.h"
#include "shell/view/layout.h"
#include "shell/view/pads.h"
#include "shell/view/touchpad.h"
#include "core/sys.h"
#include "platform/files.h"
#include "remake/velmora.h"
#include "updater/updater.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

// The view handed to ui_draw and ui_handle_event. It points at the static tabs array below, so
// build_menu has to run before the menu is drawn or gets an event.
menu_view menu;
// What is on screen: open_menu sets SHOWN_MENU, and the PLAY_STARTED notice in menu_on_play sets
// SHOWN_GAME.
int state;
static SDL_Texture* bg_tex;             // the optional picture behind the menu
// Set together with bg_tex once the texture exists; draw_background divides by both the height and
// the ratio made from them.
static int bg_w, bg_h;
char osd_text[200];
// Deadline in SDL_GetTicks64 milliseconds. It starts at 0, so draw_overlays shows nothing until
// osd or osd_short has moved it ahead of the clock.
uint64_t osd_until;

// The rows of each tab, in their order.
enum { PLAY_START, PLAY_RESET, PLAY_SAVE, PLAY_LOAD, PLAY_SLOT, PLAY_SLOT_TEXT, PLAY_END, PLAY_QUIT, PLAY_ROWS };
// These number the rows of gfx_all, not the rows on screen: layout_gfx leaves some out, so a
// position in gfx_items can be lower than the constant.
enum {
    GFX_DISPLAY_MODE, GFX_RESOLUTION, GFX_WINDOW_SIZE, GFX_SCALING, GFX_GRAPHICS, GFX_ASPECT, GFX_COLORS,
    GFX_FILTER, GFX_SHADER, GFX_STRENGTH, GFX_OVERSCAN, GFX_SPRITES, GFX_LOW_LATENCY, GFX_RUNAHEAD, GFX_TEXT,
    GFX_ROWS
};
enum { AUD_VOLUME, AUD_MUSIC, AUD_LATENCY, AUD_TEXT, AUD_ROWS };
// The binding rows come first, so a row number below BIND_COUNT is also the index into
// key_bindings, pad_bindings and binding_labels. refuse_fixed relies on this.
enum { CTL_DEFAULTS = BIND_COUNT, CTL_PAD_TEXT, CTL_KEYS_TEXT, CTL_ROWS };
enum { CAB_COINAGE, CAB_LIVES, CAB_EXTRA_LIFE, CAB_TIMER, CAB_CONTINUE, CAB_TEXT, CAB_READ_TEXT, CAB_ROWS };
enum { ROM_TEXT, ROM_CHOOSE, ROM_CURRENT, ROM_REMAKE_TEXT, ROM_CHOOSE_REMAKE, ROM_REMAKE_CURRENT, ROM_ROWS };
enum { UPD_TEXT, UPD_BUTTON, UPD_MESSAGE, UPD_ROWS };

static const char* const display_modes[] = {"Windowed", "Fullscreen", "Fullscreen (exclusive)"};
static const char* const window_sizes[] = {"1x", "2x", "3x", "4x", "5x", "6x"};
static const char* const scalings[] = {"Integer (exact pixels)", "Fit (fills the screen)", "Stretch (distorts)"};
static const char* const graphics_names[] = {"Arcade", "Velmora"};
static const char* const aspects[] = {"Square pixels 8:7", "4:3 (CRT)", "16:9 (widescreen)", "16:10 (widescreen)"};
static const char* const colour_names[] = {"Arcade (RGB monitor)", "NES (composite)"};
static const char* const filters[] = {"Nearest", "Linear", "Sharp"};
static const char* const shader_choice_names[] = {"Off", "Scanlines", "CRT", "CRT curved", "Glow"};
static const char* const strength_names[] = {"Light", "Medium", "Strong"};
static const char* const off_on[] = {"Off", "On"};
static const char* const sprite_limits[] = {"8 per line (original)", "Unlimited (no flicker)"};
static const char* const runahead_names[] = {"Off", "1 frame", "2 frames", "3 frames"};
// A list of one entry, which leaves the run-ahead row visible but with nothing else to pick.
static const char* const runahead_locked[] = {"Off (Velmora graphics)"};
// The position in the list is the stored setting: set_music_enabled reads 0 as following the
// graphics and 2 as Velmora. Reordering the names would change what a saved setting means.
static const char* const music_names[] = {"As the graphics", "Arcade", "Velmora"};
static const char* const latency_names[] = {"Low", "Normal", "Safe"};
static const char* const coinage_names[] = {"Free play", "1 coin, 1 credit", "2 coins, 1 credit", "3 coins, 1 credit",
                                            "1 coin, 2 credits", "1 coin, 3 credits", "1 coin, 4 credits",
                                            "1 coin, 5 credits"};
// The setting holds a position, not the number shown: 0 selects "3" and 1 selects "2".
static const char* const lives_names[] = {"3", "2"};
static const char* const bonus_names[] = {"100 coins", "150 coins", "200 coins", "250 coins"};
static const char* const timer_names[] = {"Normal", "Fast"};
static const char* const continue_names[] = {"4 lives", "3 lives"};

// Must stay in the order of the binding indices, because build_rows pairs label i with key and pad
// binding i.
static const char* const binding_labels[BIND_COUNT] = {
    "A (jump)", "B (run, fireball)", "Insert coin", "Start (1 player)", "Up", "Down", "Left", "Right",
    "Start (2 players)", "Rewind (hold)", "Fast-forward (hold)"};

static const char* const HINT_TOUCH = "Tap to choose.   In game: MENU at the top opens this menu";
static const char* const HINT_KEYS =
    "Arrows / Enter / Esc to navigate   Drop a .nes, .zip or Velmora .sfc file here to load it";
static const char* const CONTROLS_TOUCH =
    "On the screen: d-pad, B, A, COIN (insert coin), START (1 player), and MENU for this menu (Back works too). "
    "The small button at the top right switches them off and on. A controller can be used as well: the screen's "
    "controls step aside until you touch it again.";
static const char* const CONTROLS_KEYS =
    "Menu: Start + Insert coin together, Esc, Guide or LB. Fast-forward within 1.5 s after a rewind goes forward "
    "again to where it began. P pause, F5 / F8 save / load, F6 / F7 slot, F11 fullscreen, F12 screenshot, Ctrl+R "
    "reset.";
static const char* const CABINET_1 =
    "The board's DIP switches. Free play: Start begins a game. With coins: Insert coin first, one coin per press; a "
    "two-player game takes two credits.";
static const char* const CABINET_2 =
    "The board reads its switches when it starts: in the launcher a change applies at once, during a game at the "
    "next reset (Play > Reset game).";
static const char* const ROM_1 =
    "This program contains no game data. It needs your own dump of the VS. Quillrun board: an iNES .nes file, or "
    "MAME's set (quilrnar.zip).";
static const char* const ROM_4 =
    "Remastered graphics: your own Velmora (SNES, USA) ROM gives the game the graphics of Velmora' Quillrun "
    "(Graphics tab).";
// Ends in a space because layout_audio joins it directly to AUDIO_BASE.
static const char* const AUDIO_MUSIC =
    "Music: Velmora plays the songs of Velmora (from its ROM) with the arcade's sound effects; As the graphics picks "
    "it with the Velmora graphics. ";
static const char* const AUDIO_BASE =
    "48 kHz with the NES mixer and output filters. Dynamic rate control holds the queue at the chosen latency; use "
    "Safe if sound stutters.";

static menu_tab tabs[8];
static menu_row play_items[PLAY_ROWS];
// The full set of rows. layout_gfx copies those that apply now into gfx_items, which is what the
// tab shows, so a lasting change to a row belongs here: one made in the copy is lost at the next
// layout.
static menu_row gfx_all[GFX_ROWS];
static menu_row gfx_items[GFX_ROWS];
// Same split as for graphics: the full set here, the rows shown in aud_items, filled by
// layout_audio.
static menu_row aud_all[AUD_ROWS];
static menu_row aud_items[AUD_ROWS];
static menu_row ctl_items[CTL_ROWS];
static menu_row cab_items[CAB_ROWS];
static menu_row rom_items[ROM_ROWS];
static menu_row upd_items[UPD_ROWS];
static int runahead_locked_value;       // stays 0 while the remake's graphics are drawn
// A writable buffer because the update button's row keeps its address: rewriting these characters
// changes the button without rebuilding the row.
static char update_label[40] = "Check for updates";
static char sound_off[240];             // why there is no sound, or empty

// The braces zero the whole row first, so fields a kind of row does not use are null or 0.
static menu_row row(int kind, const char* label, int action) {
    menu_row r{};
    r.kind = kind;
    r.label = label;
    r.action = action;
    return r;
}

static menu_row button(const char* label, int action) { return row(ROW_BUTTON, label, action); }

// value points at the setting itself, so a change in the menu lands there directly; menu_action
// then only has to apply and save it.
static menu_row choice(const char* label, int action, int* value, const char* const* names, int count) {
    menu_row r = row(ROW_CHOICE, label, action);
    r.value = value;
    r.choices = names;
    r.choice_count = count;
    return r;
}

static menu_row number(const char* label, int action, int* value, int lo, int hi, int step, const char* suffix) {
    menu_row r = row(ROW_NUMBER, label, action);
    r.value = value;
    r.min = lo;
    r.max = hi;
    r.step = step;
    r.suffix = suffix;
    return r;
}

// The text is copied into the row and cut to its size, so a later change to the source does not
// show until someone copies it again. Null gives an empty text.
static menu_row info(const char* text) {
    menu_row r = row(ROW_INFO, nullptr, ACT_NONE);
    snprintf(r.text, sizeof r.text, "%s", text ? text : "");
    return r;
}

// Works on real arrays only; a pointer would give the size of the pointer divided by that of an
// element.
#define COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// The pads found, and what the settings file's bindings lost to the fixed keys, until the
// player changes a binding.
static void controls_pad_text() {
    // The precisions bound how much of the note and of the pad summary goes in, so neither can
    // crowd out the help by its length. The separating space appears only when there is a note.
    snprintf(ctl_items[CTL_PAD_TEXT].text, sizeof ctl_items[CTL_PAD_TEXT].text,
             "%.450s%sEnter on a row, then press the new key or pad button. Pad: %.60s (its left stick is a d-pad too).",
             config_binding_note, config_binding_note[0] ? " " : "", input_controller_summary());
}

// Fills the full row sets once. Rows that hold settings keep pointers into cfg, so cfg must stay
// where it is; texts that depend on the current state start empty and are filled by the refresh
// functions.
static void build_rows() {
    play_items[PLAY_START] = button("Start game", ACT_START);
    play_items[PLAY_RESET] = button("Reset game", ACT_RESET);
    play_items[PLAY_SAVE] = button("Save state  (F5)", ACT_SAVE_STATE);
    play_items[PLAY_LOAD] = button("Load state  (F8)", ACT_LOAD_STATE);
    play_items[PLAY_SLOT] = number("Save state slot", ACT_SLOT, &cfg.state_slot, 1, 9, 1, nullptr);
    play_items[PLAY_SLOT_TEXT] = info("");
    play_items[PLAY_END] = button("End game", ACT_END_GAME);
    play_items[PLAY_QUIT] = button("Quit", ACT_QUIT);

    // The setting rows of this tab share one action, so a change to any of them ends in
    // apply_graphics.
    const int G = ACT_GRAPHICS;
    gfx_all[GFX_DISPLAY_MODE] = choice("Display mode", G, &cfg.display_mode, display_modes, COUNT(display_modes));
    // At least one choice even while the resolution list is empty. layout_gfx sets the list and
    // its count again, as the list can be built later than the rows.
    gfx_all[GFX_RESOLUTION] = choice("Resolution", G, &cfg.res_index, res_names, n_res > 0 ? n_res : 1);
    gfx_all[GFX_WINDOW_SIZE] = choice("Window size", G, &window_size_idx, window_sizes, COUNT(window_sizes));
    gfx_all[GFX_SCALING] = choice("Scaling", G, &cfg.scaling, scalings, COUNT(scalings));
    gfx_all[GFX_GRAPHICS] = choice("Graphics", G, &cfg.velmora, graphics_names, COUNT(graphics_names));
    gfx_all[GFX_ASPECT] = choice("Aspect ratio", G, &cfg.aspect, aspects, COUNT(aspects));
    gfx_all[GFX_COLORS] = choice("Colors", G, &cfg.colors, colour_names, COUNT(colour_names));
    gfx_all[GFX_FILTER] = choice("Filter", G, &cfg.filter, filters, COUNT(filters));
    gfx_all[GFX_SHADER] = choice("Shader", G, &cfg.shader, shader_choice_names, COUNT(shader_choice_names));
    gfx_all[GFX_STRENGTH] = choice("Shader strength", G, &cfg.shader_strength, strength_names, COUNT(strength_names));
    gfx_all[GFX_OVERSCAN] = choice("Overscan crop", G, &cfg.overscan, off_on, COUNT(off_on));
    gfx_all[GFX_SPRITES] = choice("Sprite limit", G, &cfg.no_sprite_limit, sprite_limits, COUNT(sprite_limits));
    gfx_all[GFX_LOW_LATENCY] = choice("Low-latency sync", G, &cfg.low_latency, off_on, COUNT(off_on));
    gfx_all[GFX_RUNAHEAD] = choice("Run-ahead", G, &cfg.runahead, runahead_names, COUNT(runahead_names));
    // Takes a copy of the text as it is now; refresh_gfx_text renews it.
    gfx_all[GFX_TEXT] = info(gfx_info_text);

    aud_all[AUD_VOLUME] = number("Volume", ACT_VOLUME, &cfg.volume, 0, 100, 5, "%");
    aud_all[AUD_MUSIC] = choice("Music", ACT_MUSIC, &cfg.music, music_names, COUNT(music_names));
    aud_all[AUD_LATENCY] = choice("Latency", ACT_AUDIO_LATENCY, &cfg.audio_latency, latency_names, COUNT(latency_names));
    aud_all[AUD_TEXT] = info(AUDIO_BASE);

    for (int i = 0; i < BIND_COUNT; i++) {
        ctl_items[i] = row(ROW_BINDING, binding_labels[i], ACT_BINDING);
        ctl_items[i].value = &cfg.key_bindings[i];
        ctl_items[i].pad = &cfg.pad_bindings[i];
    }
    ctl_items[CTL_DEFAULTS] = button("Reset to defaults", ACT_RESET_BINDINGS);
    ctl_items[CTL_PAD_TEXT] = info("");
    // Has to follow the line above, which replaces the whole row and would wipe the text.
    controls_pad_text();
    ctl_items[CTL_KEYS_TEXT] = info(touchpad_enabled() ? CONTROLS_TOUCH : CONTROLS_KEYS);

    cab_items[CAB_COINAGE] = choice("Coinage", ACT_CABINET, &cfg.coinage, coinage_names, COUNT(coinage_names));
    cab_items[CAB_LIVES] = choice("Lives", ACT_CABINET, &cfg.lives, lives_names, COUNT(lives_names));
    cab_items[CAB_EXTRA_LIFE] = choice("Extra life for", ACT_CABINET, &cfg.extra_life, bonus_names, COUNT(bonus_names));
    cab_items[CAB_TIMER] = choice("Timer", ACT_CABINET, &cfg.fast_timer, timer_names, COUNT(timer_names));
    cab_items[CAB_CONTINUE] = choice("Continue with", ACT_CABINET, &cfg.continue_lives, continue_names, COUNT(continue_names));
    cab_items[CAB_TEXT] = info(CABINET_1);
    cab_items[CAB_READ_TEXT] = info(CABINET_2);

    rom_items[ROM_TEXT] = info(ROM_1);
    rom_items[ROM_CHOOSE] = button("Choose ROM file...", ACT_CHOOSE_ROM);
    rom_items[ROM_CURRENT] = info("");
    rom_items[ROM_REMAKE_TEXT] = info(ROM_4);
    rom_items[ROM_CHOOSE_REMAKE] = button("Choose Velmora ROM...", ACT_CHOOSE_REMAKE);
    rom_items[ROM_REMAKE_CURRENT] = info("");

    upd_items[UPD_TEXT] = info("");
    upd_items[UPD_BUTTON] = button(update_label, ACT_UPDATE);
    upd_items[UPD_MESSAGE] = info("");
}

// The Graphics tab's picture text for the current output, and its rows.
static void refresh_gfx_text() {
    // The order matters: the text is rebuilt, copied into the full row set, and only then carried
    // to the visible rows by layout_gfx. Laying out first would show the previous text.
    refresh_gfx_info();
    snprintf(gfx_all[GFX_TEXT].text, sizeof gfx_all[GFX_TEXT].text, "%s", gfx_info_text);
    layout_gfx();
}

// Builds everything from nothing: rows, then tabs, then the view, then the layouts and texts that
// write into them. Calling it again resets the selected rows, the current tab and the status line.
void build_menu() {
    build_rows();
    static const char* const names[TAB_COUNT] = {"Play", "Graphics", "Audio", "Controls", "Cabinet", "ROM", "Updates"};
    menu_row* rows[TAB_COUNT] = {play_items, gfx_items, aud_items, ctl_items, cab_items, rom_items, upd_items};
    // Graphics and Audio start at 0 because their row counts depend on what is loaded; layout_gfx
    // and layout_audio set them below.
    int counts[TAB_COUNT] = {COUNT(play_items), 0, 0, COUNT(ctl_items), COUNT(cab_items), COUNT(rom_items),
                             COUNT(upd_items)};
    // Clears the spare entry after the seven tabs too.
    for (int i = 0; i < 8; i++) tabs[i] = menu_tab{};
    for (int i = 0; i < TAB_COUNT; i++) tabs[i] = menu_tab{names[i], rows[i], counts[i], 0};
    // The first row here is plain text, so the selection starts on the button instead; the same
    // goes for Updates.
    tabs[TAB_ROM].selected = ROM_CHOOSE;
    tabs[TAB_UPDATES].selected = UPD_BUTTON;

    menu = menu_view{};
    menu.tabs = tabs;
    menu.tab_count = TAB_COUNT;
    menu.title = "VS. QUILLRUN";
    menu.subtitle = "native port";
    menu.hint = touchpad_enabled() ? HINT_TOUCH : HINT_KEYS;
    // -1 means the pointer is over nothing; 0 would mark the first tab and row.
    menu.hover_tab = menu.hover_row = -1;
    menu.cur_tab = 0;
    menu.focus = FOCUS_TABS;
    // The layouts come after the tabs are filled, since they store row counts there, and the texts
    // come after the view is cleared, since refresh_rom_items writes its status line.
    layout_gfx();
    layout_audio();
    refresh_rom_items();
    refresh_gfx_text();
    refresh_update_items();
}

// Shows a formatted message for 2.2 seconds and echoes it to standard output. Text beyond 199
// characters is cut, and a new message replaces the one showing.
void osd(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(osd_text, sizeof osd_text, fmt, ap);
    va_end(ap);
    osd_until = SDL_GetTicks64() + 2200;
    printf("%s\n", osd_text);
}

// For messages that come in quick succession: 0.3 seconds and no line on standard output. The text
// is not a format, so a percent sign in it is shown as it is.
void osd_short(const char* text) {
    snprintf(osd_text, sizeof osd_text, "%s", text);
    osd_until = SDL_GetTicks64() + 300;
}

void open_menu() {
    state = SHOWN_MENU;
    // Touches held when the menu opens are let go, so a control does not stay pressed behind it.
    touchpad_release_all();
    // Must be tested before capture is cleared, otherwise text input would stay on with nobody
    // taking the text.
    if (menu.capture == CAPTURE_TEXT) SDL_StopTextInput();
    menu.capture = CAPTURE_NONE;
    menu.cur_tab = TAB_PLAY;
    menu.focus = FOCUS_ROWS;
    // Acts on the current tab, so the tab is set first.
    ui_select_first(&menu);
    refresh_rom_items();
    // Drops the sound still queued from the game, which would otherwise play on into the menu.
    audio_out_clear();
}

void menu_load_background(const char* path) {
    // The picture is optional: a missing or unreadable file simply leaves the menu without one.
    if (!plat_file_exists(path)) return;
    SDL_Surface* s = SDL_LoadBMP(path);
    if (!s) return;
    // SDL reads this hint when a texture is created, so it has to be set before the next call. "1"
    // asks for linear filtering, which suits a picture scaled to any window size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    bg_tex = SDL_CreateTextureFromSurface(renderer, s);
    if (bg_tex) {
        bg_w = s->w;
        bg_h = s->h;
        printf("launcher background: %s\n", path);
    }
    // The texture has its own copy of the pixels, so the surface is freed whether or not the
    // texture was made.
    SDL_FreeSurface(s);
}

void menu_free_background() {
    if (bg_tex) SDL_DestroyTexture(bg_tex);
    // Null makes a second call harmless and sends draw_menu down its path without a picture.
    bg_tex = nullptr;
}

// The background picture covers the output with its own aspect ratio.
static void draw_background(int W, int H) {
    double ar = (double)bg_w / bg_h;
    // Height of the picture when scaled to the full width, rounded. A 1024x768 picture on
    // 1920x1080 gives 1440, which covers the height; it is placed at y = -180 so that the same
    // amount is cut above and below.
    int h2 = (int)(W / ar + 0.5);
    SDL_Rect d;
    if (h2 < H) {
        // Too low at full width, so the height is matched and the sides are cut instead. A
        // 1600x400 picture on 800x600 would be 200 high; it becomes 2400x600 at x = -800.
        int w2 = (int)(H * (double)bg_w / bg_h + 0.5);
        d = SDL_Rect{(W - w2) / 2, 0, w2, H};
    } else {
        d = SDL_Rect{0, (H - h2) / 2, W, h2};
    }
    SDL_RenderCopy(renderer, bg_tex, nullptr, &d);
}

static void darken(int W, int H, Uint8 alpha) {
    // Without blending the fill would replace the picture instead of dimming it.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 8, 12, 16, alpha);
    SDL_Rect all = {0, 0, W, H};
    SDL_RenderFillRect(renderer, &all);
}

// Draws back to front: a plain colour, then the game or the background picture, a dark veil over
// it, and the menu last. It returns at once when there is no renderer.
void draw_menu() {
    if (!renderer) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    SDL_SetRenderDrawColor(renderer, 14, 18, 22, 255);
    SDL_RenderClear(renderer);
    int behind = 0;
    // A running game is dimmed more than the launcher's backdrop, to keep the menu text readable
    // over it.
    Uint8 dim = game_started ? 185 : 160;
    if (rom_ok) {
        // The Graphics tab shows the game's picture even when a background picture exists, and
        // dims it little, so that the effect of a setting can be seen while it is changed.
        if (menu.cur_tab == TAB_GFX) {
            draw_game_ex(0);
            darken(W, H, 50);
        } else if (!bg_tex) {
            draw_game_ex(!game_started);
            darken(W, H, dim);
        } else {
            draw_background(W, H);
            darken(W, H, dim);
        }
        behind = 1;
    } else if (bg_tex && bg_w > 0 && bg_h > 0) {
        draw_background(W, H);
        darken(W, H, dim);
        behind = 1;
    }
    // Tells the menu whether there is a picture behind it; 0 means just the plain colour cleared
    // above.
    menu.translucent = behind;
    // Renewed on each frame this tab is drawn, before ui_draw reads the rows, because the text
    // depends on the output size and the window can change at any time.
    if (menu.cur_tab == TAB_GFX) refresh_gfx_text();
    ui_draw(renderer, &menu, W, H);
}

void draw_overlays(int show) {
    if (!renderer) return;
    // Set before the test of show, so the blend mode holds for later drawing even when no overlay
    // is drawn.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (!show) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    // Whole-number scale, one step per 240 lines, kept from 1 to 6: 1080 lines give 4, and 1680
    // give 6 where the division would give 7.
    int s = H < 240 ? 1 : H >= 1680 ? 6 : H / 240;
    int m = 6 * s;
    touchpad_draw(renderer, W, H);
    if (SDL_GetTicks64() < osd_until && osd_text[0]) {
        // A message wider than the output is wrapped, and the box grows a line at a time.
        int text_w = font_width(osd_text, s), room = W - 2 * m - 15 * s;
        // The box is 15 * s wider than its text: 9 * s before it for the bar and a gap, 6 * s
        // after it. For a 1920x1080 output s is 4 and the margin 24, so room is 1920 - 48 - 60 =
        // 1812 and the widest box, 1872, still leaves both margins.
        int lines = 1;
        if (text_w > room) {
            // Wraps once just for the number of lines: the box has to be sized and drawn before
            // the text that goes on top of it.
            lines = font_wrap(renderer, 0, 0, room, s, C_TEXT, osd_text, 0);
            text_w = room;
        }
        // 20 * s for one line and 9 * s for each further one: at scale 4, one line takes 80 pixels
        // and three take 152.
        int box_h = 20 * s + (lines - 1) * 9 * s;
        // At the bottom left as a rule, but at the top while the touch controls are visible.
        int x = m, y = touchpad_visible() ? m : H - box_h - m;
        SDL_Rect box = {x, y, text_w + 15 * s, box_h};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 10, 14, 18, 200);
        SDL_RenderFillRect(renderer, &box);
        SDL_SetRenderDrawColor(renderer, 53, 196, 162, 255);
        SDL_Rect bar = {x, y, 2 * s, box_h};
        SDL_RenderFillRect(renderer, &bar);
        font_wrap(renderer, x + 9 * s, y + 6 * s, room, s, C_TEXT, osd_text, 1);
    }
}

static void set_music_enabled() {
    // Setting 2 asks for this music outright, 0 follows the graphics setting, and 1 never turns it
    // on. None of them does without the music being available, so this runs again whenever that or
    // a setting changes.
    velmora_music_enabled = velmora_music_available() && (cfg.music == 2 || (cfg.music == 0 && cfg.velmora));
}

// A release page from the network is opened only when it is an https address on the
// release host; anything else could make the browser open whatever a reply names.
int release_page_ok(const char* url) {
    // The closing slash ends the host name, so a longer host that merely begins the same way does
    // not match.
    static const char prefix[] = "https://github.com/";
    // The comparison ignores case, as scheme and host names do, and leaves out the prefix's
    // terminating zero so that a path may follow.
    if (!url || strncasecmp(url, prefix, sizeof prefix - 1) != 0) return 0;
    // Read as unsigned so that bytes above 127 compare as large values, not negative ones. Spaces,
    // control characters, non-ASCII bytes, backslashes, quotes and angle brackets refuse the whole
    // address.
    for (const unsigned char* p = (const unsigned char*)url; *p; p++)
        if (*p <= 32 || *p >= 127 || *p == '\\' || *p == '"' || *p == '<' || *p == '>') return 0;
    return strlen(url) < 256;
}

// Polls the updater anew instead of trusting the label on the button, which may be older than the
// state. The branches follow the labels chosen in refresh_update_items, so the two have to be
// changed together.
static int update_button() {
    updater_info u;
    updater_poll(&u);
    // Both available states install when that is possible. When it is not, the first opens the
    // release page and the second falls through to a new check, as its label says.
    if ((u.state == UPDATER_AVAILABLE || u.state == UPDATER_AVAILABLE2) && u.can_install) {
        updater_install();
    } else if (u.state == UPDATER_AVAILABLE) {
        if (release_page_ok(u.page)) SDL_OpenURL(u.page);
        else fprintf(stderr, "menu: not opening the release page %.255s (not an https page on the release host)\n", u.page);
    } else if (u.state == UPDATER_INSTALLED) {
        // The restart is left to the caller, which gets the request through menu_action and
        // menu_handle_event.
        return MENU_QUIT_RESTART;
    } else {
        updater_check();
    }
    // Shows the state the press has led to without waiting for another refresh.
    refresh_update_items();
    return MENU_GO_ON;
}

// Kind 0 is the game's dump, 1 the remake's ROM. Without a file dialog the answer is a status text
// that tells the player to drop the file onto the window.
static void choose_file(int kind) {
    if (!file_dialog_available()) {
        if (kind == 0) set_dump_status("No file dialog on this system: drop the .nes file onto the window");
        else set_remake_status("No file dialog on this system: drop the .sfc file onto the window");
        return;
    }
    // The answer is taken by the main loop, which goes on while the dialog is open.
    file_dialog_start(kind);
}

static void bindings_changed() {
    // The note about lost bindings no longer applies once the player has chosen; it is cleared
    // first because the text is built from it.
    config_binding_note[0] = 0;
    controls_pad_text();
    write_config();
}

static void reset_bindings() {
    // The defaults go into a local copy and just the two binding arrays are taken from it, so the
    // player's other settings survive.
    app_config d;
    config_defaults(&d);
    memcpy(cfg.key_bindings, d.key_bindings, sizeof cfg.key_bindings);
    memcpy(cfg.pad_bindings, d.pad_bindings, sizeof cfg.pad_bindings);
    bindings_changed();
}

int menu_action(uint64_t result) {
    // The menu's answer packs two numbers: the code in the low 32 bits and the row's action in the
    // high 32. An answer of 0x0000000500000002 is action 5 with code 2.
    int code = (int)(uint32_t)result, action = (int)(result >> 32);
    if (code == UI_CLOSE) {
        // Closing the menu means going back to the game, so it does nothing in the launcher, where
        // no game has been started.
        if (rom_ok && game_started) start_game();
        return MENU_GO_ON;
    }
    if (code == UI_CHANGED) {
        switch (action) {
        case ACT_GRAPHICS: apply_graphics(); break;
        case ACT_AUDIO_LATENCY:
            audio_out_set_preset(cfg.audio_latency);
            write_config();
            break;
        case ACT_SLOT: select_slot(cfg.state_slot); break;
        case ACT_CABINET:
            // The switches are saved in either case; the note appears when cabinet_changed reports
            // that the running game does not have them yet.
            write_config();
            if (cabinet_changed())
                snprintf(menu.status, sizeof menu.status,
                         "The new switch settings take effect at the next reset (Play > Reset game)");
            break;
        case ACT_MUSIC:
            // Decides again at once, so the choice does not have to wait for the next layout of
            // the Audio tab.
            set_music_enabled();
            write_config();
            break;
        case ACT_BINDING: bindings_changed(); break;
        default: write_config(); break;
        }
        return MENU_GO_ON;
    }
    if (code != UI_ACTIVATED) return MENU_GO_ON;
    switch (action) {
    case ACT_START: start_game(); break;
    case ACT_RESET: reset_game(); break;
    case ACT_SAVE_STATE:
        if (rom_ok) state_save();
        break;
    case ACT_LOAD_STATE:
        // The game resumes only after a successful load; otherwise the menu stays open.
        if (state_load()) start_game();
        break;
    case ACT_END_GAME:
        // The selection returns to the first row, whose label depends on whether a game is
        // running.
        if (end_game()) ui_select_first(&menu);
        break;
    case ACT_QUIT: return MENU_QUIT;
    case ACT_CHOOSE_ROM: choose_file(0); break;
    case ACT_CHOOSE_REMAKE: choose_file(1); break;
    case ACT_RESET_BINDINGS: reset_bindings(); break;
    case ACT_UPDATE: return update_button();
    default: break;
    }
    return MENU_GO_ON;
}

// Called from refresh_rom_items, so whatever changes the ROM also updates these rows. The label is
// switched between two literals, which need no buffer.
void refresh_play_items() {
    play_items[PLAY_START].label = game_started ? "Resume game" : "Start game";
    char* t = play_items[PLAY_SLOT_TEXT].text;
    const size_t t0 = sizeof play_items[PLAY_SLOT_TEXT].text;
    if (!rom_ok) {
        snprintf(t, t0, "Save states need a loaded ROM.");
        return;
    }
    static const char S[] = "   In game F6 / F7 change the slot.";
    char when[40];
    if (slot_saved_at(cfg.state_slot, when, sizeof when))
        snprintf(t, t0, "Slot %d: saved %s.%s", cfg.state_slot, when, S);
    else
        snprintf(t, t0, "Slot %d: empty.%s", cfg.state_slot, S);
}

// Rebuilds the ROM tab's texts, the Play tab's rows and the status line from the current state. It
// overwrites menu.status, so a passing note there lasts until the next call.
void refresh_rom_items() {
    snprintf(rom_items[ROM_TEXT].text, sizeof rom_items[ROM_TEXT].text, "%s", ROM_1);
    if (rom_ok && rom_kept)   // the status is about the file refused, not this one
        snprintf(rom_items[ROM_CURRENT].text, sizeof rom_items[ROM_CURRENT].text, "Current: %.80s (remembered for next time)\n%.399s",
                 rom_name, rom_status);
    else if (rom_ok)
        snprintf(rom_items[ROM_CURRENT].text, sizeof rom_items[ROM_CURRENT].text, "Current: %.80s (remembered for next time)\n%.220s\n%.118s\n%.300s",
                 rom_name, rom_status, rom_hashes, rom_fit);
    else
        snprintf(rom_items[ROM_CURRENT].text, sizeof rom_items[ROM_CURRENT].text, "Current: none\n%.399s", rom_status);
    snprintf(rom_items[ROM_REMAKE_TEXT].text, sizeof rom_items[ROM_REMAKE_TEXT].text, "%s", ROM_4);
    if (velmora_loaded()) {   // how it was known, or the file refused since (this one stays)
        snprintf(rom_items[ROM_REMAKE_CURRENT].text, sizeof rom_items[ROM_REMAKE_CURRENT].text,
                 "Current: %.60s (remembered for next time)\n%s%.230s\nSHA-1 %s  CRC32 %08X", velmora_file,
                 velmora_kept ? "Not loaded: " : "", velmora_status, velmora_sha1(), (unsigned)velmora_crc32());
    }
    else
        snprintf(rom_items[ROM_REMAKE_CURRENT].text, sizeof rom_items[ROM_REMAKE_CURRENT].text, "Current: none%s%.200s", velmora_status[0] ? "\n" : "",
                 velmora_status);
    refresh_play_items();
    if (rom_ok) snprintf(menu.status, sizeof menu.status, "%.399s", rom_status);
    else snprintf(menu.status, sizeof menu.status, "No valid ROM loaded - open the ROM tab to choose your dump");
    // Added after the status has been written afresh, so repeated calls do not pile it up. The
    // size left is counted from the end of the text, which cuts a long reason instead of
    // overrunning.
    if (sound_off[0]) {
        size_t n = strlen(menu.status);
        snprintf(menu.status + n, sizeof menu.status - n, "   %s", sound_off);
    }
}

// Copies the updater's state into the tab. It shows what was true at the call, so it has to be
// called again for progress to appear.
void refresh_update_items() {
    updater_info u;
    updater_poll(&u);
    snprintf(upd_items[UPD_TEXT].text, sizeof upd_items[UPD_TEXT].text,
             "This is version %s (%s). New versions are published on GitHub; the game only goes online when you press "
             "Check for updates, and only installs one when you press Update now.",
             updater_version(), updater_edition());
    const char* label;
    switch (u.state) {
    case UPDATER_CHECKING: label = "Checking..."; break;
    case UPDATER_AVAILABLE: label = u.can_install ? "Update now" : "Open the download page"; break;
    case UPDATER_AVAILABLE2: label = u.can_install ? "Update now" : "Check for updates"; break;
    case UPDATER_INSTALLING: label = "Updating..."; break;
    case UPDATER_INSTALLED: label = "Restart now"; break;
    default: label = "Check for updates"; break;
    }
    // Written into the buffer the button row points at, so the row itself needs no change.
    snprintf(update_label, sizeof update_label, "%s", label);
    snprintf(upd_items[UPD_MESSAGE].text, sizeof upd_items[UPD_MESSAGE].text, "%.399s", u.message);
}

// Packs the rows that apply into aud_items: three without the remake's music, four with it. It has
// to run again when that availability or sound_off changes.
void layout_audio() {
    int n = 0;
    aud_items[n++] = aud_all[AUD_VOLUME];
    if (velmora_music_available()) aud_items[n++] = aud_all[AUD_MUSIC];
    aud_items[n++] = aud_all[AUD_LATENCY];
    // n is not advanced yet, so the next call can write the joined text into this same row.
    aud_items[n] = aud_all[AUD_TEXT];
    snprintf(aud_items[n].text, sizeof aud_items[n].text, "%s%s%s%s", sound_off, sound_off[0] ? " " : "",
             velmora_music_available() ? AUDIO_MUSIC : "", AUDIO_BASE);
    n++;
    menu_tab& t = tabs[TAB_AUDIO];
    t.row_count = n;
    // A shorter list must not leave the selection past its end: row 3 of four becomes row 2 when
    // the Music row goes.
    if (t.selected >= n) t.selected = n - 1;
    set_music_enabled();
}

void layout_gfx() {
    // Changes the row in the full set, so it has to happen before the loop below copies the rows.
    menu_row& ra = gfx_all[GFX_RUNAHEAD];
    if (velmora_drawn()) {
        runahead_locked_value = 0;
        ra.value = &runahead_locked_value;
        ra.choices = runahead_locked;
        ra.choice_count = 1;
    } else {
        ra.value = &cfg.runahead;
        ra.choices = runahead_names;
        ra.choice_count = 4;
    }
    gfx_all[GFX_RESOLUTION].choices = res_names;
    gfx_all[GFX_RESOLUTION].choice_count = n_res > 0 ? n_res : 1;
    int n = 0;
    for (int i = 0; i < COUNT(gfx_all); i++) {
        // A window size means nothing beside a chosen resolution, so the row is left out when one
        // is set.
        if (i == GFX_WINDOW_SIZE && cfg.res_w > 0) continue;
        if (i == GFX_GRAPHICS && !velmora_loaded()) continue;
        gfx_items[n++] = gfx_all[i];
    }
    menu_tab& t = tabs[TAB_GFX];
    t.row_count = n;
    // With both optional rows gone 13 of the 15 are left, so a selection on row 14 moves to 12.
    if (t.selected >= n) t.selected = n - 1;
}


void menu_controls_changed() { controls_pad_text(); }

void menu_sound_failed(const char* what, const char* why) {
    // A null or empty reason gets a stock wording, but what has to be a valid string.
    snprintf(sound_off, sizeof sound_off, "No sound: %s (%.180s).", what, why && *why ? why : "no reason given");
    // Puts the reason into the Audio tab's text; the next call adds it to the status line.
    layout_audio();
    refresh_rom_items();
}

// The status line from before a refusal, given back when the capture ends.
static char status_before_refusal[sizeof menu.status];
// Set from the first refusal until capture_over gives the old status back, so it also says whether
// status_before_refusal holds anything.
static int refusing;

// A fixed key or pad button pressed for a binding is refused: the capture goes on waiting,
// and the status line says which hotkey it is. Esc still ends the capture.
static int refuse_fixed(const SDL_Event* e) {
    if (menu.capture != CAPTURE_BINDING || menu.cur_tab != TAB_CONTROLS) return 0;
    int row = tabs[TAB_CONTROLS].selected;
    // The rows below the bindings have no binding to capture.
    if (row < 0 || row >= BIND_COUNT) return 0;
    // name and kind are filled only where hk is looked up. For other events hk stays HOTKEY_NONE
    // and the function returns before reading them.
    int hk = HOTKEY_NONE;
    char name[64];
    const char* kind;
    if (e->type == SDL_KEYDOWN && e->key.keysym.sym != SDLK_ESCAPE) {
        hk = hotkey_of_key(e->key.keysym.sym, 0);
        snprintf(name, sizeof name, "%s", SDL_GetKeyName(e->key.keysym.sym));
        kind = "key";
    } else if (e->type == SDL_CONTROLLERBUTTONDOWN) {
        hk = hotkey_of_pad(e->cbutton.button);
        snprintf(name, sizeof name, "%s", input_pad_name(e->cbutton.button));
        kind = "pad button";
    }
    if (hk == HOTKEY_NONE) return 0;
    // Saved at the first refusal only; a second one would otherwise store the first refusal's
    // message as the text to give back.
    if (!refusing) memcpy(status_before_refusal, menu.status, sizeof menu.status);
    refusing = 1;
    snprintf(menu.status, sizeof menu.status,
             "%s is the fixed %s for %s: press another key or pad button for %s, or Esc to leave it as it is", name,
             kind, hotkey_what(hk), binding_labels[row]);
    return 1;
}

// Hands the request through unchanged, so it can wrap a return. The status comes back once the
// capture has ended, whether by a new binding or by Esc.
static int capture_over(int request) {
    if (refusing && !menu_capturing()) {
        memcpy(menu.status, status_before_refusal, sizeof menu.status);
        refusing = 0;
    }
    return request;
}

// The order decides who gets a key: refused hotkeys stop first, then a waiting capture takes it,
// then the fullscreen keys, and the menu gets the rest.
int menu_handle_event(const SDL_Event* e) {
    if (refuse_fixed(e)) return MENU_GO_ON;
    int keydown = e->type == SDL_KEYDOWN;
    SDL_Keycode key = keydown ? e->key.keysym.sym : SDLK_UNKNOWN;
    int alt_return = keydown && (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e->key.keysym.mod & KMOD_ALT);
    // During a capture a key goes straight to the menu, so Alt+Enter is not taken as the
    // fullscreen switch.
    if (keydown && menu_capturing()) return capture_over(menu_action(ui_handle_event(&menu, e)));
    if ((keydown && key == SDLK_F11) || alt_return) {
        toggle_fullscreen();
        return MENU_GO_ON;
    }
    // Read before the event is handled, as handling it may end the capture. Key presses during a
    // capture have returned above, so this is about other events such as pad buttons.
    int was_capturing = menu_capturing();
    int request = menu_action(ui_handle_event(&menu, e));
    // A binding just made must not count as the start of the trigger chord.
    if (was_capturing && !menu_capturing()) trig_latch();
    return capture_over(request);
}

int menu_current_tab() { return menu.cur_tab; }

void menu_show_tab(int tab) {
    menu.cur_tab = tab;
    ui_select_first(&menu);
}

int menu_capturing() { return menu.capture != CAPTURE_NONE; }

// The play side reports what happened and this function brings the menu up to date, so that side
// does not have to know the rows.
void menu_on_play(play_change change) {
    switch (change) {
    case PLAY_TEXTS: refresh_rom_items(); break;
    case PLAY_DUMP_LOADED:
        build_palette();
        update_window_title();
        refresh_rom_items();
        break;
    case PLAY_REMAKE_LOADED:
        // A loaded remake can add the Graphics and Music rows, so both tabs are laid out again
        // before the texts.
        layout_gfx();
        layout_audio();
        refresh_rom_items();
        break;
    // Passed as an argument, not as the format, since the message may contain percent signs.
    case PLAY_MESSAGE: osd("%s", play_message()); break;
    case PLAY_FLASH: osd_short(play_message()); break;
    case PLAY_STARTED: state = SHOWN_GAME; break;
    case PLAY_NEEDS_DUMP: menu_show_tab(TAB_ROM); break;
    default: break;
    }
}
