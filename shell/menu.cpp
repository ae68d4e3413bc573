// The menu's contents: seven tabs of settings and actions, the texts that explain the
// current state, what is drawn behind the menu, the on-screen message, and the actions.
#include "shell/menu.h"
#include "shell/audio_out.h"
#include "shell/cabinet.h"
#include "shell/chord.h"
#include "shell/config.h"
#include "shell/display.h"
#include "shell/draw.h"
#include "shell/filedialog.h"
#include "shell/font.h"
#include "shell/graphics.h"
#include "shell/input.h"
#include "shell/layout.h"
#include "shell/notify.h"
#include "shell/rewind.h"
#include "shell/romload.h"
#include "shell/shell.h"
#include "shell/states.h"
#include "shell/touchpad.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include "updater/updater.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

menu_view menu;
// 0 while the menu is open, 1 while the game plays.
int state;
char osd_text[200];
// The SDL_GetTicks64 time in milliseconds at which the message disappears.
uint64_t osd_until;

// The values index the tabs array and the three tables in build_menu, so their order has to agree.
enum { TAB_PLAY, TAB_GFX, TAB_AUDIO, TAB_CONTROLS, TAB_CABINET, TAB_ROM, TAB_UPDATES, TAB_COUNT };

// In these tables the position of a name is the value stored in the settings: scaling 1 shows "Fit
// (fills the screen)". Reordering a table would change the meaning of saved settings.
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
static const char* const runahead_locked[] = {"Off (Velmora graphics)"};
static const char* const music_names[] = {"As the graphics", "Arcade", "Velmora"};
static const char* const latency_names[] = {"Low", "Normal", "Safe"};
static const char* const coinage_names[] = {"Free play", "1 coin, 1 credit", "2 coins, 1 credit", "3 coins, 1 credit",
                                            "1 coin, 2 credits", "1 coin, 3 credits", "1 coin, 4 credits",
                                            "1 coin, 5 credits"};
static const char* const lives_names[] = {"3", "2"};
static const char* const bonus_names[] = {"100 coins", "150 coins", "200 coins", "250 coins"};
static const char* const timer_names[] = {"Normal", "Fast"};
static const char* const continue_names[] = {"4 lives", "3 lives"};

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
static const char* const AUDIO_MUSIC =
    "Music: Velmora plays the songs of Velmora (from its ROM) with the arcade's sound effects; As the graphics picks "
    "it with the Velmora graphics. ";
static const char* const AUDIO_BASE =
    "48 kHz with the NES mixer and output filters. Dynamic rate control holds the queue at the chosen latency; use "
    "Safe if sound stutters.";

static menu_tab tabs[8];
static menu_row play_items[8];
// The _all arrays hold each possible row at a fixed index. The _items arrays are the packed copies
// that the tabs show, filled by layout_gfx and layout_audio.
static menu_row gfx_all[15];
static menu_row gfx_items[15];
static menu_row aud_all[4];
static menu_row aud_items[4];
static menu_row ctl_items[14];
static menu_row cab_items[7];
static menu_row rom_items[6];
static menu_row upd_items[3];
static int runahead_locked_value;       // stays 0 while the remake's graphics are drawn
// The update button's label points at this buffer, so writing a new text here changes the button
// without rebuilding its row.
static char update_label[40] = "Check for updates";

// The kinds are 0 for a button, 1 for a choice, 2 for a number, 3 for a binding and 4 for plain
// text. The action number is what menu_action switches on.
static menu_row button(const char* label, int action) {
    menu_row r{};
    r.label = label;
    r.kind = 0;
    r.action = action;
    return r;
}

// The row keeps pointers to the value and the names, not copies, so both must outlive it.
static menu_row choice(const char* label, int action, int* value, const char* const* names, int count) {
    menu_row r{};
    r.label = label;
    r.kind = 1;
    r.action = action;
    r.value = value;
    r.choices = names;
    r.choice_count = count;
    return r;
}

