// The program as a user starts it, in a folder of its own under Xvfb: no dump, a bad
// file, the listings, and the settings it leaves behind.
#include <gtest/gtest.h>
#include "long_path.h"
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct run_result {
    int code;
    std::string out, err;
};

class Program : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/quill_program_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        std::string cmd = "cp " QUILL_BINARY_DIR "/shell/quillport " + dir + "/quillport";
        ASSERT_EQ(0, system(cmd.c_str()));
    }
    void TearDown() override { system(("rm -rf " + dir).c_str()); }

    // Runs the program with its words; after `seconds` it is asked to quit (SIGTERM, as
    // closing the window would), unless it ended by itself.
    run_result run(std::vector<std::string> words, double seconds, const std::string& program = "") {
        std::vector<std::string> all = {program.empty() ? dir + "/quillport" : program};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (auto& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        pid_t pid;
        EXPECT_EQ(0, posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        for (int i = 0; i < (int)(seconds * 100); i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) return {WEXITSTATUS(status), slurp(out), slurp(err)};
            usleep(10000);
        }
        kill(pid, SIGTERM);
        for (int i = 0; i < 500; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(10000);
        }
        if (!WIFEXITED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {-1, slurp(out), slurp(err)};
        }
        return {WEXITSTATUS(status), slurp(out), slurp(err)};
    }
};

TEST_F(Program, StartsWithoutADumpAndWritesItsSettings) {
    run_result r = run({}, 1.5);
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("renderer: ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("pacing: timer, display")) << r.out;
    std::string ini = slurp(dir + "/quillport.ini");
    EXPECT_EQ(0u, ini.find("; VS. Quillrun native port - settings"));
    EXPECT_NE(std::string::npos, ini.find("\nwindow_size=3\n"));   // 1080 lines x 0.8 / 224
    EXPECT_NE(std::string::npos, ini.find("\nrom=\n"));
    EXPECT_FALSE(access((dir + "/.write-test").c_str(), F_OK) == 0);
}

// Without a display the program says so on the console and ends with a failure, instead
// of running unseen on SDL's offscreen driver; a driver without a window that the player
// names runs, and the test modes draw their pictures without a display. A program that
// ends so writes nothing.
TEST_F(Program, WithoutADisplayItSaysSoUnlessSuchADriverIsNamed) {
    const std::string says = "display: no display to show the window on (";
    const std::string shot = dir + "/menu.png";
    struct {
        const char* what;
        const char* display;   // null: unset
        const char* driver;    // SDL_VIDEODRIVER, null: unset
        std::vector<std::string> words;
        int code;
        const char* cause;     // what the line says, null: no line
    } cases[] = {
        {"no display", nullptr, nullptr, {}, 1, "DISPLAY and WAYLAND_DISPLAY are not set); "},
        {"a display that cannot be reached", ":9999", nullptr, {}, 1, "DISPLAY=:9999 cannot be reached); "},
        {"the offscreen driver named", nullptr, "offscreen", {}, 0, nullptr},
        {"the dummy driver named", nullptr, "dummy", {}, 0, nullptr},
        {"a test mode without a display", nullptr, nullptr, {"--ui-shot", shot, "1", "2"}, 0, nullptr},
    };
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    for (auto& c : cases) {
        remove((dir + "/quillport.ini").c_str());
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1);
        run_result r = run(c.words, 1.5);
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(c.code, r.code) << c.what << ": " << r.err;
        if (c.cause) {
            EXPECT_NE(std::string::npos, r.err.find(says + c.cause)) << c.what << ": " << r.err;
            EXPECT_NE(std::string::npos, r.err.find("or set SDL_VIDEODRIVER=offscreen to run it without a window\n"))
                << c.what << ": " << r.err;
            EXPECT_NE(0, access((dir + "/quillport.ini").c_str(), F_OK)) << c.what << ": settings written";
        } else {
            EXPECT_EQ(std::string::npos, r.err.find(says)) << c.what << ": " << r.err;
        }
    }
    EXPECT_EQ(0, access(shot.c_str(), F_OK)) << "no picture from the test mode";
}

