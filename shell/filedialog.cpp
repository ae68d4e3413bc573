// No open dialog on this system: the menu asks for a dropped file instead.
#include "shell/filedialog.h"

int file_dialog_available() { return 0; }
int file_dialog_open_kind(SDL_Window*, int, char*, int) { return 0; }
int file_dialog_open(SDL_Window* w, char* out, int size) { return file_dialog_open_kind(w, 0, out, size); }
