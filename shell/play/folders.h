// The program's folders and the file searches in them.
#pragma once
#include "platform/files.h"
#include <cstddef>

// A folder path of any length the system takes, with its separator and NUL; and a file
// under one (a subfolder and a name of up to 511 bytes), which cannot be cut short.
enum { FOLDER_PATH_MAX = PLAT_PATH_MAX, FOLDER_FILE_MAX = FOLDER_PATH_MAX + 1024 };

extern char base_dir[FOLDER_PATH_MAX];  // the program's folder with a trailing separator, or ""
extern char data_dir[FOLDER_PATH_MAX];  // settings, saves and screenshots
extern char ini_path[FOLDER_FILE_MAX];  // data_dir and "quillport.ini"

// The room a dump's name is given in the data folder: a folder that holds the files of a
// dump named in this many bytes holds those of every ordinary dump.
enum { FOLDER_DUMP_NAME_ROOM = 32 };
// Bytes the longest file under the data folder takes beyond the folder's own path: the
// settings, the record store, a dump's routine-map report, and a screenshot of a dump named
// in FOLDER_DUMP_NAME_ROOM bytes, each with the writer's temporary suffix.
size_t folders_room_needed();
// The routine map's report on the dump whose SHA-1 is `sha1_hex`, in the folder `dir` (with
// its trailing separator): "quillport-fit-" and the digest's first eight digits.
void folders_fit_report_path(const char* dir, const char* sha1_hex, char* out, size_t size);
// 1 when the file `name` (a path relative to `dir`) and its writer's temporary fit the
// longest path the system takes.
int folders_file_fits(const char* dir, const char* name);
// Sets the two folders (each with its trailing separator) and the settings file's path: 0,
// or -1 with nothing changed when a path is longer than the system takes.
int folders_set(const char* base, const char* data);
// The write test: 1 when a file can be made in the folder (and is removed again).
int folder_writable(const char* dir);
// Settles the folders from the program's folder (null when its path cannot be read) and,
// when that cannot hold the data, the preference folder (`pref` fills it in, 1 when there
// is one): 1, or 0 with a message on the standard error when no folder can hold the
// settings and saves. A folder passed over is named on the standard error with the reason.
int folders_settle(const char* base, int (*pref)(char* out, size_t size));
// Up to three folders searched for the dump and the remake ROM.
int nearby_dirs(char out[3][FOLDER_FILE_MAX]);
// Plain files of a folder ending in one of the extensions: at most 32 names.
int list_files_ext(const char* dir, const char* const* exts, char names[32][512]);
// The full path; the path itself when that fails, or "" when neither fits.
void absolute_path(const char* path, char out[PLAT_PATH_MAX]);
// Removes the temporaries the program's writer left when it was killed (settings, record
// store, battery RAM, save states, screenshots) in the data folder: for start-up, before
// anything is written. Returns the number removed.
int folders_remove_stale_temps();
