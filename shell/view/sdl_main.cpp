// Start-up, the main loop and shutdown of the desktop program.
#include "shell/play/cabinet.h"
#include "shell/play/chord.h"
#include "shell/play/folders.h"
#include "shell/play/frame.h"
#include "shell/play/notify.h"
#include "shell/play/rewind.h"
#include "shell/play/romload.h"
#include "shell/play/snap.h"
#include "shell/play/states.h"
#include "shell/view/audio_out.h"
#include "shell/view/choices.h"
#include "shell/view/cmdline.h"
#include "shell/view/config_file.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/filedialog.h"
#include "shell/view/font.h"
#include "shell/view/graphics.h"
#include "shell/view/hotkeys.h"
#include "shell/view/input.h"
#include "shell/view/layout.h"
#include "shell/view/menu.h"
#include "shell/view/pacing.h"
#include "shell/view/pads.h"
#include "shell/view/screenshot.h"
#include "shell/view/shell_main.h"
#include "shell/view/testmodes.h"
#include "shell/view/touchpad.h"
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/gamefit.h"
#include "dumps/recstore.h"
#include "core/ppu.h"
#include "dumps/romzip.h"
#include "core/sys.h"
#include "platform/files.h"
#include "platform/system.h"
#include "remake/velmora.h"
#include "updater/updater.h"
#include "widescreen/widescreen.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

static FILE* stats_file;
// Cleared by a quit event, a menu request or the frame limit; the loop tests it between steps, so
// the rest of the iteration's work may still finish.
static int running = 1;
static int restart_after_quit;
// The listing modes write their report to a file the user names; a file that exists and
// is not such a report (a dump given by mistake, say) is left alone.
static FILE* open_listing(const char* path, const char* mode_name, int (*own)(const char* head)) {
    if (!path) return stdout;
    FILE* probe = nes_fopen(path, "rb");
    if (probe) {
        char head[64] = "";
        size_t n = fread(head, 1, sizeof head - 1, probe);
        head[n] = 0;
        fclose(probe);
        // An empty file passes as free to use, since there is nothing in it to lose.
        if (n > 0 && !own(head)) {
            fprintf(stderr, "%s: %s exists and is not a listing of this program; writing to the standard output\n",
                    mode_name, path);
            return stdout;
        }
    }
    FILE* f = nes_fopen(path, "w");
    // A file that cannot be opened also falls back to the standard output, which is why the
    // callers compare with stdout before they close the result.
    return f ? f : stdout;
}

static int is_controller_list(const char* head) {
    int n;
    char tail[32];
    // %31s stops at white space, so the tail may carry punctuation after "(s)"; comparing three
    // characters accepts that.
    return sscanf(head, "%d input device%31s", &n, tail) == 2 && strncmp(tail, "(s)", 3) == 0;
}

static int is_mode_list(const char* head) { return strncmp(head, "display ", 8) == 0; }

static void list_modes(FILE* out) {
    int displays = SDL_GetNumVideoDisplays();
    for (int d = 0; d < displays; d++) {
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(d, &desk) == 0) {
            const char* name = SDL_GetDisplayName(d);
            fprintf(out, "display %d (%s): desktop %dx%d @ %d Hz\n", d, name ? name : "", desk.w, desk.h,
                    desk.refresh_rate);
        }
        int modes = SDL_GetNumDisplayModes(d);
        int pw = -1, ph = -1;
        for (int i = 0; i < modes; i++) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(d, i, &m) != 0) continue;
            // Neighbouring modes of one size share a line: 1920x1080 at 144 and at 60 Hz prints as
            // "1920x1080 @ 144 60". The -1 start values match no real size, so the first mode
            // opens a line.
            if (m.w == pw && m.h == ph) {
                fprintf(out, " %d", m.refresh_rate);
            } else {
                fprintf(out, "%s  %dx%d @ %d", i == 0 ? "" : "\n", m.w, m.h, m.refresh_rate);
                pw = m.w;
                ph = m.h;
            }
        }
        fprintf(out, "\n");
    }
}

// --- start-up -------------------------------------------------------------------------