static menu_row number(const char* label, int action, int* value, int lo, int hi, int step, const char* suffix) {
    menu_row r{};
    r.label = label;
    r.kind = 2;
    r.action = action;
    r.value = value;
    r.min = lo;
    r.max = hi;
    r.step = step;
    r.suffix = suffix;
    return r;
}

// The text is copied into the row's own buffer, where the refresh functions later overwrite it in
// place. A null text gives an empty row.
static menu_row info(const char* text) {
    menu_row r{};
    r.kind = 4;
    snprintf(r.text, sizeof r.text, "%s", text ? text : "");
    return r;
}

// Works on real arrays only; a pointer would give a wrong count.
#define COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Other functions reach rows by number, such as play_items[5], ctl_items[12], rom_items[2] and
// gfx_all[13]. Moving a row means changing those numbers too.
static void build_rows() {
    play_items[0] = button("Start game", 1);
    play_items[1] = button("Reset game", 2);
    play_items[2] = button("Save state  (F5)", 3);
    play_items[3] = button("Load state  (F8)", 4);
    play_items[4] = number("Save state slot", 15, &cfg.state_slot, 1, 9, 1, nullptr);
    play_items[5] = info("");
    play_items[6] = button("End game", 5);
    play_items[7] = button("Quit", 6);

    int k = 0;
    gfx_all[k++] = choice("Display mode", 11, &cfg.display_mode, display_modes, 3);
    // An empty resolution list still gives one choice, so the count is never 0.
    gfx_all[k++] = choice("Resolution", 11, &cfg.res_index, res_names, n_res > 0 ? n_res : 1);
    gfx_all[k++] = choice("Window size", 11, &window_size_idx, window_sizes, 6);
    gfx_all[k++] = choice("Scaling", 11, &cfg.scaling, scalings, 3);
    gfx_all[k++] = choice("Graphics", 11, &cfg.velmora, graphics_names, 2);
    gfx_all[k++] = choice("Aspect ratio", 11, &cfg.aspect, aspects, 4);
    gfx_all[k++] = choice("Colors", 11, &cfg.colors, colour_names, 2);
    gfx_all[k++] = choice("Filter", 11, &cfg.filter, filters, 3);
    gfx_all[k++] = choice("Shader", 11, &cfg.shader, shader_choice_names, 5);
    gfx_all[k++] = choice("Shader strength", 11, &cfg.shader_strength, strength_names, 3);
    gfx_all[k++] = choice("Overscan crop", 11, &cfg.overscan, off_on, 2);
    gfx_all[k++] = choice("Sprite limit", 11, &cfg.no_sprite_limit, sprite_limits, 2);
    gfx_all[k++] = choice("Low-latency sync", 11, &cfg.low_latency, off_on, 2);
    gfx_all[k++] = choice("Run-ahead", 11, &cfg.runahead, runahead_names, 4);
    gfx_all[k++] = info(gfx_info_text);

    aud_all[0] = number("Volume", 12, &cfg.volume, 0, 100, 5, "%");
    aud_all[1] = choice("Music", 17, &cfg.music, music_names, 3);
    aud_all[2] = choice("Latency", 13, &cfg.audio_latency, latency_names, 3);
    aud_all[3] = info(AUDIO_BASE);

    // The bindings fill rows 0 to 10 and the fixed rows follow at 11. Another binding slot would
    // need a larger array and new numbers for those rows.
    for (int i = 0; i < BIND_COUNT; i++) {
        ctl_items[i] = menu_row{};
        ctl_items[i].label = binding_labels[i];
        ctl_items[i].kind = 3;
        ctl_items[i].action = 14;
        ctl_items[i].value = &cfg.key_bindings[i];
        ctl_items[i].pad = &cfg.pad_bindings[i];
    }
    ctl_items[11] = button("Reset to defaults", 9);
    ctl_items[12] = info("");
    snprintf(ctl_items[12].text, sizeof ctl_items[12].text,
             "Enter on a row, then press the new key or pad button. Pad: %.60s (its left stick is a d-pad too).",
             input_controller_summary());
    // Chosen when the rows are built, so a later change of the touch setting shows only after
    // build_menu runs again.
    ctl_items[13] = info(touchpad_enabled() ? CONTROLS_TOUCH : CONTROLS_KEYS);

    cab_items[0] = choice("Coinage", 16, &cfg.coinage, coinage_names, 8);
    cab_items[1] = choice("Lives", 16, &cfg.lives, lives_names, 2);
    cab_items[2] = choice("Extra life for", 16, &cfg.extra_life, bonus_names, 4);
    cab_items[3] = choice("Timer", 16, &cfg.fast_timer, timer_names, 2);
    cab_items[4] = choice("Continue with", 16, &cfg.continue_lives, continue_names, 2);
    cab_items[5] = info(CABINET_1);
    cab_items[6] = info(CABINET_2);

    rom_items[0] = info(ROM_1);
    rom_items[1] = button("Choose ROM file...", 7);
    rom_items[2] = info("");
    rom_items[3] = info(ROM_4);
    rom_items[4] = button("Choose Velmora ROM...", 8);
    rom_items[5] = info("");

    upd_items[0] = info("");
    upd_items[1] = button(update_label, 10);
    upd_items[2] = info("");
}

