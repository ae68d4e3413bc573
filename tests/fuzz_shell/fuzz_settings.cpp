// The settings file: whatever a file holds, reading it never faults, and what was read
// is written so that reading the written file gives the same record again.
#include "shell/play/folders.h"
#include "shell/view/config_file.h"
#include "tests/fuzz/fuzz_reach.h"
#include "tests/fuzz/fuzz_seeds.h"
#include <SDL.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// What the reader and writer need of the rest of the program.
char ini_path[FOLDER_FILE_MAX];
int touchpad_enabled() { return 1; }  // so that touch_controls is written too

static std::string dir_path, in_path, out_path;

static void remove_files() {
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    rmdir(dir_path.c_str());
}

static void same_or_abort(const app_config& a, const app_config& b) {
    // Every field but the resolution row, which the file does not hold.
    if (memcmp(&a, &b, offsetof(app_config, res_index)) != 0 ||
        memcmp(&a.res_w, &b.res_w, offsetof(app_config, rom) - offsetof(app_config, res_w)) != 0 ||
        strcmp(a.rom, b.rom) != 0 || strcmp(a.velmora_rom, b.velmora_rom) != 0) {
        fprintf(stderr, "settings: the written file reads back differently\n");
        abort();
    }
}

static void write_seeds() {
    config_defaults(&cfg);
    cfg.key_bindings[BIND_A] = SDLK_SEMICOLON;
    cfg.key_bindings[BIND_B] = SDLK_KP_HASH;
    cfg.key_bindings[BIND_COIN] = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_A);
    snprintf(cfg.rom, sizeof cfg.rom, "/games/a;b#c\nvolume=5.nes");
    snprintf(cfg.velmora_rom, sizeof cfg.velmora_rom, "  /roms/velmora.sfc ; ");
    cfg.res_w = 1920;
    cfg.res_h = 1080;
    std::string p = std::string(fuzz_seeds_dir()) + "/written.ini";
    if (write_config_to(p.c_str()) != 0) exit(1);
    fuzz_seed("hand.ini",
              "rom = /games/vs #1/quill.nes  \nvelmora_rom=/roms/v.sfc ; the remake\na=A\nb=space\nleft=0x4000001D\n"
              "pad_a=lb\npad_coin=Whatever\nresolution=2\nscale=4\nvolume=101\nshader=3\ncoinage=7\n"
              "velmora_rom=\"quoted \\\"name\\\" \\x41\\n\" # comment\n");
    fuzz_seed("long.ini", "x=" + std::string(2397, 'a') + "volume=5\nrom=" + std::string(3000, 'p') + "\n");
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz_seeds_dir()) {
        write_seeds();
        exit(0);
    }
    // In memory where there is such a folder: every write is synced.
    char shm[] = "/dev/shm/quill-fuzz-settings-XXXXXX", tmp[] = "/tmp/quill-fuzz-settings-XXXXXX";
    char* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) abort();
    dir_path = dir;
    in_path = dir_path + "/in.ini";
    out_path = dir_path + "/quillport.ini";
    atexit(remove_files);
    fuzz_reach_init("fuzz_settings", "a value taken and written back whole");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(in_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    app_config defaults;
    config_defaults(&defaults);
    config_defaults(&cfg);
    load_config_from(in_path.c_str());
    app_config read = cfg;
    if (write_config_to(out_path.c_str()) != 0) abort();
    config_defaults(&cfg);
    load_config_from(out_path.c_str());
    same_or_abort(read, cfg);
    fuzz_reach(memcmp(&read, &defaults, sizeof read) != 0);
    return 0;
}
