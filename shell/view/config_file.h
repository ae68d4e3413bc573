// The settings file "quillport.ini": the settings record read from it and written to it
// whole after every change, by the view alone.
#pragma once
#include "shell/settings/config.h"

extern int window_size_idx;             // window_size - 1, the menu's row index

// What the last load put back to its defaults because it held a fixed key or pad button
// (the lines it also printed), until a binding is changed; empty when nothing.
extern char config_binding_note[1024];

// Reads the settings file at ini_path into cfg; a missing file leaves cfg as it is. A
// binding that holds a fixed key or pad button falls back to its default, and says so.
void load_config();
void load_config_from(const char* path);
// Writes the whole record to ini_path through a temporary file. 0, or -1 when it could
// not be written (the old file is then left as it was).
int write_config();
int write_config_to(const char* path);
// Skips leading and cuts trailing white space in place; returns the first non-blank.
char* trim(char* s);
