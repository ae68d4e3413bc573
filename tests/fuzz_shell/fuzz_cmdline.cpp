// The command line: words split at NUL bytes after the program's own name; whatever they
// are, the reader keeps within its vector and every text it keeps is one of the words.
#include "shell/view/cmdline.h"
#include "tests/fuzz/fuzz_reach.h"
#include "tests/fuzz/fuzz_seeds.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void write_seeds() {
    const char* lines[][12] = {
        {"--selftest", "300", "shot.png", "rom.nes", nullptr},
        {"--ui-shot", "menu.png", "1", "30", "--velmora", "v.sfc", "--play", nullptr},
        {"--game-shot", "g.png", "10", "--state-load", "s.state", "--stats", "st.txt", "--quit-after", "9", nullptr},
        {"--list-modes", "--play", "--list-controllers", nullptr},
        {"--touch", "--update-test", "9.9.9", "a", "b", "--help", nullptr},
        {"--rewind-test", "-5", "--reset-test", "x", "--chord-test", "--trigger-test", "--touch-test", "-h", nullptr},
    };
    int n = 0;
    for (auto& words : lines) {
        std::string s;
        // The added NUL is the separator the target splits at, so "-h" becomes three bytes and
        // reads back as one word.
        for (int i = 0; words[i]; i++) s += std::string(words[i]) + '\0';
        fuzz_seed(("line" + std::to_string(n++)).c_str(), s);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz_seeds_dir()) {
        write_seeds();
        exit(0);
    }
    fuzz_reach_init("fuzz_cmdline", "an --update-test vector");
    return 0;
}

// Compares addresses, not characters: a kept text must point at the start of a word in argv, so a
// copy or a pointer into the middle of a word fails. Null passes, for a text that was not set.
static bool one_of(const char* p, const std::vector<char*>& argv) {
    if (!p) return true;
    for (char* a : argv)
        if (a == p) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"quillport"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 200; i++) {
        if (data[i]) {
            word += (char)data[i];
        } else {
            // Two NULs in a row give an empty word. The limit of 200 counts the program's name, so
            // at most 199 words come from the input.
            words.push_back(word);
            word.clear();
        }
    }
    // The last word needs no NUL after it: "a" and "a" with a NUL both give one word.
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    // These pointers go into the strings' own storage, so words must not grow or change from here
    // on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    cmdline o;
    parse_cmdline((int)words.size(), argv.data(), &o);
    const char* texts[] = {o.rom, o.velmora, o.stats, o.list_controllers_out, o.list_modes_out, o.selftest_out,
                           o.ui_shot, o.game_shot, o.state_load, o.update_test_version};
    for (const char* t : texts)
        if (!one_of(t, argv)) abort();
    bool vector = o.update_test_version != nullptr;
    if (vector) {
        // The range is tested first because the count is then used as an index: with 33 words,
        // entry 33 must be the closing null.
        if (o.update_test_argc < 1 || o.update_test_argc > 33 || o.update_test_argv[o.update_test_argc]) abort();
        for (int i = 0; i < o.update_test_argc; i++)
            if (!one_of(o.update_test_argv[i], argv)) abort();
    }
    fuzz_reach(vector);
    return 0;
}
