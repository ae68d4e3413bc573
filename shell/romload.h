// The arcade dump and the remake ROM: loading, identification and starting the game.
#pragma once

extern int rom_ok;                      // a dump is loaded and identified
extern int game_started;
extern char rom_name[256];
extern char state_dir[1200];
extern char sav_path[2048];
extern char rom_hashes[120];
extern char rom_status[240];
extern char velmora_status[240];

// 1 when the dump was loaded and identified; rom_status says what happened either way.
int load_rom_file(const char* path);
// Starts the game, or resumes it from the menu.
void start_game();
// 1 when the remake ROM was loaded.
int load_velmora_file(const char* path);
// True while the remake's graphics are drawn (loaded and chosen).
int velmora_drawn();
