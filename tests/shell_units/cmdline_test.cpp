// The command line: what each option consumes, and what is left over as the dump path.
#include "shell/view/cmdline.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds an argv like the one main gets, with the program name first, and parses it. The words and
// the pointer array are static because the result can hold pointers into them after the return.
// The next call replaces both, so check one result fully before parsing again.
cmdline parse(std::vector<std::string> words) {
    static std::vector<std::string> keep;
    keep = words;
    keep.insert(keep.begin(), "quillport");
    static std::vector<char*> argv;
    argv.clear();
    // Pointers are taken only once keep is complete: the insert above may move the strings, and
    // short ones carry their characters with them.
    for (auto& w : keep) argv.push_back(w.data());
    argv.push_back(nullptr);
    cmdline c;
    parse_cmdline((int)keep.size(), argv.data(), &c);
    return c;
}

TEST(Cmdline, NoArgumentsKeepTheDefaults) {
    cmdline c = parse({});
    EXPECT_EQ(nullptr, c.rom);
    EXPECT_EQ(300, c.game_shot_frames);
    EXPECT_FALSE(c.play || c.help || c.list_modes || c.selftest_frames);
}

TEST(Cmdline, OptionsTakeTheirArguments) {
    cmdline c = parse({"--velmora", "v.sfc", "--play", "--stats", "s.txt", "--quit-after", "90", "--touch",
                       "--rewind-test", "x", "--reset-test", "12", "game.zip", "--chord-test", "--trigger-test",
                       "--touch-test", "--state-load", "st", "--game-shot", "g.png", "42"});
    EXPECT_STREQ("v.sfc", c.velmora);
    EXPECT_TRUE(c.play);
    EXPECT_STREQ("s.txt", c.stats);
    EXPECT_EQ(90, c.quit_after);
    EXPECT_TRUE(c.touch);
    EXPECT_EQ(0, c.rewind_test);   // not a number
    EXPECT_EQ(12, c.reset_test);
    EXPECT_STREQ("game.zip", c.rom);
    EXPECT_TRUE(c.chord_test && c.trigger_test && c.touch_test);
    EXPECT_STREQ("st", c.state_load);
    EXPECT_STREQ("g.png", c.game_shot);
    // The optional count after the picture's name replaces the default of 300.
    EXPECT_EQ(42, c.game_shot_frames);
}

TEST(Cmdline, HelpOnlyForExactWords) {
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"game.nes", "--help", "--play"}).help);
    cmdline c = parse({"-help"});
    EXPECT_FALSE(c.help);
    // A near miss is not rejected as an unknown option; it counts as the dump path.
    EXPECT_STREQ("-help", c.rom);
}

TEST(Cmdline, MissingArgumentsMakeDumpPaths) {
    // The option needs both a count and a file. With the count alone nothing is consumed as its
    // arguments, so the frames stay 0 and "100" ends up as the path.
    cmdline a = parse({"--selftest", "100"});
    EXPECT_EQ(0, a.selftest_frames);
    EXPECT_STREQ("100", a.rom);
    cmdline b = parse({"--selftest", "100", "out.png"});
    EXPECT_EQ(100, b.selftest_frames);
    EXPECT_STREQ("out.png", b.selftest_out);
    cmdline c = parse({"--velmora"});
    EXPECT_EQ(nullptr, c.velmora);
    EXPECT_STREQ("--velmora", c.rom);
}

TEST(Cmdline, UiShotTakesDigitsOnly) {
    // The tab and frame numbers are optional. "3" is taken as the tab, but "game.nes" is not a
    // number, so it stays free to be the dump path and the frames stay 0.
    cmdline a = parse({"--ui-shot", "u.png", "3", "game.nes"});
    EXPECT_STREQ("u.png", a.ui_shot);
    EXPECT_EQ(3, a.ui_shot_tab);
    EXPECT_EQ(0, a.ui_shot_frames);
    EXPECT_STREQ("game.nes", a.rom);
    cmdline b = parse({"--ui-shot", "u.png", "2", "60"});
    EXPECT_EQ(2, b.ui_shot_tab);
    EXPECT_EQ(60, b.ui_shot_frames);
    cmdline c = parse({"--game-shot", "g.png", "x"});
    EXPECT_EQ(300, c.game_shot_frames);
    EXPECT_STREQ("x", c.rom);
}

TEST(Cmdline, ListingsTakeAnyFollowingWordAsTheirFile) {
    // The file word is taken even when it looks like an option, so --play here names the output
    // and does not start play.
    cmdline a = parse({"--list-modes", "--play"});
    EXPECT_TRUE(a.list_modes);
    EXPECT_STREQ("--play", a.list_modes_out);
    EXPECT_FALSE(a.play);
    cmdline b = parse({"--list-controllers"});
    EXPECT_TRUE(b.list_controllers);
    EXPECT_EQ(nullptr, b.list_controllers_out);
}

TEST(Cmdline, UpdateTestEndsTheLine) {
    // Options before --update-test still apply. Words after the version are not parsed but passed
    // on behind the program name, which gives a count of 3 here and leaves play and rom at their
    // defaults.
    cmdline a = parse({"--touch", "--update-test", "v1.2.0", "--play", "g.nes"});
    EXPECT_STREQ("v1.2.0", a.update_test_version);
    EXPECT_TRUE(a.touch);
    EXPECT_FALSE(a.play);
    EXPECT_EQ(nullptr, a.rom);
    ASSERT_EQ(3, a.update_test_argc);
    EXPECT_STREQ("quillport", a.update_test_argv[0]);
    EXPECT_STREQ("--play", a.update_test_argv[1]);
    EXPECT_STREQ("g.nes", a.update_test_argv[2]);
    EXPECT_EQ(nullptr, a.update_test_argv[3]);

    std::vector<std::string> many = {"--update-test", "1.0"};
    // Of these 40 words the last 8 are dropped, and the list still ends in a null pointer at index
    // 33.
    for (int i = 0; i < 40; i++) many.push_back("w" + std::to_string(i));
    cmdline b = parse(many);
    EXPECT_EQ(33, b.update_test_argc);   // the name and 32 words
    EXPECT_EQ(nullptr, b.update_test_argv[33]);
    EXPECT_TRUE(parse({"--update-check"}).update_check);
}

TEST(Cmdline, UsageText) {
    const char* first = "usage: quillport [rom.nes | rom.zip | quilrnar.zip] [--velmora FILE] [--play] "
                        "[--selftest N out.png] [--ui-shot out.png [tab [frames]]]\n";
    EXPECT_EQ(0, strncmp(usage_text, first, strlen(first)));
    std::string u = usage_text;
    // Seven line feeds make eight lines, as the text ends without one.
    EXPECT_EQ(8, std::count(u.begin(), u.end(), '\n') + 1);
    EXPECT_EQ(u.size() - strlen("  VERSION, then installs the newest release over this program and starts it with args "
                                "(scratch folders only)"),
              u.rfind("  VERSION"));
}

} // namespace