// SDL falls back to a driver that shows no window when it reaches no display: the program
// would then run unseen (over SSH it looks hung). Only a player who names such a driver
// (SDL_VIDEODRIVER) gets it; the test modes draw into pictures and need no window.
static int shows_no_window(const char* driver) {
    static const char* const unseen[] = {"offscreen", "dummy", "evdev"};
    for (const char* u : unseen)
        if (driver && SDL_strcasecmp(driver, u) == 0) return 1;
    return 0;
}

// The hint may be a comma-separated list, so whole entries are compared without regard to case:
// "x11,dummy" names dummy, "dummy2" does not. A null hint names nothing.
static int driver_named(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);   // the variable, or a hint
    size_t n = strlen(driver);
    for (const char* p = asked; p && *p;) {
        size_t len = strcspn(p, ",");
        if (len == n && SDL_strncasecmp(p, driver, n) == 0) return 1;
        // Steps over the comma when there is one; at the end of the string it adds nothing, so the
        // loop stops on the terminator.
        p += len + (p[len] == ',');
    }
    return 0;
}

// Needs SDL's video to be started, as it judges the driver SDL settled on. A null driver counts as
// one that shows a window, so driver_named is not reached with null.
static int display_missing() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!shows_no_window(driver) || driver_named(driver)) return 0;
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    char where[200];
    if ((!x || !*x) && (!w || !*w))
        snprintf(where, sizeof where, "DISPLAY and WAYLAND_DISPLAY are not set");
    else
        snprintf(where, sizeof where, "%s%.80s%s%.80s cannot be reached", x && *x ? "DISPLAY=" : "", x && *x ? x : "",
                 x && *x && w && *w ? ", WAYLAND_DISPLAY=" : w && *w ? "WAYLAND_DISPLAY=" : "", w && *w ? w : "");
    fprintf(stderr, "display: no display to show the window on (%s); start quillport in a desktop session (over SSH: "
                    "ssh -X), or set SDL_VIDEODRIVER=%s to run it without a window\n", where, driver);
    return 1;
}


static cmdline opt;
static int sdl_started;
static int audio_started;

// Given to folders_settle as a callback. The path is copied because SDL's string is freed here;
// one that does not fit with its terminator is refused, not cut short.
static int pref_folder(char* out, size_t size) {
    char* pp = SDL_GetPrefPath("QuillPort", "VSQuillrun");
    int ok = pp && strlen(pp) < size;
    if (ok) memcpy(out, pp, strlen(pp) + 1);
    if (pp) SDL_free(pp);
    return ok;
}

static int settle_folders() {
    char* bp = SDL_GetBasePath();
    int ok = folders_settle(bp, pref_folder);
    if (bp) SDL_free(bp);
    return ok;
}

static void read_settings() {
    // Opened just to learn whether the settings file exists, and closed again before load_config
    // runs.
    FILE* f = nes_fopen(ini_path, "r");
    if (f) {
        fclose(f);
        load_config();
        return;
    }
    load_config_from(nullptr);   // first run: only the default pads
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0 && desk.w > 0 && desk.h > 0) {
        // The largest whole scale of 224 lines that fills at most 80 % of the desktop's height,
        // kept within 2 to 6: 1080 lines give 864 / 224 = 3.86, so 3. The index beside it counts
        // from 0.
        int ws = (int)(desk.h * 0.8 / 224);
        cfg.window_size = ws < 2 ? 2 : ws > 6 ? 6 : ws;
        window_size_idx = cfg.window_size - 1;
    }
    write_config();
}

// A dump named on the command line is final, even when it fails to load. Otherwise the remembered
// dump is tried, then the .nes and .zip files in the nearby folders, until one loads.
static void find_dump() {
    if (opt.rom) {
        load_rom_file(opt.rom);
        return;
    }
    if (cfg.rom[0]) load_remembered_rom(cfg.rom);
    if (!rom_ok) {
        // The search's own failures do not hide why the remembered dump did not load.
        char remembered[sizeof rom_status];
        snprintf(remembered, sizeof remembered, "%s", rom_status);
        static char dirs[3][FOLDER_FILE_MAX];
        int nd = nearby_dirs(dirs);
        static const char* const exts[] = {"nes", "zip", nullptr};
        for (int d = 0; d < nd && !rom_ok; d++) {
            char names[32][512];
            int n = list_files_ext(dirs[d], exts, names);
            for (int i = 0; i < n; i++) {
                static char path[FOLDER_FILE_MAX + 512];
                snprintf(path, sizeof path, "%.*s/%.511s", FOLDER_FILE_MAX - 1, dirs[d], names[i]);
                if (load_rom_file(path)) {
                    printf("found the ROM: %s\n", path);
                    break;
                }
            }
        }
        // The status goes back to the remembered dump's own failure, because the search has tried
        // other files since.
        if (!rom_ok && cfg.rom[0]) set_dump_status(remembered);
    }
    if (!rom_ok && !cfg.rom[0]) set_dump_status("No ROM selected");
}