// The Graphics tab's picture text for the current output, and its rows.
static void refresh_gfx_text() {
    refresh_gfx_info();
    // The text goes into the full list first, because layout_gfx copies the rows from there to the
    // shown ones.
    snprintf(gfx_all[14].text, sizeof gfx_all[14].text, "%s", gfx_info_text);
    layout_gfx();
}

// Starts the menu over: rows, then tabs, then the view, and the texts last. The layout and refresh
// calls must stay at the end, since they write row counts into tabs and the status line into menu,
// both of which are cleared here.
void build_menu() {
    build_rows();
    static const char* const names[TAB_COUNT] = {"Play", "Graphics", "Audio", "Controls", "Cabinet", "ROM", "Updates"};
    menu_row* rows[TAB_COUNT] = {play_items, gfx_items, aud_items, ctl_items, cab_items, rom_items, upd_items};
    // The Graphics and Audio counts start at 0 because layout_gfx and layout_audio work them out
    // from what is available.
    int counts[TAB_COUNT] = {COUNT(play_items), 0, 0, COUNT(ctl_items), COUNT(cab_items), COUNT(rom_items),
                             COUNT(upd_items)};
    for (int i = 0; i < 8; i++) tabs[i] = menu_tab{};
    for (int i = 0; i < TAB_COUNT; i++) tabs[i] = menu_tab{names[i], rows[i], counts[i], 0};
    // Row 0 of the ROM and Updates tabs is plain text, so the selection starts on the button below
    // it.
    tabs[TAB_ROM].selected = 1;
    tabs[TAB_UPDATES].selected = 1;

    menu = menu_view{};
    menu.tabs = tabs;
    menu.tab_count = TAB_COUNT;
    menu.title = "VS. QUILLRUN";
    menu.subtitle = "native port";
    menu.hint = touchpad_enabled() ? HINT_TOUCH : HINT_KEYS;
    menu.hover_tab = menu.hover_row = -1;
    menu.cur_tab = 0;
    menu.focus = 0;
    layout_gfx();
    layout_audio();
    refresh_rom_items();
    refresh_gfx_text();
    refresh_update_items();
}

// Shows a formatted message for 2.2 seconds and prints it as well. Texts longer than 199
// characters are cut on the screen and in the printed line.
void osd(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(osd_text, sizeof osd_text, fmt, ap);
    va_end(ap);
    osd_until = SDL_GetTicks64() + 2200;
    printf("%s\n", osd_text);
}

// For brief notices: they last 0.3 seconds and are not printed.
void osd_short(const char* text) {
    snprintf(osd_text, sizeof osd_text, "%s", text);
    osd_until = SDL_GetTicks64() + 300;
}

