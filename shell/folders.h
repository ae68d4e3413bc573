// The program's folders and the file searches in them.
#pragma once

extern char base_dir[1024];             // the program's folder with a trailing separator
extern char data_dir[1024];             // settings, saves and screenshots
extern char ini_path[1200];             // data_dir and "quillport.ini"

// Sets the two folders (each with its trailing separator) and the settings file's path.
void folders_set(const char* base, const char* data);
// Up to three folders (1200 bytes each) searched for the dump and the remake ROM.
int nearby_dirs(char out[3][1200]);
// Plain files of a folder ending in one of the extensions: at most 32 names.
int list_files_ext(const char* dir, const char* const* exts, char names[32][512]);
// The full path (2048 bytes); the path itself when that fails.
void absolute_path(const char* path, char out[2048]);
// Removes the temporaries the program's writer left when it was killed (settings, record
// store, battery RAM, save states, screenshots) in the data folder: for start-up, before
// anything is written. Returns the number removed.
int folders_remove_stale_temps();
