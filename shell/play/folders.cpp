/*
 * Chooses the folder for settings, saves and screenshots, and builds the paths that depend on it.
 * folders_settle tries the program's folder, then the preference folder, and folders_set stores
 * the result in base_dir, data_dir and ini_path, which the later functions read. A folder is
 * accepted only if its path leaves room for the longest file name plus a temporary's suffix. The
 * search, listing and clean-up helpers therefore belong after settling.
 */
#include "shell/play/folders.h"
#include "dumps/recstore.h"
#include "platform/files.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Folder paths end in a separator, because names are appended to them directly.
char base_dir[FOLDER_PATH_MAX] = "./";
char data_dir[FOLDER_PATH_MAX] = "./";
char ini_path[FOLDER_FILE_MAX];

static const char ini_name[] = "quillport.ini";

// What the writer adds to a name for its temporary: ".tmp" and a process id.
static const size_t temp_suffix = 4 + 10;

// At most eight digits of the hash go into the name. An empty dir gives the bare name, which
// folders_room_needed uses to measure it.
void folders_fit_report_path(const char* dir, const char* sha1_hex, char* out, size_t size) {
    snprintf(out, size, "%squillport-fit-%.8s.txt", dir, sha1_hex);
}

// Takes the longest path the program adds to the folder. The report name is 26 characters and a
// screenshot is 12 + FOLDER_DUMP_NAME_ROOM + 20; the larger gets 14 more for the temporary's
// suffix. A new kind of file with a longer name must be counted here.
size_t folders_room_needed() {
    char fit[64];
    folders_fit_report_path("", "00000000", fit, sizeof fit);
    size_t own = std::max({strlen(recstore_file_name), sizeof ini_name - 1, strlen(fit)});
    size_t dump = sizeof "screenshots/" - 1 + FOLDER_DUMP_NAME_ROOM + sizeof "_YYYYMMDD_HHMMSS.png" - 1;
    return (own > dump ? own : dump) + temp_suffix;
}

// 1 when the system takes the path of every file the program makes in the folder, its
// writer's temporaries included.
static int holds_files(const char* dir) { return strlen(dir) + folders_room_needed() < PLAT_PATH_MAX; }

// Both checks come before the first copy, so a refusal with -1 leaves the earlier folders in
// force. Only data is checked for file room, since the program's files are written there.
int folders_set(const char* base, const char* data) {
    if (strlen(base) >= sizeof base_dir || !holds_files(data)) return -1;
    snprintf(base_dir, sizeof base_dir, "%s", base);
    snprintf(data_dir, sizeof data_dir, "%s", data);
    snprintf(ini_path, sizeof ini_path, "%s%s", data_dir, ini_name);
    return 0;
}

// Finds out by creating a file and removing it again. Without its final separator, "/a/b" would
// probe "/a/b.write-test", beside the folder and not in it.
int folder_writable(const char* dir) {
    char probe[FOLDER_FILE_MAX];
    if (strlen(dir) >= FOLDER_PATH_MAX) return 0;
    snprintf(probe, sizeof probe, "%s.write-test", dir);
    if (plat_create_new(probe) != 0) return 0;
    plat_remove(probe);
    return 1;
}

// The strict comparison leaves one byte for the terminating zero.
int folders_file_fits(const char* dir, const char* name) {
    return strlen(dir) + strlen(name) + temp_suffix < PLAT_PATH_MAX;
}