TEST_F(Program, ABadFileIsReportedAndNotReplacedBySearch) {
    std::ofstream(dir + "/bad.nes") << "this is not a dump";
    system(("cp " QUILL_ROM_DIR "/shell_demo.nes " + dir + "/other.nes").c_str());
    run_result r = run({dir + "/bad.nes"}, 1.5);
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("found the ROM")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("ROM: ")) << r.out;
    EXPECT_NE(std::string::npos, slurp(dir + "/quillport.ini").find("\nrom=\n"));
    EXPECT_EQ("this is not a dump", slurp(dir + "/bad.nes"));
}

TEST_F(Program, HelpPrintsTheUsage) {
    run_result r = run({"--help"}, 5);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("usage: quillport [rom.nes | rom.zip | quilrnar.zip]"));
    EXPECT_FALSE(access((dir + "/quillport.ini").c_str(), F_OK) == 0);
}

// A listing never overwrites a file that is not a listing: a dump named by mistake
// survives, the list goes to the standard output instead.
TEST_F(Program, ListingsKeepForeignFiles) {
    std::string dump = dir + "/game.nes";
    std::ofstream(dump) << "NES\x1a precious";
    run_result r = run({"--list-modes", dump}, 10);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("NES\x1a precious", slurp(dump));
    EXPECT_NE(std::string::npos, r.out.find("display 0 (")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("is not a listing")) << r.err;

    std::string list = dir + "/modes.txt";
    r = run({"--list-modes", list}, 10);
    EXPECT_EQ(0, r.code);
    std::string first = slurp(list);
    EXPECT_EQ(0u, first.find("display 0 ("));
    r = run({"--list-modes", list}, 10);   // its own earlier output may be replaced
    EXPECT_EQ(first, slurp(list));

    std::string pads = dir + "/pads.txt";
    r = run({"--list-controllers", pads}, 10);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("0 input device(s)\n", slurp(pads));
    r = run({"--list-controllers", dump}, 10);
    EXPECT_EQ("NES\x1a precious", slurp(dump));
    EXPECT_NE(std::string::npos, r.out.find("0 input device(s)"));
}

// A size in the settings file beyond the 1920 x 1080 screen opens the largest window of
// its shape that fits, and the picture in it is drawn (not left black).
TEST_F(Program, SettingsSizesBeyondTheScreenOpenTheLargestThatFits) {
    struct { const char* line; int w, h; } cases[] = {
        {"resolution=16384x16384\n", 1080, 1080},
        {"resolution=3840x2160\n", 1920, 1080},
        {"window_size=6\naspect=1\n", 1440, 1080},
    };
    for (auto& c : cases) {
        std::ofstream(dir + "/quillport.ini") << c.line;
        run_result r = run({"--ui-shot", dir + "/shot.png", "5"}, 20);
        ASSERT_EQ(0, r.code) << r.out << r.err;
        FILE* p = popen(("identify -format '%w %h %[fx:mean]' " + dir + "/shot.png").c_str(), "r");
        ASSERT_TRUE(p);
        int w = 0, h = 0;
        double mean = 0;
        EXPECT_EQ(3, fscanf(p, "%d %d %lf", &w, &h, &mean)) << c.line;
        pclose(p);
        EXPECT_EQ(c.w, w) << c.line;
        EXPECT_EQ(c.h, h) << c.line;
        EXPECT_GT(mean, 0.02) << c.line;
    }
}