// The same order as find_dump: the command line alone, then the remembered file, then the nearby
// folders. Finding none is not an error here.
static void find_velmora() {
    if (opt.velmora) {
        load_velmora_file(opt.velmora);
        return;
    }
    if (cfg.velmora_rom[0]) load_velmora_file(cfg.velmora_rom);
    if (velmora_loaded()) return;
    static char dirs[3][FOLDER_FILE_MAX];
    int nd = nearby_dirs(dirs);
    static const char* const exts[] = {"sfc", "smc", "zip", nullptr};
    for (int d = 0; d < nd; d++) {
        char names[32][512];
        int n = list_files_ext(dirs[d], exts, names);
        for (int i = 0; i < n; i++) {
            static char path[FOLDER_FILE_MAX + 512];
            snprintf(path, sizeof path, "%.*s/%.511s", FOLDER_FILE_MAX - 1, dirs[d], names[i]);
            if (load_velmora_found(path)) {
                printf("found the Velmora ROM: %s\n", path);
                return;
            }
        }
    }
}

// The play layer's changes reach the view, the sound and the pads.
static void on_play(play_change change) {
    // The choices hear of a change before the menu does.
    choices_on_play(change);
    menu_on_play(change);
    switch (change) {
    case PLAY_DUMP_LOADED:
    // A new dump or a jump breaks the continuity of the sound, so what is still queued from before
    // is dropped.
    case PLAY_JUMPED: audio_out_clear(); break;
    case PLAY_STARTED:
        // The button that started the game is still down; hiding it keeps it from acting as the
        // first input.
        suppress_held_buttons();
        audio_out_clear();
        break;
    case PLAY_FRAME_SOUND: audio_out_pump(play_fast_sound(), cfg.volume); break;
    default: break;
    }
}