// Touches are released as the game is left, so no on-screen button stays pressed while the menu is
// open.
void open_menu() {
    state = 0;
    touchpad_release_all();
    // Has to be tested before capture is cleared, or text input would stay on.
    if (menu.capture == 2) SDL_StopTextInput();
    menu.capture = 0;
    menu.cur_tab = TAB_PLAY;
    menu.focus = 1;
    ui_select_first(&menu);
    refresh_rom_items();
    audio_out_clear();
}

// The background picture covers the output with its own aspect ratio.
static void draw_background(int W, int H) {
    double ar = (double)bg_w / bg_h;
    // Fits the width first and, if that leaves the height short, fits the height instead; the
    // excess is cut evenly on both sides. A 4:3 picture on 1600 x 900 becomes 1600 x 1200 at y
    // -150, and on 1000 x 900 it becomes 1200 x 900 at x -100.
    int h2 = (int)(W / ar + 0.5);
    SDL_Rect d;
    if (h2 < H) {
        int w2 = (int)(H * (double)bg_w / bg_h + 0.5);
        d = SDL_Rect{(W - w2) / 2, 0, w2, H};
    } else {
        d = SDL_Rect{0, (H - h2) / 2, W, h2};
    }
    SDL_RenderCopy(renderer, bg_tex, nullptr, &d);
}

// Blending is switched on first, since without it the fill would cover the picture instead of
// dimming it. The blend mode and draw colour stay changed afterwards.
static void darken(int W, int H, Uint8 alpha) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 8, 12, 16, alpha);
    SDL_Rect all = {0, 0, W, H};
    SDL_RenderFillRect(renderer, &all);
}

// Draws from back to front: a plain colour, then the game or the background picture, a dark layer
// over it, and the menu on top.
void draw_menu() {
    if (!renderer) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    SDL_SetRenderDrawColor(renderer, 14, 18, 22, 255);
    SDL_RenderClear(renderer);
    int behind = 0;
    Uint8 dim = game_started ? 185 : 160;
    if (rom_ok) {
        // The Graphics tab always shows the game itself, and only lightly dimmed, so that the
        // effect of a setting can be judged while it is changed.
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
    // Tells the menu whether a picture lies behind it or just the plain colour.
    menu.translucent = behind;
    // Written anew for each frame, so the text follows the current output.
    if (menu.cur_tab == TAB_GFX) refresh_gfx_text();
    ui_draw(renderer, &menu, W, H);
}

void draw_overlays(int show) {
    if (!renderer) return;
    // Set even when nothing is shown, so blending is on after the call in both cases.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (!show) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    // One step of scale for each 240 lines of output: 1080 lines give 4 and a box 80 pixels high.
    // From 1680 lines on the division would give 7 or more, so the scale stops at 6.
    int s = H < 240 ? 1 : H >= 1680 ? 6 : H / 240;
    int m = 6 * s;
    touchpad_draw(renderer, W, H);
    if (SDL_GetTicks64() < osd_until && osd_text[0]) {
        // The message moves from the bottom left to the top left while the touch controls are
        // visible.
        int x = m, y = touchpad_visible() ? m : H - 20 * s - m;
        // The 15 units beside the text are 9 before it, which include the coloured bar, and 6
        // after it.
        SDL_Rect box = {x, y, font_width(osd_text, s) + 15 * s, 20 * s};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 10, 14, 18, 200);
        SDL_RenderFillRect(renderer, &box);
        SDL_SetRenderDrawColor(renderer, 53, 196, 162, 255);
        SDL_Rect bar = {x, y, 2 * s, 20 * s};
        SDL_RenderFillRect(renderer, &bar);
        font_draw(renderer, x + 9 * s, y + 6 * s, s, C_TEXT, 0, osd_text);
    }
}

// Setting 2 asks for the remake's music, 0 follows the Graphics choice and 1 keeps the arcade's.
// Without available music the result is off in each case. apply_graphics uses the same rule, so
// the two have to change together.
static void set_music_enabled() {
    velmora_music_enabled = velmora_music_available() && (cfg.music == 2 || (cfg.music == 0 && cfg.velmora));
}

