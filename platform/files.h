// File operations on UTF-8 paths: what the program needs of the system's file layer.
#pragma once
#include <cstdint>
#include <cstdio>

// fopen on a UTF-8 path.
FILE* plat_fopen(const char* path, const char* mode);
// 0 on success, -1 on failure.
int plat_remove(const char* path);
// Replaces `to` by `from` in one step where the system allows it. 0 or -1.
int plat_rename(const char* from, const char* to);
// Creates one folder; an existing folder counts as success. 0 or -1.
int plat_mkdir(const char* path);
// 1 when a plain file exists at the path.
int plat_file_exists(const char* path);
// Modification time of a file in seconds since the epoch; 0 when it does not exist.
int64_t plat_file_mtime(const char* path);
// Lists the plain files of `dir` whose names end in "." plus one of the extensions of the
// null-ended list `exts` (compared without regard to case), extension after extension,
// at most `max_names` names of 512 bytes. Returns the number of names.
int plat_list_files_ext(const char* dir, const char* const* exts, char (*names)[512], int max_names);
// The full path of `path` into `out` (size bytes); on any failure the path itself is copied.
void plat_absolute_path(const char* path, char* out, int size);
// Writes `size` bytes to `path` through a temporary file in the same folder that then
// replaces it, so a crash never leaves a truncated file. 0 or -1 (the old file stays).
int plat_write_file_atomic(const char* path, const void* data, size_t size);