// Returns 1 when the main loop should run, and 0 when the program should end with *exit_code,
// after help, a listing, a test mode or a failure. The order matters: folders come before
// settings, settings before the window, and the window before fonts and menu.
int shell_startup(int argc, char** argv, int* exit_code) {
    *exit_code = 0;
    // Registered before any dump is loaded, so the view hears of the first load as well.
    play_listen(on_play);
    // The remake follows the arcade level through the widescreen view's exec hook, first.
    widescreen_set_first_hook(velmora_hook);
    plat_attach_console();
    parse_cmdline(argc, argv, &opt);
    if (opt.help) {
        printf("%s\n", usage_text);
        return 0;
    }
    if (opt.update_test_version) {
        updater_startup();
        updater_set_touch(opt.touch);
        *exit_code = updater_selftest(opt.update_test_version, opt.update_test_argv);
        return 0;
    }
    updater_set_touch(argc > 1 ? opt.touch : 0);
    if (opt.update_check) {
        // The check needs the updater's locks and program path, so it is started first.
        updater_startup();
        *exit_code = updater_selftest(nullptr, nullptr);
        return 0;
    }

    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        *exit_code = 1;
        return 0;
    }
    sdl_started = 1;
    // The reason is copied now because later SDL calls can replace the error text, and the menu
    // that shows it is not built yet. Missing sound does not stop the program.
    char audio_error[200] = "";
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "audio unavailable: %s\n", SDL_GetError());
        snprintf(audio_error, sizeof audio_error, "%s", SDL_GetError());
    } else {
        audio_started = 1;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        fprintf(stderr, "game controllers unavailable: %s\n", SDL_GetError());

    // Both listings may be asked for in one run. They finish before the folders and settings are
    // touched.
    if (opt.list_controllers || opt.list_modes) {
        if (opt.list_controllers) {
            FILE* out = open_listing(opt.list_controllers_out, "list-controllers", is_controller_list);
            input_list_controllers(out);
            if (out != stdout) fclose(out);
        }
        if (opt.list_modes) {
            FILE* out = open_listing(opt.list_modes_out, "list-modes", is_mode_list);
            list_modes(out);
            if (out != stdout) fclose(out);
        }
        SDL_Quit();
        return 0;
    }

    if (!test_mode_asked(&opt) && display_missing()) {
        SDL_Quit();
        *exit_code = 1;
        return 0;
    }
    // Everything below that uses data_dir, base_dir or ini_path relies on this call.
    if (!settle_folders()) {
        SDL_Quit();
        *exit_code = 1;
        return 0;
    }
    {
        // The player's files recognised in earlier runs; a damaged store is ignored.
        char why[200];
        if (recstore_open(data_dir, why, sizeof why) != 0) printf("%s\n", why);
        gamefit_load_records();
    }
    folders_remove_stale_temps();
    updater_startup();
    pads_set_handheld(0);
    read_settings();

    if (opt.stats) stats_file = nes_fopen(opt.stats, "w");
    apu_set_sample_rate(48000);
    audio_out_set_base_rate(48000);
    build_palette();
    ppu_no_sprite_limit = cfg.no_sprite_limit ? 1 : 0;
    sys.dip = dip_bits_launcher();

    int ww, wh;
    window_size_for_config(&ww, &wh);
    SDL_Rect usable;
    // The window does not exist yet, so its borders count as 0 in this first fit.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) fit_window_size(&ww, &wh, usable, 0, 0, 0, 0);
    if (!display_open(ww, wh, cfg.display_mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)) {
        SDL_Quit();
        *exit_code = 1;
        return 0;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        int lat = gpu_sync_init(renderer);
        printf("renderer: %s%s\n", info.name, lat ? " (frame latency 1)" : "");
    }
    // Mode 1 was already given to display_open as desktop full screen; mode 2 is applied here, on
    // the open window.
    if (cfg.display_mode == 2) apply_graphics();
    else if (cfg.display_mode == 0) fit_window();   // now the borders and the renderer's limit are known
    font_init(renderer);
    if (base_dir[0]) {
        char bg_path[FOLDER_FILE_MAX];
        snprintf(bg_path, sizeof bg_path, "%slauncher-background.bmp", base_dir);
        menu_load_background(bg_path);
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    input_init();
    build_res_list();
    if (opt.touch) {
        touchpad_enable(1);
        touchpad_set_controls(cfg.touch_controls);
    }
    build_menu();
    update_window_title();
    // A slow check of a file runs on a worker; meanwhile the window's events are pumped so
    // the system never takes the program for hung (they are handled once the load is done).
    romload_busy_hook = [] { SDL_PumpEvents(); };
    find_dump();
    find_velmora();
    velmora_enabled = cfg.velmora ? 1 : 0;
    layout_audio();
    // Chosen after the search, so a player without a dump lands on the tab where one is picked.
    menu_show_tab(rom_ok ? TAB_PLAY : TAB_ROM);
    if (!audio_started) menu_sound_failed("the sound system did not start", audio_error);

    // A test mode ends here, before the sound device is opened and the pacing is set up.
    if (run_test_modes(&opt, exit_code)) return 0;

    if (audio_started && !audio_out_init(48000, cfg.audio_latency)) {
        fprintf(stderr, "could not open audio: %s\n", SDL_GetError());
        menu_sound_failed("the sound device could not be opened", SDL_GetError());
    }
    if (opt.play && rom_ok) start_game();
    gpu_sync_timer_begin();
    // Must come before shell_loop_begin, since pace_start takes over the display rate and divisor
    // found here.
    setup_sync();
    // Without these buffers the program goes on with rewind off; the size asked for is 32 MiB, or
    // 33,554,432.
    if (snap_size() && !play_buffers_alloc(32u << 20)) fprintf(stderr, "rewind: out of memory, disabled\n");
    if (stats_file) {
        fprintf(stats_file, "pacing: %s, display %.0f Hz, %d vblank(s) per frame, run-ahead %d\n",
                pace_mode_names[pace_mode], refresh_hz, vsync_div, velmora_drawn() ? 0 : cfg.runahead);
        fflush(stats_file);
    }
    return 1;
}

// --- main loop --------------------------------------------------------------------------

struct loop_state {
    int paused;
    // The first marks that the fast-forward key was already down last iteration; the second, that
    // this hold replays rewound history instead of running fast.
    int ff_was_held, ff_redo;
    double freq;
    double line_time;            // end of the last statistics line
    int stat_count;
    // Sums over the counted iterations, divided by stat_count when a line is written: from the end
    // of the wait to after the present, and to just before it.
    double stat_ip, stat_work;   // milliseconds
};
static loop_state loop;

static void screenshot() {
    char dir[FOLDER_FILE_MAX];
    snprintf(dir, sizeof dir, "%sscreenshots", data_dir);
    plat_mkdir(dir);
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char path[FOLDER_FILE_MAX + 512];
    // The time in the name is local and goes down to the second; tm_year counts from 1900 and
    // tm_mon from 0, hence the two additions.
    snprintf(path, sizeof path, "%s/%s_%04d%02d%02d_%02d%02d%02d.png", dir, rom_name, t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (write_frame_png(path) == 0) printf("screenshot: %s\n", path);
}

// A dropped file is the remake ROM when it is big enough to be a 16-bit console ROM.
static int looks_like_remake(const char* path) {
    FILE* f = nes_fopen(path, "rb");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    // From 1 MiB up a plain file counts as the remake. A failed ftell gives -1, which fails this
    // test and the next.
    int remake = size >= 1048576;
    // 22 bytes is the smallest possible zip file; above 16 MiB the file is not read and its size
    // alone decides.
    if (size >= 22 && size <= 16777216) {
        uint8_t* data = (uint8_t*)malloc((size_t)size);
        if (data && fread(data, 1, (size_t)size, f) == (size_t)size) {
            if (romzip_is_zip(data, (size_t)size)) {
                // For a zip the members decide, not the archive: 600 KB holding a 2 MiB member is
                // the remake, 3 MiB of small members is not.
                remake = 0;
                uint64_t member_size = 0;
                for (int i = 0; romzip_entry(data, (size_t)size, i, nullptr, 0, &member_size); i++)
                    if (member_size >= 1048576) {
                        remake = 1;
                        break;
                    }
            }
        }
        free(data);
    }
    fclose(f);
    return remake;
}

static void handle_drop(const char* path) {
    if (looks_like_remake(path)) {
        load_velmora_file(path);
        // A running game is left undisturbed by a remake file; the tab changes when the menu is
        // shown.
        if (state != SHOWN_GAME) menu_show_tab(TAB_ROM);
        return;
    }
    int ok = load_rom_file(path);
    // During a game a dump that fails to load brings up the menu, and the tab chosen below shows
    // the ROM rows.
    if (!ok && state == SHOWN_GAME) open_menu();
    menu_show_tab(ok ? TAB_PLAY : TAB_ROM);
}

// The open dialog's choice, once it has closed, is loaded as if it had been dropped on the
// menu.
static void take_dialog_answer() {
    char path[2048];
    int kind = 0;
    // Polled once per iteration, so the loop keeps running while the dialog is open. The kind says
    // which ROM was asked for, so the size test used for dropped files is not needed.
    if (file_dialog_poll(path, sizeof path, &kind) != 1) return;
    if (kind == 1) load_velmora_file(path);
    else load_rom_file(path);
    if (state == SHOWN_GAME) open_menu();
}

// Takes events in order of precedence: system and device events first, then the touch controls,
// then the menu while it is shown, and last the game's hotkeys. An event the touch controls do not
// turn into a request goes on to the later stages.
static void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_APP_TERMINATING:
    case SDL_APP_WILLENTERBACKGROUND:
        // The system may end a program in the background without another event, so the same saving
        // as in shutdown is done now.
        battery_check(1);
        write_config();
        return;
    case SDL_APP_DIDENTERFOREGROUND:
        audio_out_clear();
        return;
    case SDL_DROPFILE:
        handle_drop(e.drop.file);
        // SDL hands over the dropped path, and the receiver must free it.
        SDL_free(e.drop.file);
        return;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        input_handle_event(&e);
        menu_controls_changed();
        return;
    default: break;
    }
    if (touchpad_enabled()) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        int r = touchpad_handle_event(&e, w, h, state == SHOWN_GAME);
        if (r == TOUCH_CONTROLS_TOGGLED) {
            cfg.touch_controls = touchpad_controls();
            write_config();
            osd("On-screen controls %s", cfg.touch_controls ? "on" : "off");
            return;
        }
        if (r == TOUCH_MENU && state == SHOWN_GAME) {
            open_menu();
            return;
        }
    }
    if (state == SHOWN_MENU) {
        int request = menu_handle_event(&e);
        if (request != MENU_GO_ON) {
            running = 0;
            // Read at the end of shell_shutdown, once everything is closed.
            restart_after_quit = request == MENU_QUIT_RESTART;
        }
        return;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        if (hotkey_of_pad(e.cbutton.button) == HOTKEY_MENU) open_menu();
        return;
    }
    // Key repeats are dropped; otherwise holding the pause key would switch the pause on and off.
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    switch (hotkey_of_key(e.key.keysym.sym, e.key.keysym.mod)) {
    case HOTKEY_MENU: open_menu(); break;
    case HOTKEY_PAUSE:
        loop.paused = !loop.paused;
        audio_out_clear();
        break;
    case HOTKEY_RESET:
        machine_reset();
        osd("Reset");
        break;
    case HOTKEY_OVERSCAN:
        cfg.overscan = !cfg.overscan;
        apply_graphics();
        break;
    case HOTKEY_SAVE_STATE:
        if (rom_ok) state_save();
        break;
    case HOTKEY_SLOT_DOWN: select_slot(cfg.state_slot - 1); break;
    case HOTKEY_SLOT_UP: select_slot(cfg.state_slot + 1); break;
    case HOTKEY_LOAD_STATE: state_load(); break;
    case HOTKEY_FULLSCREEN: toggle_fullscreen(); break;
    case HOTKEY_SCREENSHOT: screenshot(); break;
    default: break;
    }
}

