// The desktop program with the updater pointed at a local server: the first three
// arguments are the API base, the web base and the certificate file to trust; the rest
// go to the program as a user would give them. Built with QUILL_TEST_BUILD_VERSION, it
// stands for a build of that version. With QUILL_TEST_KILL_AT=N in its environment it
// kills itself at the Nth step of an install's file swap, as a crash or a power cut would
// stop it there.
#include "shell/view/shell_main.h"
#include "updater/updater_test.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

static int g_kill_at;

static int kill_at_step(const char*, const char*, const char*) {
    if (--g_kill_at == 0) raise(SIGKILL);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "updater_program: usage: %s API_BASE WEB_BASE CA_FILE [program arguments]\n", argv[0]);
        return 2;
    }
#ifdef QUILL_TEST_BUILD_VERSION
    updater_set_build_version(QUILL_TEST_BUILD_VERSION);
#endif
    if (const char* n = getenv("QUILL_TEST_KILL_AT")) {
        g_kill_at = atoi(n);
        updater_set_fault_hook(kill_at_step);
        unsetenv("QUILL_TEST_KILL_AT");  // not for the program it restarts
    }
    updater_set_endpoints(argv[1], argv[2], argv[3]);
    argv[3] = argv[0];
    return SDL_main(argc - 3, argv + 3);
}
