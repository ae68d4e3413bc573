/*
 * Hands the command line to SDL_main and returns its result.
 */
#include "shell/view/shell_main.h"

int main(int argc, char** argv) { return SDL_main(argc, argv); }