// A writer killed between its temporary and the rename leaves NAME.tmp<pid>: the next
// start removes those of the files the program writes, once their process is gone, and
// nothing else.
TEST_F(Program, StartUpRemovesTheTemporariesOfKilledWriters) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = ".tmp" + std::to_string((long)child), alive = ".tmp" + std::to_string((long)getpid());
    ASSERT_EQ(0, mkdir((dir + "/saves").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir + "/screenshots").c_str(), 0755));
    struct { std::string name; bool gone; } files[] = {
        {"quillport.ini" + dead, true},
        {"quillport-known.txt" + dead, true},
        {"saves/game.sav" + dead, true},
        {"saves/game.state" + dead, true},
        {"saves/game.state7" + dead, true},
        {"screenshots/game_20261231_120000.png" + dead, true},
        {"quillport.ini" + alive, false},      // a writer that still runs
        {"notes.txt" + dead, false},           // not a file of the program's
        {"saves/game.state0" + dead, false},
        {"saves/game.nes" + dead, false},
        {"screenshots/game.png.tmp", false},
        {"game.sav" + dead, false},            // battery files live in saves/
    };
    for (auto& f : files) std::ofstream(dir + "/" + f.name) << "part";
    run_result r = run({}, 1.5);
    EXPECT_EQ(0, r.code) << r.err;
    for (auto& f : files) EXPECT_EQ(f.gone, access((dir + "/" + f.name).c_str(), F_OK) != 0) << f.name;
}

// The program in a folder of any length the system takes keeps its settings there; in one
// whose files (with their writer's temporaries) the system could not name, or when the
// program's own path is longer than the system can tell, it says so and uses the
// preference folder. No file is ever made anywhere else: not in a folder path cut short,
// which would name another place, nor in the working folder.
TEST_F(Program, LongFolderPathsKeepTheSettingsInTheirFolder) {
    const char* too_deep = "folders: the program's folder path is too long";
    const char* unreadable = "folders: the program's own path cannot be read";
    struct { size_t length; const char* says; } cases[] = {
        {1100, nullptr}, {2100, nullptr}, {4000, nullptr}, {4016, nullptr},
        {4017, too_deep}, {4065, too_deep}, {4075, too_deep}, {4080, too_deep}, {4085, too_deep},
        {4090, unreadable},
    };
    char back[4096];
    ASSERT_NE(nullptr, getcwd(back, sizeof back));
    std::set<std::string> want = {dir + "/quillport", dir + "/stdout.txt", dir + "/stderr.txt"};
    for (auto& c : cases) {
        std::string prefs = dir + "/prefs" + std::to_string(c.length);
        // Started from the top of its folder by a relative path, as a path longer than the
        // system takes must be: that top is the working folder, which gets nothing.
        std::string top = dir + "/t" + std::to_string(c.length);
        std::string folder = longpath::deep(top, c.length);
        std::string program = folder + "/quillport", relative = "." + program.substr(top.size());
        ASSERT_TRUE(longpath::make(folder));
        ASSERT_EQ(0, chdir(top.c_str()));
        ASSERT_EQ(0, system(("cp '" + dir + "/quillport' '" + relative + "'").c_str()));
        setenv("XDG_DATA_HOME", prefs.c_str(), 1);
        run_result r = run({}, 1.5, relative);
        ASSERT_EQ(0, chdir(back));
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(0, r.code) << c.length << r.err;
        std::string ini = !c.says ? folder + "/quillport.ini" : prefs + "/QuillPort/VSQuillrun/quillport.ini";
        EXPECT_EQ(0u, slurp(ini).find("; VS. Quillrun native port - settings")) << c.length;
        for (const char* line : {too_deep, unreadable})
            EXPECT_EQ(c.says == line, r.err.find(line) != std::string::npos) << c.length << r.err;
        if (c.says) EXPECT_NE(std::string::npos, r.err.find(prefs + "/QuillPort/VSQuillrun/")) << c.length << r.err;
        want.insert(program);
        want.insert(ini);
        std::vector<std::string> found = longpath::files_under(dir);
        std::set<std::string> got(found.begin(), found.end());
        EXPECT_EQ(want.size(), got.size()) << c.length;
        for (const std::string& f : got)  // the end of a path says enough; the rest is "d"s
            if (!want.count(f))
                ADD_FAILURE() << c.length << ": a file outside: ..." << f.substr(f.size() > 80 ? f.size() - 80 : 0)
                              << " (" << f.size() << " bytes)";
    }
}

} // namespace
