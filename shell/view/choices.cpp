/*
 * Turns the play layer's notices into stored settings: the notice carries only its kind, so the
 * value is fetched through play_slot or play_file and put in cfg before write_config runs.
 */
#include "shell/view/choices.h"
#include "shell/view/config_file.h"
#include <cstdio>
#include <cstring>

static void remember_file(char* field, size_t size) {
    if (strcmp(play_file(), field) == 0) return;
    snprintf(field, size, "%s", play_file());
    write_config();
}

void choices_on_play(play_change change) {
    switch (change) {
    case PLAY_SLOT_CHOSEN:
        cfg.state_slot = play_slot();
        write_config();
        break;
    case PLAY_DUMP_FILE: remember_file(cfg.rom, sizeof cfg.rom); break;
    case PLAY_REMAKE_FILE: remember_file(cfg.velmora_rom, sizeof cfg.velmora_rom); break;
    default: break;
    }
}
