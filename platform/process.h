// The running program's own file and starting it again.
#pragma once
#include <cstddef>

// The running program's full path (from /proc/self/exe) into out: 1 when it was found
// and is 1 to size - 1 bytes long, else 0 with out empty.
int plat_exe_path(char* out, size_t size);
// Starts the program at `path` with the arguments args[0..] up to a null element (the
// new process's argv[0] is `path`), in the current environment and folder, inheriting
// only standard input, output and error. 1 when the process started, else 0; its id in
// *pid when pid is given.
int plat_spawn(const char* path, char* const* args, int* pid);
