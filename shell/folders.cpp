/*
 * Keeps the program's folder, the data folder and the settings path as global strings, and
 * searches and tidies those folders through the platform layer. folders_set comes first, since the
 * other paths are built from its strings by plain joining, which is why both folders need their
 * trailing separator. The start-up tidying passes a name filter for each folder, so temporaries of
 * other files are left alone.
 */
#include "shell/folders.h"
#include "core/recstore.h"
#include "platform/files.h"
#include <cstdio>
#include <cstring>

char base_dir[1024] = "./";
char data_dir[1024] = "./";
char ini_path[1200];

void folders_set(const char* base, const char* data) {
    snprintf(base_dir, sizeof base_dir, "%s", base);
    snprintf(data_dir, sizeof data_dir, "%s", data);
    snprintf(ini_path, sizeof ini_path, "%squillport.ini", data_dir);
}

static void strip_separator(char* s) {
    size_t n = strlen(s);
    // A lone "/" is the root folder and keeps its separator.
    if (n > 1 && (s[n - 1] == '/' || s[n - 1] == '\\')) s[n - 1] = 0;
}

int nearby_dirs(char out[3][1200]) {
    int n = 0;
    snprintf(out[n++], 1200, "%s", base_dir);
    snprintf(out[n++], 1200, "%srom", base_dir);
    // Without a separate data folder only two entries are filled.
    if (strcmp(data_dir, base_dir) != 0) snprintf(out[n++], 1200, "%s", data_dir);
    for (int i = 0; i < n; i++) strip_separator(out[i]);
    return n;
}

int list_files_ext(const char* dir, const char* const* exts, char names[32][512]) {
    return plat_list_files_ext(dir, exts, names, 32);
}

void absolute_path(const char* path, char out[2048]) { plat_absolute_path(path, out, 2048); }

static int ends_with(const char* s, const char* tail) {
    size_t n = strlen(s), t = strlen(tail);
    return n > t && strcmp(s + n - t, tail) == 0;
}

static int data_file(const char* name, void*) {
    return strcmp(name, "quillport.ini") == 0 || strcmp(name, recstore_file_name) == 0;
}

static int save_file(const char* name, void*) {
    if (ends_with(name, ".sav") || ends_with(name, ".state")) return 1;
    size_t n = strlen(name);
    // Accepts numbered states such as "game.state3"; a bare ".state3" is too short.
    return n > 7 && name[n - 1] >= '1' && name[n - 1] <= '9' && strncmp(name + n - 7, ".state", 6) == 0;
}

static int shot_file(const char* name, void*) { return ends_with(name, ".png"); }

int folders_remove_stale_temps() {
    char dir[sizeof data_dir + 16];
    int n = plat_remove_stale_temps_if(data_dir, data_file, nullptr);
    snprintf(dir, sizeof dir, "%ssaves", data_dir);
    n += plat_remove_stale_temps_if(dir, save_file, nullptr);
    snprintf(dir, sizeof dir, "%sscreenshots", data_dir);
    n += plat_remove_stale_temps_if(dir, shot_file, nullptr);
    return n;
}
