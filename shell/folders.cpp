#include "shell/folders.h"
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
    if (n > 1 && (s[n - 1] == '/' || s[n - 1] == '\\')) s[n - 1] = 0;
}

int nearby_dirs(char out[3][1200]) {
    int n = 0;
    snprintf(out[n++], 1200, "%s", base_dir);
    snprintf(out[n++], 1200, "%srom", base_dir);
    if (strcmp(data_dir, base_dir) != 0) snprintf(out[n++], 1200, "%s", data_dir);
    for (int i = 0; i < n; i++) strip_separator(out[i]);
    return n;
}

int list_files_ext(const char* dir, const char* const* exts, char names[32][512]) {
    return plat_list_files_ext(dir, exts, names, 32);
}

void absolute_path(const char* path, char out[2048]) { plat_absolute_path(path, out, 2048); }
