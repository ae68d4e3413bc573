// File operations on UTF-8 paths: what the program needs of the system's file layer.
#pragma once
#include <cstdint>
#include <cstdio>

// Room for the longest path the system takes, with its NUL.
enum { PLAT_PATH_MAX = 4096 };

// fopen on a UTF-8 path. A read ("r", "rb") opens without waiting and takes only a plain
// file: a FIFO or a device is refused with EINVAL, a folder with EISDIR, so a named pipe
// chosen as a file never hangs the program.
FILE* plat_fopen(const char* path, const char* mode);
// 0 on success, -1 on failure.
int plat_remove(const char* path);
// Replaces `to` by `from` in one step where the system allows it, and syncs the folder
// (both folders when the file moves between two), so the new name survives a crash. 0 or -1.
int plat_rename(const char* from, const char* to);
// Creates one folder; an existing folder counts as success. 0 or -1.
int plat_mkdir(const char* path);
// Creates an empty file that did not exist, never through a link: a link or a plain file
// under the name is removed first (only the name); a folder there stays. 0 or -1.
int plat_create_new(const char* path);
// 1 when a plain file exists at the path.
int plat_file_exists(const char* path);
// Modification time of a file in seconds since the epoch; 0 when it does not exist.
int64_t plat_file_mtime(const char* path);
// Lists the plain files of `dir` whose names end in "." plus one of the extensions of the
// null-ended list `exts` (compared without regard to case), extension after extension,
// at most `max_names` names of 512 bytes. Returns the number of names.
int plat_list_files_ext(const char* dir, const char* const* exts, char (*names)[512], int max_names);
// The full path of `path` into `out` (size bytes); on any failure the path itself is copied,
// and when that does not fit either, "" (a path cut short would name another file).
void plat_absolute_path(const char* path, char* out, int size);
// The one writer of the files a player keeps (settings, save states, battery RAM,
// screenshots, the record store): `size` bytes go to "PATH.tmp<pid>" beside the file,
// are synced, renamed over it, and the folder is synced, so a crash or a full disk leaves
// the old file or the new one whole. The temporary is always a new file of this process:
// a link or a file found under its name is removed (never what a link points to), and
// the file is then created exclusively without following links. 0, or -1 with the old
// file kept and no temporary.
int plat_write_file_atomic(const char* path, const void* data, size_t size);
// An exclusive lock between processes, held on the file or folder at `path` (which must
// exist; nothing is created or written): waits while another holds it. A handle to unlock
// with, or -1 when it cannot be had (the caller goes on unlocked). Ending the program
// releases it too.
int plat_lock_file(const char* path);
void plat_unlock_file(int handle);
// Removes what the writer leaves behind when its process dies: plain files of `dir` named
// NAME.tmp<pid> (NAME = `name` when given) whose process is gone. For start-up, before
// this process writes anything. Returns the number removed.
int plat_remove_stale_temps(const char* dir, const char* name);
// The same for the NAMEs `ours` accepts (every NAME without it).
int plat_remove_stale_temps_if(const char* dir, int (*ours)(const char* name, void* user), void* user);