int folders_settle(const char* base, int (*pref)(char* out, size_t size)) {
    char pp[FOLDER_PATH_MAX];
    int have_pref = pref && pref(pp, sizeof pp);
    const char* then = have_pref ? pp : "nowhere: the system names no preference folder";
    if (!base) {
        // Without the program's own path its folder is unknown: the working folder would be
        // some other place, so the files go to the preference folder as they would for a
        // folder that cannot be written.
        fprintf(stderr, "folders: the program's own path cannot be read (it may be longer than the system "
                        "takes): the settings and saves go to %s\n", then);
        // An empty base stands for an unknown or unusable program folder: the tests below skip it,
        // and nearby_dirs later leaves it out.
        base = "";
    } else if (strlen(base) >= FOLDER_PATH_MAX) {
        fprintf(stderr, "folders: the program's folder path is too long (%zu bytes): it is not used\n", strlen(base));
        base = "";
    }
    // A path too long for the files is reported and falls through to the preference folder; the
    // write probe is then not tried.
    if (base[0] && !holds_files(base))
        fprintf(stderr, "folders: the program's folder path is too long (%zu bytes) for its files (at most %zu "
                        "bytes): the settings and saves go to %s\n", strlen(base),
                PLAT_PATH_MAX - 1 - folders_room_needed(), then);
    else if (base[0] && folder_writable(base) && folders_set(base, base) == 0)
        return 1;
    // base is still stored as base_dir, so files beside the program can be found although the data
    // goes elsewhere.
    if (have_pref && folders_set(base, pp) == 0) return 1;
    if (have_pref)
        fprintf(stderr, "folders: the preference folder %s is too deep for the program's files (at most %zu bytes)\n",
                pp, PLAT_PATH_MAX - 1 - folders_room_needed());
    // Last resort, reached when the preference folder is missing or too deep. Only lengths are
    // checked here, so a return of 1 does not mean the folder can be written.
    if (base[0] && folders_set(base, base) == 0) return 1;
    fprintf(stderr, "folders: no folder can hold the settings and saves (the program's folder and the "
                    "preference folder are missing or their paths too long); set XDG_DATA_HOME to a "
                    "shorter folder you can write\n");
    return 0;
}

// The length test keeps a lone "/" whole, while "./" becomes ".".
static void strip_separator(char* s) {
    size_t n = strlen(s);
    if (n > 1 && (s[n - 1] == '/' || s[n - 1] == '\\')) s[n - 1] = 0;
}

// Fills at most three entries, in search order, and returns how many. With both folders at "./"
// the result is "." and "./rom", as an equal data folder is not listed twice.
int nearby_dirs(char out[3][FOLDER_FILE_MAX]) {
    int n = 0;
    if (base_dir[0]) {
        snprintf(out[n++], FOLDER_FILE_MAX, "%s", base_dir);
        snprintf(out[n++], FOLDER_FILE_MAX, "%srom", base_dir);
    }
    if (strcmp(data_dir, base_dir) != 0) snprintf(out[n++], FOLDER_FILE_MAX, "%s", data_dir);
    for (int i = 0; i < n; i++) strip_separator(out[i]);
    return n;
}

int list_files_ext(const char* dir, const char* const* exts, char names[32][512]) {
    return plat_list_files_ext(dir, exts, names, 32);
}

void absolute_path(const char* path, char out[PLAT_PATH_MAX]) { plat_absolute_path(path, out, PLAT_PATH_MAX); }

static int ends_with(const char* s, const char* tail) {
    size_t n = strlen(s), t = strlen(tail);
    // Strictly longer, so a bare ".png" with no name before it does not match.
    return n > t && strcmp(s + n - t, tail) == 0;
}

static int data_file(const char* name, void*) {
    return strcmp(name, "quillport.ini") == 0 || strcmp(name, recstore_file_name) == 0;
}

static int save_file(const char* name, void*) {
    if (ends_with(name, ".sav") || ends_with(name, ".state")) return 1;
    size_t n = strlen(name);
    // Accepts numbered states from ".state1" to ".state9" with at least one character in front:
    // "a.state3" has 8 and passes, "a.state0" does not.
    return n > 7 && name[n - 1] >= '1' && name[n - 1] <= '9' && strncmp(name + n - 7, ".state", 6) == 0;
}

static int shot_file(const char* name, void*) { return ends_with(name, ".png"); }

// Each folder gets its own name filter, so the clean-up is limited to the kinds of file kept
// there. It reads data_dir, so the folders must be settled first.
int folders_remove_stale_temps() {
    char dir[sizeof data_dir + 16];
    int n = plat_remove_stale_temps_if(data_dir, data_file, nullptr);
    snprintf(dir, sizeof dir, "%ssaves", data_dir);
    n += plat_remove_stale_temps_if(dir, save_file, nullptr);
    snprintf(dir, sizeof dir, "%sscreenshots", data_dir);
    n += plat_remove_stale_temps_if(dir, shot_file, nullptr);
    return n;
}
