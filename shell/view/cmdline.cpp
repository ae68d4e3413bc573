/*
 * Turns the argument list into a cmdline record in one pass from left to right. Each option takes
 * its own words by moving the index on, and a word that matches no option becomes the rom. Text
 * values are pointers into argv, not copies, so argv must outlive the record. Nothing is run or
 * checked here: numbers go through atoi, which gives 0 for a word that is no number.
 */
#include "shell/view/cmdline.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

const char* const usage_text =
    "usage: quillport [rom.nes | rom.zip | quilrnar.zip] [--velmora FILE] [--play] [--selftest N out.png] [--ui-shot out.png [tab [frames]]]\n"
    "             [--game-shot out.png [frames] [--state-load state]] [--rewind-test N] [--reset-test N]\n"
    "             [--list-controllers [out.txt]] [--list-modes [out.txt]] [--chord-test] [--trigger-test] [--stats out.txt]\n"
    "             [--touch] [--touch-test] [--quit-after frames] [--update-check] [--update-test VERSION [args...]]\n"
    "  --velmora FILE: your Velmora ROM (.sfc, .smc, or a .zip with one) for the remastered graphics and music.\n"
    "  --reset-test N: Play > Reset game after N frames must be instant and restart the game.\n"
    "  --update-check: what the Updates tab's check finds. --update-test: the same as if this build were\n"
    "  VERSION, then installs the newest release over this program and starts it with args (scratch folders only)";

// The cast matters: isdigit is undefined for negative values, which bytes of non-ASCII names can
// be where char is signed. An empty word counts as no digit.
static int digit_first(const char* s) { return isdigit((unsigned char)s[0]); }

void parse_cmdline(int argc, char** argv, cmdline* o) {
    *o = cmdline{};
    // Stands unless a frame count follows the picture's name.
    o->game_shot_frames = 300;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Keeps the argv[++i] reads inside the array: with argc 4 and i 1 it is 2, just enough for
        // --selftest.
        int more = argc - 1 - i;   // words after this one
        if (!strcmp(a, "--selftest") && more >= 2) {
            // Tells a count of 0 that was asked for from an option that was not given; the two
            // later test counts have such a flag as well.
            o->selftest_given = 1;
            o->selftest_frames = atoi(argv[++i]);
            o->selftest_out = argv[++i];
        } else if (!strcmp(a, "--ui-shot") && more >= 1) {
            o->ui_shot = argv[++i];
            // The numbers are optional and known by their first character. "--ui-shot a.png 2 60
            // game.nes" sets tab 2 and 60 frames and leaves game.nes to be the rom; without the
            // numbers game.nes is still the rom.
            if (i + 1 < argc && digit_first(argv[i + 1])) {
                o->ui_shot_tab = atoi(argv[++i]);
                if (i + 1 < argc && digit_first(argv[i + 1])) o->ui_shot_frames = atoi(argv[++i]);
            }
        } else if (!strcmp(a, "--game-shot") && more >= 1) {
            o->game_shot = argv[++i];
            if (i + 1 < argc && digit_first(argv[i + 1])) o->game_shot_frames = atoi(argv[++i]);
        } else if (!strcmp(a, "--state-load") && more >= 1) {
            o->state_load = argv[++i];
        } else if (!strcmp(a, "--rewind-test") && more >= 1) {
            o->rewind_test_given = 1;
            o->rewind_test = atoi(argv[++i]);
        } else if (!strcmp(a, "--reset-test") && more >= 1) {
            o->reset_test_given = 1;
            o->reset_test = atoi(argv[++i]);
        } else if (!strcmp(a, "--stats") && more >= 1) {
            o->stats = argv[++i];
        } else if (!strcmp(a, "--velmora") && more >= 1) {
            o->velmora = argv[++i];
        } else if (!strcmp(a, "--quit-after") && more >= 1) {
            o->quit_after = atoi(argv[++i]);
        } else if (!strcmp(a, "--chord-test")) {
            o->chord_test = 1;
        } else if (!strcmp(a, "--trigger-test")) {
            o->trigger_test = 1;
        } else if (!strcmp(a, "--touch")) {
            o->touch = 1;
        } else if (!strcmp(a, "--touch-test")) {
            o->touch_test = 1;
        } else if (!strcmp(a, "--play")) {
            o->play = 1;
        } else if (!strcmp(a, "--update-check")) {
            o->update_check = 1;
        } else if (!strcmp(a, "--list-controllers")) {
            o->list_controllers = 1;
            // Here the next word is taken as the output file whatever it looks like, so other
            // options go before this one.
            if (more >= 1) o->list_controllers_out = argv[++i];
        } else if (!strcmp(a, "--list-modes")) {
            o->list_modes = 1;
            if (more >= 1) o->list_modes_out = argv[++i];
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            o->help = 1;
            // Words after the help option are not read; what came before it stays in the record.
            return;
        } else if (!strcmp(a, "--update-test") && more >= 1) {
            o->update_test_version = argv[++i];
            int n = 0;
            o->update_test_argv[n++] = argv[0];
            // The rest of the line belongs to the program started after the update, so none of it
            // is parsed here. With argv[0] in front n stops at 33, so the closing null needs a
            // 34th entry. Three words after VERSION give a count of 4.
            for (int k = i + 1; k < argc && n < 33; k++) o->update_test_argv[n++] = argv[k];
            o->update_test_argv[n] = nullptr;
            o->update_test_argc = n;
            return;
        } else {
            // When several such words are given, the last one wins.
            o->rom = a;
        }
    }
}
