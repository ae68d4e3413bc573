// The dump and the remake ROM, and the game's session around them: whether a dump runs,
// whether its game was started, and the actions that start, reset and end it.
#include "shell/play/romload.h"
#include "shell/play/cabinet.h"
#include "shell/play/chord.h"
#include "shell/play/folders.h"
#include "shell/play/notify.h"
#include "shell/play/rewind.h"
#include "shell/play/states.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/gamefacts.h"
#include "dumps/gamefit.h"
#include "dumps/recstore.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "platform/files.h"
#include "remake/velmora.h"
#include "widescreen/widescreen.h"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

int rom_ok;
int game_started;
int rom_kept;
char rom_name[256];
char rom_hashes[120];
char rom_status[400];
char rom_fit[400];
char velmora_status[240];
int velmora_kept;
char velmora_file[256];

int velmora_drawn() { return velmora_enabled && velmora_loaded(); }

void set_dump_status(const char* text) {
    snprintf(rom_status, sizeof rom_status, "%s", text);
    play_notify(PLAY_TEXTS);
}

void set_remake_status(const char* text) {
    snprintf(velmora_status, sizeof velmora_status, "%s", text);
    play_notify(PLAY_TEXTS);
}

static int finish_failed(const char* status) {
    rom_kept = rom_ok;
    set_dump_status(status);
    return 0;
}

// A file that was refused: the line the ROM tab shows goes to the standard error too, so a
// player at the console learns why.
static int refused_file(const char* status) {
    fprintf(stderr, "%s\n", status);
    return finish_failed(status);
}

// The file's name without its folder.
static const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// A failure's status: what went wrong, the file's name and the cause.
static int failed_with(const char* what, const char* path, const char* why) {
    char status[240];
    snprintf(status, sizeof status, "%s: %.80s (%.140s)", what, base_name(path), why);
    return refused_file(status);
}

static const char* open_error(int err) {
    switch (err) {
    case ENOENT: return "no such file";
    case EISDIR: return "a folder, not a file";
    case EINVAL: return "not a plain file";
    case EACCES: return "no permission to read it";
    case EILSEQ: return "the name is not UTF-8 or too long";
    default: return "cannot open the file";
    }
}

// A remembered dump that is gone says so and where it was.
static int remembered_missing(const char* path) {
    char folder[2048];
    snprintf(folder, sizeof folder, "%.*s", (int)(base_name(path) - path), path);
    size_t n = strlen(folder);
    if (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[n - 1] = 0;
    char why[200];
    snprintf(why, sizeof why, "the remembered dump is missing from %.150s", folder[0] ? folder : ".");
    return failed_with("File not found", path, why);
}

// The cartridge loaded before the file being tried: a file that is refused leaves it, and
// the game around it, as they were.
static cart_state kept_cart;

static void stage_begin() {
    memcpy(&kept_cart, &cart, sizeof cart);
    cart.prg = cart.chr = nullptr;   // the loader frees what cart holds: kept_cart owns it now
}

static int refused(const char* status) {
    free(cart.prg);
    free(cart.chr);
    memcpy(&cart, &kept_cart, sizeof cart);
    memset(&kept_cart, 0, sizeof kept_cart);
    return refused_file(status);
}

// The new cartridge stays: the old one's battery RAM is written back under its own name
// first, then its images go.
static void stage_commit() {
    static cart_state fresh;
    memcpy(&fresh, &cart, sizeof cart);
    memcpy(&cart, &kept_cart, sizeof cart);
    states_rom_dropped();
    memcpy(&cart, &fresh, sizeof cart);
    free(kept_cart.prg);
    free(kept_cart.chr);
    memset(&kept_cart, 0, sizeof kept_cart);
    memset(&fresh, 0, sizeof fresh);
}

void (*romload_busy_hook)();

// Runs work on a worker thread while the caller's busy hook keeps the window answering, so
// a slow file never stalls it; the work touches nothing the hook does.
static void on_worker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    while (!done) {
        if (romload_busy_hook) romload_busy_hook();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    t.join();
}

// The exact fit of the routine map to the dump just accepted: its cross-check is written to
// the data folder (when it changed) and rom_fit says in one line what it found.
static void report_map_fit() {
    std::string report;
    int warnings = -1;
    char msg[200] = "";
    gamefit_check(msg, sizeof msg, &report, &warnings);
    char path[FOLDER_FILE_MAX];
    folders_fit_report_path(data_dir, cart.sha1_hex, path, sizeof path);
    bool written = false;
    if (!report.empty()) {
        FILE* f = nes_fopen(path, "rb");
        std::string old;
        if (f) {
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) old.append(buf, n);
            fclose(f);
        }
        written = old == report || plat_write_file_atomic(path, report.data(), report.size()) == 0;
    }
    // A path longer than the line keeps for it is not cut short, which would name another
    // place: the line names the report's file in the data folder instead.
    char where[200];
    if (!written)
        snprintf(where, sizeof where, "not written");
    else if (strlen(path) < 150)
        snprintf(where, sizeof where, "%s", path);
    else
        snprintf(where, sizeof where, "%s in the data folder", path + strlen(data_dir));
    std::string first;
    if (size_t at = report.find("warning: "); at != std::string::npos)
        first = report.substr(at + 9, report.find('\n', at) - at - 9);
    if (warnings == 0)
        snprintf(rom_fit, sizeof rom_fit, "Routine map: fits this dump exactly (report: %s)", where);
    else if (warnings > 0)
        snprintf(rom_fit, sizeof rom_fit,
                 "Routine map: %d difference%s from this dump (first: %.100s), so no native code can be built from it; "
                 "it plays on the interpreter (report: %.150s)",
                 warnings, warnings == 1 ? "" : "s", first.c_str(), where);
    else
        snprintf(rom_fit, sizeof rom_fit, "Routine map: not checked (%.120s)", msg);
    printf("%s\n", rom_fit);
}