static double ticks() { return (double)SDL_GetPerformanceCounter(); }

static void draw_picture() { draw_game_ex(0); }

// The rewind key goes back (never on a fast-forward iteration); it wins over a redo hold.
static int rewind_held(int fast) { return cfg.rewind_enabled && !fast && hotkey_held(BIND_REWIND); }

// Runs once after a successful start-up and before the first iteration, which relies on the tick
// frequency and pacing values set here.
void shell_loop_begin() {
    loop = loop_state{};
    loop.freq = (double)SDL_GetPerformanceFrequency();
    double now = ticks();
    pace_start(now, loop.freq);
    loop.line_time = now;
    play_frames_reset();
}

// Waits, reads events, runs and draws one of four cases (menu, pause, history, game), presents,
// then feeds the times back to the pacing. Returns 0 when the program should end.
int shell_loop_iteration() {
    widescreen_walk = walk_band();

    int fast = 0;
    if (state == SHOWN_GAME && !loop.paused && hotkey_held(BIND_FAST_FORWARD)) {
        // Decided at the moment of the press: with rewound frames to redo, the whole hold replays
        // them at normal pace. It does not turn into fast-forward when they run out; the key must
        // be released first.
        if (!loop.ff_was_held && cfg.rewind_enabled && rewind_redo_count() > 0) loop.ff_redo = 1;
        fast = !loop.ff_redo;
        loop.ff_was_held = 1;
    } else {
        loop.ff_redo = loop.ff_was_held = 0;
    }
    trig_frame_end();

    // The wait comes before the events and pads are read, so the input is as fresh as possible
    // when the frame is computed and presented.
    if (!fast) pace_wait();
    double frame_start = ticks();
    // Without this the work estimate in pace_update would be measured from an older wait and come
    // out too long.
    if (fast) pace_skip(frame_start);

    take_dialog_answer();
    SDL_Event e;
    // Tests running as well, because a handled event may have asked to quit.
    while (running && SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            running = 0;
            break;
        }
        handle_event(e);
    }
    if (!running) return 0;

    // Statistics count the paced, unpaused iterations of the game.
    int counted = state == SHOWN_GAME && !loop.paused && !fast;
    if (state == SHOWN_MENU) {
        if (menu_current_tab() == TAB_UPDATES) refresh_update_items();
        // Until a game is started, the machine runs one frame per iteration behind the menu with
        // no buttons held.
        if (rom_ok && !game_started) machine_frame({0, 0}, 0);
        draw_menu();
    } else if (loop.paused) {
        if (chord_pressed(game_pad())) {
            loop.paused = 0;
            open_menu();
            draw_menu();
        } else {
            draw_game_ex(0);
            draw_overlays(1);
        }
    } else if (rewind_held(fast) || loop.ff_redo) {
        // The first argument is 0 to go back and 1 to go forward. With both keys down, rewind
        // gives 0 and so wins.
        play_history_step(!rewind_held(fast), read_pads);
        draw_game_ex(0);
        draw_overlays(1);
        loop.paused = 0;
    } else {
        // Fast-forward runs up to 8 game frames for one present, so 7 of them are not drawn.
        int n = fast ? 8 : 1;
        int opened = 0;
        for (int i = 0; i < n && running; i++) {
            int undone;
            if (play_step(read_pads(), fast, &undone)) {
                open_menu();
                draw_menu();
                opened = 1;
                // The menu is already drawn, so the rest of a fast batch and the game picture are
                // skipped.
                break;
            }
            // 60 frames at 60.0988 Hz are about one second, so the battery check runs roughly once
            // a second at normal speed.
            if (play_frames() % 60 == 0) battery_check(0);
            if (opt.quit_after > 0 && play_frames() >= opt.quit_after) running = 0;
        }
        if (!opened) {
            // Run-ahead is off during fast-forward, where the extra frames would cost time.
            play_draw_ahead(fast ? 0 : runahead_frames(), draw_picture);
            draw_overlays(1);
            loop.paused = 0;
        }
    }

    // The ticks are taken right around the present: R - frame_start is the work, and g - R is how
    // long the present blocked.
    double R = ticks();
    SDL_RenderPresent(renderer);
    double g = ticks();
    pace_update(R, g, fast);

    // The state is tested again because the game may have opened the menu during this iteration.
    if (stats_file && counted && state == SHOWN_GAME) {
        double ms = loop.freq / 1000;
        loop.stat_count++;
        loop.stat_ip += (g - frame_start) / ms;
        loop.stat_work += (R - frame_start) / ms;
        if (loop.stat_count >= 60) {
            // The time since the last line, shared among its iterations: 998.4 ms over 60 gives
            // 16.64 ms and 60.1 fps.
            double frame_ms = (g - loop.line_time) / ms / loop.stat_count;
            fprintf(stats_file,
                    "%s: frame %.3f ms (%.2f fps)  input->present %.2f ms  work %.2f ms  margin %.1f ms  vblank %.3f ms  "
                    "audio queued %d ms  apu rate %d  missed deadlines %d%s\n",
                    pace_mode_names[pace_mode], frame_ms, 1000 / frame_ms, loop.stat_ip / loop.stat_count,
                    loop.stat_work / loop.stat_count, pace.w / ms, pace.h / ms, audio_out_queued_ms(),
                    audio_out_rate(), pace.missed, "");
            fflush(stats_file);
            loop.stat_count = 0;
            loop.stat_ip = loop.stat_work = 0;
            loop.line_time = g;
        }
    }
    return running;
}