// A release page from the network is opened only when it is an https address on the
// release host; anything else could make the browser open whatever a reply names.
int release_page_ok(const char* url) {
    static const char prefix[] = "https://github.com/";
    // The slash after the host name is part of the comparison, so a longer host name that merely
    // begins the same way does not match. Upper and lower case count as equal.
    if (!url || strncasecmp(url, prefix, sizeof prefix - 1) != 0) return 0;
    // Blanks, control characters, quotes, angle brackets, backslashes and bytes outside ASCII
    // refuse the whole address.
    for (const unsigned char* p = (const unsigned char*)url; *p; p++)
        if (*p <= 32 || *p >= 127 || *p == '\\' || *p == '"' || *p == '<' || *p == '>') return 0;
    return strlen(url) < 256;
}

// One button serves several steps, chosen from the updater's state at the moment of the press. The
// conditions here and the labels in refresh_update_items have to agree, or the button would do
// something other than it says.
static void update_button() {
    updater_info u;
    updater_poll(&u);
    if ((u.state == UPDATER_AVAILABLE || u.state == UPDATER_AVAILABLE2) && u.can_install) {
        updater_install();
    } else if (u.state == UPDATER_AVAILABLE) {
        if (release_page_ok(u.page)) SDL_OpenURL(u.page);
        else fprintf(stderr, "menu: not opening the release page %.255s (not an https page on the release host)\n", u.page);
    } else if (u.state == UPDATER_INSTALLED) {
        // The flag is set before running is cleared, so it is in place when the program ends.
        restart_after_quit = 1;
        running = 0;
    } else {
        updater_check();
    }
    refresh_update_items();
}

// Kind 0 is the dump and kind 1 the remake ROM. Without a dialog the status text asks for a
// dropped file, and a dialog that returns 0 changes nothing.
static void choose_file(int kind) {
    char path[2048];
    if (!file_dialog_available()) {
        if (kind == 0) set_dump_status("No file dialog on this system: drop the .nes file onto the window");
        else set_remake_status("No file dialog on this system: drop the .sfc file onto the window");
        return;
    }
    if (!file_dialog_open_kind(window, kind, path, sizeof path)) return;
    if (kind == 0) load_rom_file(path);
    else load_velmora_file(path);
}

static void reset_bindings() {
    // In the order of the BIND_ values; the array is copied over the bindings as a whole.
    static const int32_t keys[BIND_COUNT] = {SDLK_x,     SDLK_z,    SDLK_RSHIFT, SDLK_RETURN,
                                             SDLK_UP,    SDLK_DOWN, SDLK_LEFT,   SDLK_RIGHT,
                                             SDLK_2,     SDLK_BACKSPACE, SDLK_TAB};
    memcpy(cfg.key_bindings, keys, sizeof keys);
    input_default_pads(cfg.pad_bindings);
    // These three come after input_default_pads so that they win over anything it put in the same
    // slots.
    cfg.pad_bindings[BIND_START_2P] = PAD_CODE_NONE;
    cfg.pad_bindings[BIND_REWIND] = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    cfg.pad_bindings[BIND_FAST_FORWARD] = PAD_CODE_RT;
    write_config();
}