// Why a dump that is the game runs on the interpreter, in the player's words.
static const char* interpreter_cause() {
    const recomp_unit* u = recomp_installed_unit();
    if (!u) return "this build has no native code";   // a build given no dump, as every release package is
    if (u->count == 0) return "the routine map did not fit the dump this build was given, so it has no native code";
    return "the native code was built from another dump";
}

static int load_dump(const char* path, int remembered) {
    if (!path || !*path) return finish_failed("No ROM selected");
    FILE* f = nes_fopen(path, "rb");
    if (!f) {
        int err = errno;
        if (remembered && err == ENOENT) return remembered_missing(path);
        // Every word that is no option is the dump's path: one that looks like an option
        // was most likely meant as one.
        if (err == ENOENT && path[0] == '-')
            return failed_with("File not found", path, "no such file, and no option of this program: --help lists them");
        return failed_with("File not found", path, open_error(err));
    }
    fclose(f);
    stage_begin();
    if (cart_load_before_set(path) != 0) {
        char ask[400] = "", status[400];
        // A zip that no chip row names may still be the game's MAME set: put together from
        // what its chips hold, or, when its two character chips cannot be told apart, the
        // player is asked once for the dump. The check runs beside the window.
        std::vector<uint8_t> image;
        int set = 0;
        on_worker([&] { set = gamefit_mame_set_file(path, image, ask, sizeof ask); });
        if (set == 1) return refused(ask);
        if (set != 2 || cart_load_image(path, image.data(), image.size()) != 0) {
            snprintf(status, sizeof status, "Not a .nes file, a zip with one, or MAME's quilrnar set: %.80s (%.140s)",
                     base_name(path), cart_load_error());
            return refused(status);
        }
    }

    char hashes[sizeof rom_hashes];
    snprintf(hashes, sizeof hashes, "SHA-1 %s  MD5 %s  CRC32 %08X", cart.sha1_hex, cart.md5_hex, (unsigned)cart.crc32);
    const char* title = cart_known_name();
    int fits = recomp_fits_cart();
    char accepted[96] = "";
    if (!title) {
        // No digest names it: the game when its program holds the game's facts, then
        // recorded, and on the arcade board from now on whatever the header says. A dump
        // the build's native code fits runs as it is.
        char why[200];
        if (gamefacts_image(cart.prg, cart.prg_size, cart.chr, cart.chr_size, why, sizeof why)) {
            char msg[200];
            if (gamefit_accept(accepted, sizeof accepted, msg, sizeof msg) != 0)
                fprintf(stderr, "%s (the dump is known until the program ends)\n", msg);
            else
                printf("recorded %s as \"%s\" in %s\n", hashes, accepted, recstore_path());
            cart_force_arcade_board();
            title = accepted;
        } else if (!fits) {
            char status[sizeof rom_status];
            snprintf(status, sizeof status,
                     "Hash check FAILED: not a known VS. Quillrun dump: %.40s (%s): %.120s. Choose your own dump of the "
                     "arcade game",
                     base_name(path), hashes, why);
            return refused(status);
        }
    }
    stage_commit();
    game_started = 0;
    sys.dip = dip_bits_launcher();
    nes_power();
    memcpy(rom_hashes, hashes, sizeof rom_hashes);
    {
        char msg[200];
        if (gamefit_remember(msg, sizeof msg) < 0) fprintf(stderr, "%s\n", msg);
    }
    rom_ok = 1;
    rom_kept = 0;
    sys.native = fits ? 1 : 0;
    widescreen_attach();
    velmora_attach();

    snprintf(rom_name, sizeof rom_name, "%s", base_name(path));
    if (char* dot = strrchr(rom_name, '.')) *dot = 0;
    states_rom_loaded(rom_name);

    // The first time a dump is met its program vouches for it; after that its digests do.
    const char* how = accepted[0] ? "recognised by its program and remembered" : "hash check passed";
    const char* shown = title ? title : "VS. Quillrun";   // a dump the native code fits, without a title
    if (fits)
        snprintf(rom_status, sizeof rom_status, "%s: %s, running native code", shown, how);
    else
        snprintf(rom_status, sizeof rom_status, "%s: %s, interpreter mode (%s)", shown, how, interpreter_cause());
    report_map_fit();

    char abs[PLAT_PATH_MAX];
    absolute_path(path, abs);
    play_loaded_file(PLAY_DUMP_FILE, abs);
    rewind_clear();
    chord_clear();
    printf("ROM: %s (%s) %s | mode: %s | data folder: %s\n", rom_name, title ? title : "unknown", rom_hashes,
           sys.native ? "native (recompiled)" : "interpreter", data_dir);
    fflush(stdout);
    play_notify(PLAY_DUMP_LOADED);
    return 1;
}

