// The system's open-file dialog for the dump (kind 0) and the remake ROM (kind 1).
#pragma once
#include <SDL.h>

int file_dialog_available();
int file_dialog_open_kind(SDL_Window* w, int kind, char* out, int size);
int file_dialog_open(SDL_Window* w, char* out, int size);
