// The program's phases, callable one by one (the window tests drive the loop themselves).
#pragma once

// Start-up up to the main loop. 1: the loop should run; 0: end with *exit_code.
int shell_startup(int argc, char** argv, int* exit_code);
void shell_loop_begin();
// One iteration of the main loop; 0 when the loop ends.
int shell_loop_iteration();
void shell_shutdown(int argc, char** argv);
extern "C" int SDL_main(int argc, char* argv[]);