int load_rom_file(const char* path) { return load_dump(path, 0); }
int load_remembered_rom(const char* path) { return load_dump(path, 1); }

// The machine behind the menu starts over from power-on with the launcher's switches.
static void power_for_launcher() {
    nes_power();
    velmora_power();
    rewind_clear();
    chord_clear();
}

void start_game() {
    if (!rom_ok) {
        play_notify(PLAY_NEEDS_DUMP);
        return;
    }
    if (!game_started) {
        sys.dip = dip_bits();
        nes_power();
        velmora_power();
        rewind_clear();
        chord_clear();
    }
    game_started = 1;
    play_notify(PLAY_STARTED);
}

void machine_reset() {
    sys.dip = dip_bits();
    nes_reset();
    chord_clear();
}

void reset_game() {
    if (!rom_ok) return;
    machine_reset();
    game_started = 1;
    start_game();
}

int end_game() {
    if (!rom_ok) return 0;
    battery_check(1);
    sys.dip = dip_bits_launcher();
    power_for_launcher();
    game_started = 0;
    play_notify(PLAY_TEXTS);
    return 1;
}

int cabinet_changed() {
    if (game_started) {
        sys.dip = dip_bits();
        return 1;
    }
    sys.dip = dip_bits_launcher();
    if (rom_ok) power_for_launcher();
    return 0;
}

int state_load() {
    if (!rom_ok || !slot_load()) return 0;
    game_started = 1;
    play_notify(PLAY_TEXTS);
    return 1;
}

// The remake ROM: loaded, its ROM tab line saying how it was known; a refused file's line
// says why (the loaded ROM, if any, stays). A quiet load (the search of nearby folders)
// leaves the line alone when the file is refused.
static int load_velmora(const char* path, int quiet) {
    char msg[200] = "";
    if (velmora_load(path, msg, sizeof msg) != 0) {
        if (quiet) return 0;
        velmora_kept = velmora_loaded();
        snprintf(velmora_status, sizeof velmora_status, "%.60s: %s", base_name(path), msg);
        printf("Velmora ROM %s: %s\n", path, msg);
        fflush(stdout);
        play_notify(PLAY_TEXTS);
        return 0;
    }
    velmora_kept = 0;
    snprintf(velmora_file, sizeof velmora_file, "%s", base_name(path));
    if (char* dot = strrchr(velmora_file, '.')) *dot = 0;
    // A ROM no digest named is recorded by its digest, which decides from the next meeting on.
    const char* how = "hash check passed";
    if (velmora_identified() == VELMORA_BY_STARTUP) how = "recognised by its start-up and recorded";
    else if (velmora_identified() == VELMORA_BY_STARTUP_UNRECORDED)
        how = "recognised by its start-up (not recorded: the record store could not be written)";
    snprintf(velmora_status, sizeof velmora_status, "%s: %s", velmora_name(), how);
    char abs[PLAT_PATH_MAX];
    absolute_path(path, abs);
    play_loaded_file(PLAY_REMAKE_FILE, abs);
    printf("Velmora ROM: %s (SHA-1 %s): %s\n", velmora_name(), velmora_sha1(), how);
    fflush(stdout);
    play_notify(PLAY_REMAKE_LOADED);
    return 1;
}

int load_velmora_file(const char* path) { return load_velmora(path, 0); }
int load_velmora_found(const char* path) { return load_velmora(path, 1); }
