// The arcade dump and the remake ROM: loading and identification, and the game's session
// (started, reset, ended) around the dump.
#pragma once

extern int rom_ok;                      // a dump is loaded and identified
extern int game_started;                // its game was started (the menu resumes it)
extern int rom_kept;                    // the last file tried was refused: the dump before it stays
extern char rom_name[256];              // the dump's file name without its extension
extern char rom_hashes[120];
extern char rom_status[400];            // what happened to the last dump tried
extern char rom_fit[400];               // the routine map's exact fit to the loaded dump, one line
extern char velmora_status[240];        // the same for the remake ROM
extern int velmora_kept;                // the last remake file tried was refused: the ROM before it stays
extern char velmora_file[256];          // the loaded remake ROM's file name without its extension

// Called over and over while a slow check of a file runs on a worker (the shell keeps its
// window answering there); null for none.
extern void (*romload_busy_hook)();

// 1 when the dump was loaded and identified; rom_status says what happened either way. A
// file that is refused changes nothing else: the cartridge, its game and its records stay.
int load_rom_file(const char* path);
// The same for the dump remembered from the last run; a dump that is gone says so and
// where it was.
int load_remembered_rom(const char* path);
// 1 when the remake ROM was loaded; velmora_status says how it was known, or why the file
// was refused.
int load_velmora_file(const char* path);
// The same for a file met by the search of nearby folders: a refused one leaves the status.
int load_velmora_found(const char* path);
// Sets the status text shown for the dump, or for the remake ROM.
void set_dump_status(const char* text);
void set_remake_status(const char* text);
// True while the remake's graphics are drawn (loaded and chosen).
int velmora_drawn();

// Starts the game, or resumes it from the menu.
void start_game();
// The machine's reset with the switches of the settings (the game goes on being shown).
void machine_reset();
// The menu's Reset game: the reset, then the game shown.
void reset_game();
// Back to the launcher: battery RAM written, the machine powered on behind the menu. 0
// without a dump.
int end_game();
// The cabinet settings changed: 1 when they wait for the next reset (a game runs), else
// the machine behind the menu starts over with them.
int cabinet_changed();
// Loads the current slot (the game counts as started then): 1, or 0.
int state_load();
