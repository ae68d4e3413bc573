// Save states are raw machine snapshots, one file per slot; battery RAM is the cartridge's
// work RAM. Both are the player's data: they are written through a temporary file that
// then replaces the old one, and a file is loaded only after it has been checked whole.
#include "shell/play/states.h"
#include "shell/play/chord.h"
#include "shell/play/folders.h"
#include "shell/play/notify.h"
#include "shell/play/rewind.h"
#include "shell/settings/config.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/state.h"
#include "platform/files.h"
#include "remake/velmora.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

char state_dir[FOLDER_PATH_MAX + 8];
char sav_path[FOLDER_FILE_MAX];
uint8_t wram_snapshot[8192];
static char name[256];                  // the dump's name the files are named after
static int attached;                    // a dump is loaded: its slots and battery are used

void slot_path(int slot, char* out, int size) { snprintf(out, (size_t)size, "%s/%s.state%d", state_dir, name, slot); }

void state_save() {
    if (!attached) return;
    char path[FOLDER_FILE_MAX];
    slot_path(cfg.state_slot, path, sizeof path);
    size_t n = nes_state_size();
    uint8_t* buf = (uint8_t*)malloc(n);
    if (buf && nes_state_save(buf, n) == 0 && plat_write_file_atomic(path, buf, n) == 0)
        play_say("State saved to slot %d", cfg.state_slot);
    else
        play_say("Could not write %s", path);
    free(buf);
    play_notify(PLAY_TEXTS);
}

int slot_load() {
    if (!attached) return 0;
    char path[FOLDER_FILE_MAX];
    slot_path(cfg.state_slot, path, sizeof path);
    FILE* f = nes_fopen(path, "rb");
    if (!f) {
        play_say("Slot %d is empty", cfg.state_slot);
        return 0;
    }
    size_t n = nes_state_size();
    // One byte more than a snapshot: a longer file is not one of ours either.
    uint8_t* buf = (uint8_t*)malloc(n + 1);
    size_t got = buf ? fread(buf, 1, n + 1, f) : 0;
    fclose(f);
    if (!buf || got != n || nes_state_load(buf, n) != 0) {
        if (buf && got == n && nes_state_error()) fprintf(stderr, "states: %s: %s\n", path, nes_state_error());
        free(buf);
        play_say("Slot %d: the save state is from another version of the program", cfg.state_slot);
        return 0;
    }
    free(buf);
    velmora_reset();
    apu_flush_samples();
    play_notify(PLAY_JUMPED);
    rewind_clear();
    chord_clear();
    play_say("State loaded from slot %d", cfg.state_slot);
    return 1;
}

int slot_saved_at(int slot, char* text, int size) {
    if (!name[0]) return 0;
    char path[FOLDER_FILE_MAX];
    slot_path(slot, path, sizeof path);
    if (!plat_file_exists(path)) return 0;
    time_t t = (time_t)plat_file_mtime(path);
    struct tm lt;
    if (!localtime_r(&t, &lt)) return 0;
    char buf[40];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &lt);
    snprintf(text, (size_t)size, "%s", buf);
    return 1;
}

void select_slot(int slot) {
    slot = slot < 1 ? 9 : slot > 9 ? 1 : slot;
    play_choose_slot(slot);
    char when[40];
    if (slot_saved_at(slot, when, sizeof when))
        play_say("Save state slot %d (saved %s)", slot, when);
    else
        play_say("Save state slot %d (empty)", slot);
    play_notify(PLAY_TEXTS);
}

void battery_check(int force) {
    if (!attached || !cart.battery) return;
    size_t n = (size_t)cart_battery_size();
    if (!force && memcmp(cart.wram, wram_snapshot, n) == 0) return;
    if (cart_save_battery(sav_path) == 0) memcpy(wram_snapshot, cart.wram, n);
    else fprintf(stderr, "could not write %s\n", sav_path);
}

// The cartridge is about to be replaced: what the game wrote since the last check goes
// to its file first.
void states_rom_dropped() {
    battery_check(0);
    attached = 0;
}

void states_rom_loaded(const char* rom_name) {
    snprintf(name, sizeof name, "%s", rom_name);
    snprintf(state_dir, sizeof state_dir, "%ssaves", data_dir);
    plat_mkdir(state_dir);
    snprintf(sav_path, sizeof sav_path, "%s/%s.sav", state_dir, name);
    attached = 1;
    // A data folder leaves room for ordinary names only: a dump named longer learns now,
    // not at its first save, that its files do not fit there. The screenshot is its longest.
    char longest[320];
    snprintf(longest, sizeof longest, "screenshots/%s_YYYYMMDD_HHMMSS.png", name);
    if (!folders_file_fits(data_dir, longest))
        fprintf(stderr, "saves: the data folder %s is too deep for the files of %s (a name of %zu bytes): its save "
                        "states, battery RAM and screenshots cannot be written there; a shorter file name for the "
                        "dump fits\n", data_dir, name, strlen(name));
    char legacy[FOLDER_FILE_MAX], slot1[FOLDER_FILE_MAX];
    snprintf(legacy, sizeof legacy, "%s/%s.state", state_dir, name);
    slot_path(1, slot1, sizeof slot1);
    if (plat_file_exists(legacy) && !plat_file_exists(slot1) && plat_rename(legacy, slot1) == 0)
        printf("moved %s to slot 1\n", legacy);
    if (cart.battery && cart_load_battery(sav_path) == 0) printf("battery RAM loaded from %s\n", sav_path);
    memcpy(wram_snapshot, cart.wram, (size_t)cart_battery_size());
}