// The low 32 bits say what happened and the high 32 bits which row's action it was: 1 is a pressed
// button, 2 a changed value and 3 a return to the game. High 2 with low 1 is "Reset game", and
// high 11 with low 2 is a changed Graphics row.
void menu_action(uint64_t result) {
    int code = (int)(uint32_t)result, action = (int)(result >> 32);
    if (code == 3) {
        // Without a running game there is nothing to return to, so the menu stays open.
        if (rom_ok && game_started) start_game();
        return;
    }
    if (code == 2) {
        // The handlers read the new value straight from cfg, so it must be stored there before
        // this is called.
        switch (action) {
        // Writes the settings itself, like the other cases that need no separate write_config.
        case 11: apply_graphics(); break;
        case 13:
            audio_out_set_preset(cfg.audio_latency);
            write_config();
            break;
        case 15: select_slot(cfg.state_slot); break;
        case 16:
            write_config();
            // The hint appears only when the chosen switches differ from those in use.
            if (cabinet_changed())
                snprintf(menu.status, sizeof menu.status,
                         "The new switch settings take effect at the next reset (Play > Reset game)");
            break;
        case 17:
            set_music_enabled();
            write_config();
            break;
        // Volume and the bindings need no more than being written to the settings file.
        default: write_config(); break;
        }
        return;
    }
    if (code != 1) return;
    switch (action) {
    case 1: start_game(); break;
    case 2: reset_game(); break;
    case 3:
        if (rom_ok) state_save();
        break;
    case 4:
        // Play resumes only when the load worked; after a failure the menu stays open.
        if (state_load()) start_game();
        break;
    case 5:
        // Ending a game changes the rows, so the selection moves to the first one.
        if (end_game()) ui_select_first(&menu);
        break;
    case 6: running = 0; break;
    case 7: choose_file(0); break;
    case 8: choose_file(1); break;
    case 9: reset_bindings(); break;
    case 10: update_button(); break;
    default: break;
    }
}

void refresh_play_items() {
    play_items[0].label = game_started ? "Resume game" : "Start game";
    char* t = play_items[5].text;
    // Without a ROM the slot is not looked up at all.
    if (!rom_ok) {
        snprintf(t, sizeof play_items[5].text, "Save states need a loaded ROM.");
        return;
    }
    static const char S[] = "   In game F6 / F7 change the slot.";
    char when[40];
    // The slot's time comes back as text in when, which is used only if the slot holds a state.
    if (slot_saved_at(cfg.state_slot, when, sizeof when))
        snprintf(t, sizeof play_items[5].text, "Slot %d: saved %s.%s", cfg.state_slot, when, S);
    else
        snprintf(t, sizeof play_items[5].text, "Slot %d: empty.%s", cfg.state_slot, S);
}

// Rewrites the ROM tab, the Play tab and the status line together, since all three depend on
// whether a dump is loaded. The lengths in the formats keep a long file name from pushing the
// status and hashes out of the row.
void refresh_rom_items() {
    snprintf(rom_items[0].text, sizeof rom_items[0].text, "%s", ROM_1);
    if (rom_ok)
        snprintf(rom_items[2].text, sizeof rom_items[2].text, "Current: %.80s (remembered for next time)\n%.150s\n%.118s",
                 rom_name, rom_status, rom_hashes);
    else
        snprintf(rom_items[2].text, sizeof rom_items[2].text, "Current: none\n%.230s", rom_status);
    snprintf(rom_items[3].text, sizeof rom_items[3].text, "%s", ROM_4);
    if (velmora_loaded())
        snprintf(rom_items[5].text, sizeof rom_items[5].text,
                 "Current: %.80s (remembered for next time)\nSHA-1 %s  CRC32 %08X", velmora_name(), velmora_sha1(),
                 (unsigned)velmora_crc32());
    else
        snprintf(rom_items[5].text, sizeof rom_items[5].text, "Current: none%s%.200s", velmora_status[0] ? "\n" : "",
                 velmora_status);
    refresh_play_items();
    if (rom_ok) snprintf(menu.status, sizeof menu.status, "%.239s", rom_status);
    else snprintf(menu.status, sizeof menu.status, "No valid ROM loaded - open the ROM tab to choose your dump");
}

// Polls the updater and puts its state into words. It runs after each press of the button, but a
// state that changes later shows only at the next call.
void refresh_update_items() {
    updater_info u;
    updater_poll(&u);
    snprintf(upd_items[0].text, sizeof upd_items[0].text,
             "This is version %s (%s). New versions are published on GitHub; the game only goes online when you press "
             "Check for updates, and only installs one when you press Update now.",
             updater_version(), updater_edition());
    const char* label;
    switch (u.state) {
    case UPDATER_CHECKING: label = "Checking..."; break;
    // When an update cannot be installed from here, the button offers the download page instead;
    // update_button makes the same distinction.
    case UPDATER_AVAILABLE: label = u.can_install ? "Update now" : "Open the download page"; break;
    case UPDATER_AVAILABLE2: label = u.can_install ? "Update now" : "Check for updates"; break;
    case UPDATER_INSTALLING: label = "Updating..."; break;
    case UPDATER_INSTALLED: label = "Restart now"; break;
    default: label = "Check for updates"; break;
    }
    snprintf(update_label, sizeof update_label, "%s", label);
    snprintf(upd_items[2].text, sizeof upd_items[2].text, "%.399s", u.message);
}

