// The command line.
#pragma once

struct cmdline {
    const char* rom;             // any word that is not an option (the last one wins)
    const char* velmora;
    int play;
    int touch;
    const char* stats;
    int quit_after;
    int list_controllers;
    const char* list_controllers_out;
    int list_modes;
    const char* list_modes_out;
    int selftest_frames;
    const char* selftest_out;
    const char* ui_shot;
    int ui_shot_tab, ui_shot_frames;
    const char* game_shot;
    int game_shot_frames;        // 300 unless given
    const char* state_load;
    int rewind_test, reset_test;
    // The counted test modes were asked for (their count may still be 0 or negative).
    int selftest_given, rewind_test_given, reset_test_given;
    int chord_test, touch_test, trigger_test;
    int update_check;
    int help;
    // --update-test: the version and the argument vector that follows it.
    const char* update_test_version;
    int update_test_argc;
    char* update_test_argv[34];
};

extern const char* const usage_text;

// Reads the words after the program's name. --update-test ends the reading.
void parse_cmdline(int argc, char** argv, cmdline* out);
