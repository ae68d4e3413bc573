// Own path and process start on Linux.
#include "platform/process.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int plat_exe_path(char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    ssize_t n = readlink("/proc/self/exe", out, size);
    // readlink adds no NUL and cuts silently, so a full buffer counts as failure: with size 16, 15
    // bytes pass and leave out[15] for the NUL.
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return 1;
}

int plat_spawn(const char* path, char* const* args, int* pid) {
    if (!path || !path[0]) return 0;
    size_t count = 0;
    while (args && args[count]) count++;
    // Two slots beyond the arguments: argv[0] and the closing null, which calloc has already
    // zeroed; two arguments make four slots.
    char** argv = static_cast<char**>(calloc(count + 2, sizeof(char*)));
    if (!argv) return 0;
    argv[0] = const_cast<char*>(path);
    for (size_t i = 0; i < count; i++) argv[i + 1] = args[i];

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        free(argv);
        return 0;
    }
    // Nothing of this process but the standard streams reaches the new one.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int rc = posix_spawn(&child, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the pointer array is freed; the argument strings stay the caller's.
    free(argv);
    // posix_spawn returns the error number instead of setting errno, so strerror takes rc.
    if (rc != 0) {
        fprintf(stderr, "process: cannot start %s: %s\n", path, strerror(rc));
        return 0;
    }
    if (pid) *pid = static_cast<int>(child);
    return 1;
}