void layout_audio() {
    int n = 0;
    aud_items[n++] = aud_all[0];
    // Without available music its row is left out and the rows below move up.
    if (velmora_music_available()) aud_items[n++] = aud_all[1];
    aud_items[n++] = aud_all[2];
    aud_items[n] = aud_all[3];
    // Written to the shown copy, so the row in aud_all keeps the plain text for the next layout.
    snprintf(aud_items[n].text, sizeof aud_items[n].text, "%s%s", velmora_music_available() ? AUDIO_MUSIC : "",
             AUDIO_BASE);
    n++;
    menu_tab& t = tabs[TAB_AUDIO];
    t.row_count = n;
    // The list may have become shorter than the selected position.
    if (t.selected >= n) t.selected = n - 1;
    // Availability may have changed along with the rows, so the music flag is worked out again.
    set_music_enabled();
}

void layout_gfx() {
    menu_row& ra = gfx_all[13];
    // While the remake's graphics are drawn, the row shows a single fixed choice and points at a
    // stand-by value. The player's run-ahead setting stays in cfg and returns with the arcade
    // graphics; a stored 2 would also lie outside a list of one name.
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
    // The resolution list can change after the rows were built, so its names and count are taken
    // again.
    gfx_all[1].choices = res_names;
    gfx_all[1].choice_count = n_res > 0 ? n_res : 1;
    int n = 0;
    for (int i = 0; i < COUNT(gfx_all); i++) {
        // A fixed resolution makes the window size meaningless, so that row is hidden.
        if (i == 2 && cfg.res_w > 0) continue;
        // The choice of graphics appears once a remake ROM is loaded. With both rows hidden 13 of
        // the 15 remain, and a selection at 14 moves to 12.
        if (i == 4 && !velmora_loaded()) continue;
        gfx_items[n++] = gfx_all[i];
    }
    menu_tab& t = tabs[TAB_GFX];
    t.row_count = n;
    if (t.selected >= n) t.selected = n - 1;
}


// Uses the same sentence as build_rows, so a change of wording has to be made in both places.
void menu_controls_changed() {
    snprintf(ctl_items[12].text, sizeof ctl_items[12].text,
             "Enter on a row, then press the new key or pad button. Pad: %.60s (its left stick is a d-pad too).",
             input_controller_summary());
}

void menu_show_tab(int tab) {
    menu.cur_tab = tab;
    ui_select_first(&menu);
}

int menu_capturing() { return menu.capture != 0; }

// Turns events from the game side into menu changes, so that side does not have to touch the rows
// itself.
void menu_on_play(play_change change) {
    switch (change) {
    case PLAY_TEXTS: refresh_rom_items(); break;
    case PLAY_DUMP_LOADED:
        build_palette();
        update_window_title();
        refresh_rom_items();
        break;
    case PLAY_REMAKE_LOADED:
        // A remake ROM can add the Graphics and Music rows, so both tabs are laid out again before
        // the texts are refreshed.
        layout_gfx();
        layout_audio();
        refresh_rom_items();
        break;
    // Passed through "%s" so that a percent sign in the message is not read as a format.
    case PLAY_MESSAGE: osd("%s", play_message()); break;
    case PLAY_FLASH: osd_short(play_message()); break;
    case PLAY_STARTED: state = 1; break;
    // Opens the tab where a dump can be chosen.
    case PLAY_NEEDS_DUMP: menu_show_tab(TAB_ROM); break;
    default: break;
    }
}