// The order matters: workers and dialogs end first, the battery and settings are saved while their
// data is intact, and fonts, pictures and the background go before display_close takes away the
// renderer. The restart comes last, so the new process finds the display and devices released.
void shell_shutdown(int argc, char** argv) {
    (void)argc;
    file_dialog_abandon();
    updater_shutdown();
    play_buffers_free();
    gpu_sync_timer_end();
    battery_check(1);
    write_config();
    input_shutdown();
    audio_out_shutdown();
    if (stats_file) fclose(stats_file);
    stats_file = nullptr;
    font_quit();
    draw_shutdown();
    menu_free_background();
    display_close();
    SDL_Quit();
    if (restart_after_quit) updater_restart(argv);
}

// Test modes end the process without the normal shutdown: only the picture side closes.
static void test_mode_close() {
    font_quit();
    draw_shutdown();
    display_close();
    if (sdl_started) SDL_Quit();
}

int SDL_main(int argc, char* argv[]) {
    int code = 0;
    if (!shell_startup(argc, argv, &code)) {
        // The window tells how far start-up came: failures before it opened have already called
        // SDL_Quit, while a test mode leaves it open to be closed here.
        if (window) test_mode_close();
        return code;
    }
    shell_loop_begin();
    while (running && shell_loop_iteration()) {
    }
    shell_shutdown(argc, argv);
    return 0;
}
