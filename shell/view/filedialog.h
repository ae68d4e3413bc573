// The open-file dialog for the dump (kind 0) and the remake ROM (kind 1). On Linux it is
// the desktop's own dialog program (zenity or kdialog) when one is installed.
#pragma once
#include <SDL.h>

// 1 when a dialog program is installed.
int file_dialog_available();
// Shows the modal dialog; nonzero with the chosen path (UTF-8) in out, 0 when the user
// cancelled, the chosen file does not exist or its path does not fit.
int file_dialog_open_kind(SDL_Window* w, int kind, char* out, int size);
int file_dialog_open(SDL_Window* w, char* out, int size);
// Opens the dialog without waiting for it: 1 when it started (one at a time).
int file_dialog_start(int kind);
// 1 while a started dialog is open.
int file_dialog_busy();
// The started dialog's answer once it has closed: 1 with the chosen path in out (as
// file_dialog_open_kind takes it) and the dialog's kind in *kind, -1 when it closed
// without one, 0 while it is open or when none was started.
int file_dialog_poll(char* out, int size, int* kind);
// Closes a dialog that is still open (the program is ending).
void file_dialog_abandon();
// The argument vector for a dialog program ("zenity" or "kdialog") and kind: at most 8
// entries and a null, pointing into the static texts and into buf. The number of entries.
int file_dialog_argv(const char* program, int kind, char* buf, int buf_size, const char* argv[9]);
