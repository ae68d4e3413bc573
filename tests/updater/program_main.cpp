// The desktop program with the updater pointed at a local server: the first three
// arguments are the API base, the web base and the certificate file to trust; the rest
// go to the program as a user would give them. Built with QUILL_TEST_BUILD_VERSION, it
// stands for a build of that version.
#include "shell/shell_main.h"
#include "updater/updater_test.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "updater_program: usage: %s API_BASE WEB_BASE CA_FILE [program arguments]\n", argv[0]);
        return 2;
    }
#ifdef QUILL_TEST_BUILD_VERSION
    updater_set_build_version(QUILL_TEST_BUILD_VERSION);
#endif
    updater_set_endpoints(argv[1], argv[2], argv[3]);
    argv[3] = argv[0];
    return SDL_main(argc - 3, argv + 3);
}
