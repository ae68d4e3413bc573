// What the player reads when something does not work: a failed load names the file and
// the cause whichever way the file was chosen, a remembered dump that is gone says where
// it was, a missing sound is shown on screen, and the open dialog leaves the picture and
// the sound running. The program runs in this folder under Xvfb; each suite starts it once
// (one suite per test run, see the CMake file).
#include "shell/play/romload.h"
#include "shell/settings/config.h"
#include "shell/view/audio_out.h"
#include "shell/view/display.h"
#include "shell/view/filedialog.h"
#include "shell/view/menu.h"
#include "shell/view/screenshot.h"
#include "shell/view/shell_main.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "dumps/recstore.h"
#include "core/state.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* ROM = QUILL_ROM_DIR "/shell_demo.nes";
const std::string SHOTS = QUILL_BINARY_DIR "/shots";

uint16_t no_entries[32768];
recomp_routine_fn no_funcs[1];
char demo_sha1[41];
recomp_unit demo_unit = {no_entries, no_funcs, 0, demo_sha1, nullptr, nullptr};

std::string base_dir() {
    char* bp = SDL_GetBasePath();
    std::string d = bp ? bp : "./";
    SDL_free(bp);
    return d;
}

std::string scratch_dir() {
    char tmpl[] = "/tmp/quill_fail_XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// An image header: 16 KiB PRG banks, 8 KiB CHR banks, then that much data (or less).
std::vector<uint8_t> image(int prg_banks, int chr_banks, size_t data) {
    std::vector<uint8_t> b(16 + data, 0);
    memcpy(b.data(), "NES\x1a", 4);
    b[4] = (uint8_t)prg_banks;
    b[5] = (uint8_t)chr_banks;
    return b;
}

std::string file_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> machine_now() {
    std::vector<uint8_t> s(nes_state_bytes);
    EXPECT_EQ(0, nes_state_save(s.data(), s.size()));
    return s;
}

std::string text_of_tab(int tab) {
    std::string all;
    const menu_tab& t = menu.tabs[tab];
    for (int i = 0; i < t.row_count; i++) {
        if (t.rows[i].label) all += t.rows[i].label, all += "\n";
        all += t.rows[i].text, all += "\n";
    }
    return all;
}

void start(const std::vector<std::string>& words) {
    static std::vector<std::string> keep;
    keep = {"quillport"};
    keep.insert(keep.end(), words.begin(), words.end());
    static std::vector<char*> argv;
    argv.clear();
    for (auto& w : keep) argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = -1;
    ASSERT_EQ(1, shell_startup((int)keep.size(), argv.data(), &code));
    shell_loop_begin();
    ASSERT_TRUE(shell_loop_iteration());
}

void stop() {
    static char a0[] = "quillport";
    static char* argv[] = {a0, nullptr};
    if (renderer) shell_shutdown(1, argv);
    recomp_install_unit(nullptr);
}

// The menu on a tab, drawn and written where the closing note can point to it.
void shot(int tab, const std::string& name) {
    open_menu();
    menu_show_tab(tab);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(shell_loop_iteration());
    mkdir(SHOTS.c_str(), 0755);
    draw_menu();
    SDL_RenderPresent(renderer);
    draw_menu();
    EXPECT_EQ(0, write_window_png((SHOTS + "/" + name).c_str()));
}

void write_settings(const std::string& text) {
    std::ofstream(base_dir() + "quillport.ini") << text;
}

// Start-up without sound and with a remembered dump that has gone, while a file the folder
// search tries is no dump either.
class StartUp : public ::testing::Test {
protected:
    static std::string gone;
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "quill-no-such-driver", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        gone = scratch_dir() + "/dumps";   // its folder never made
        write_settings("window_size=2\nrunahead=0\nrom=" + gone + "/remembered.nes\n");
        write_bytes(base_dir() + "decoy.nes", {1, 2, 3});
        start({});
    }
    static void TearDownTestSuite() {
        stop();
        remove((base_dir() + "decoy.nes").c_str());
    }
};
std::string StartUp::gone;

TEST_F(StartUp, ARememberedDumpThatIsGoneSaysSoAndWhereItWas) {
    EXPECT_EQ(0, rom_ok);
    EXPECT_EQ("File not found: remembered.nes (the remembered dump is missing from " + gone + ")",
              std::string(rom_status));
    EXPECT_NE(std::string::npos, text_of_tab(TAB_ROM).find(rom_status)) << text_of_tab(TAB_ROM);
    shot(TAB_ROM, "after-test-remembered-dump-gone.png");
}

TEST_F(StartUp, ASoundSystemThatDidNotStartIsShown) {
    std::string why = "No sound: the sound system did not start (";
    EXPECT_NE(std::string::npos, std::string(menu.status).find(why)) << menu.status;
    EXPECT_NE(std::string::npos, std::string(menu.status).find("quill-no-such-driver")) << menu.status;
    EXPECT_NE(std::string::npos, text_of_tab(TAB_AUDIO).find(why)) << text_of_tab(TAB_AUDIO);
    shot(TAB_AUDIO, "after-test-no-sound.png");
}

// Start-up where the sound system starts but its device cannot be opened.
class NoDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/quill-no-such-folder/sound.raw", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        write_settings("window_size=2\nrunahead=0\n");
        start({});
    }
    static void TearDownTestSuite() {
        stop();
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(NoDevice, ASoundDeviceThatCouldNotOpenIsShown) {
    EXPECT_FALSE(audio_out_is_open());
    std::string why = "No sound: the sound device could not be opened (";
    EXPECT_NE(std::string::npos, std::string(menu.status).find(why)) << menu.status;
    EXPECT_NE(std::string::npos, text_of_tab(TAB_AUDIO).find(why)) << text_of_tab(TAB_AUDIO);
}

// The program with sound on SDL's disk driver and a bad file named on the command line.
class Loaded : public ::testing::Test {
protected:
    static std::string dir, raw;
    static void SetUpTestSuite() {
        dir = scratch_dir();
        raw = dir + "/sound.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        write_settings("window_size=2\nrunahead=0\n");
        ASSERT_EQ(0, cart_load(ROM));
        memcpy(demo_sha1, cart.sha1_hex, sizeof demo_sha1);
        recomp_install_unit(&demo_unit);
        write_bytes(dir + "/tiny.nes", {'N', 'E', 'S', 0x1a});
        start({dir + "/tiny.nes"});
    }
    static void TearDownTestSuite() {
        stop();
        unsetenv("SDL_DISKAUDIOFILE");
        system(("rm -rf " + dir).c_str());
    }

    // A dialog program that answers with $DIALOG_ANSWER once $DIALOG_GO exists (or, so that
    // nothing waits for ever, after half a minute).
    static void install_dialog() {
        std::string p = dir + "/zenity";
        std::ofstream(p) << "#!/bin/sh\ni=0\nwhile [ ! -e \"$DIALOG_GO\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                            "printf '%s\\n' \"$DIALOG_ANSWER\"\n";
        chmod(p.c_str(), 0755);
        setenv("PATH", (dir + ":" + std::string(getenv("PATH") ? getenv("PATH") : "")).c_str(), 1);
        setenv("DIALOG_GO", (dir + "/go").c_str(), 1);
    }

    static void choose_with_dialog(const std::string& path) {
        setenv("DIALOG_ANSWER", path.c_str(), 1);
        std::ofstream(dir + "/go") << "";
        open_menu();
        menu_action(ui_result(ACT_CHOOSE_ROM, UI_ACTIVATED));
        for (int i = 0; i < 300 && file_dialog_busy(); i++) ASSERT_TRUE(shell_loop_iteration());
        ASSERT_FALSE(file_dialog_busy());
        ASSERT_TRUE(shell_loop_iteration());
        remove((dir + "/go").c_str());
    }

    static void drop(const std::string& path) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        ASSERT_EQ(1, SDL_PushEvent(&e));
        ASSERT_TRUE(shell_loop_iteration());
    }
};
std::string Loaded::dir, Loaded::raw;

TEST_F(Loaded, TheCommandLinesFileIsNamedWithTheCause) {
    EXPECT_EQ(0, rom_ok);
    EXPECT_EQ("Not a .nes file, a zip with one, or MAME's quilrnar set: tiny.nes (file too small)",
              std::string(rom_status));
    shot(TAB_ROM, "after-test-bad-file-on-the-command-line.png");
}

TEST_F(Loaded, EveryWayOfChoosingAFileSaysWhichAndWhy) {
    const std::string bad = "Not a .nes file, a zip with one, or MAME's quilrnar set: ";
    mkdir((dir + "/folder.nes").c_str(), 0755);
    write_bytes(dir + "/small.nes", std::vector<uint8_t>(1000, 'N'));
    write_bytes(dir + "/plain.nes", std::vector<uint8_t>(16 + 16384, 'x'));
    write_bytes(dir + "/noprg.nes", image(0, 1, 16384));
    write_bytes(dir + "/short.nes", image(2, 1, 16384));
    write_bytes(dir + "/unknown.nes", image(1, 1, 16384 + 8192));
    write_bytes(dir + "/other.nes", image(2, 2, 32768 + 16384));   // the game's sizes, not its program
    std::ofstream(dir + "/readme.txt") << "not a dump";
    write_bytes(dir + "/notes.zip", std::vector<uint8_t>(3000, 't'));   // text under a zip's name
    ASSERT_EQ(0, system(("cd " + dir + " && python3 -c \"import zipfile; zipfile.ZipFile('nodump.zip', 'w')"
                         ".write('readme.txt')\"").c_str()))
        << "python3 writes the zip (scripts/install-deps.sh installs it)";
    struct cause { const char* file; std::string want; };
    const cause causes[] = {
        {"gone.nes", "File not found: gone.nes (no such file)"},
        {"folder.nes", "File not found: folder.nes (a folder, not a file)"},
        {"small.nes", bad + "small.nes (file too small)"},
        {"plain.nes", bad + "plain.nes (not an iNES file)"},
        {"noprg.nes", bad + "noprg.nes (the header declares no PRG ROM)"},
        {"short.nes", bad + "short.nes (truncated: the header declares 40960 bytes of PRG and CHR)"},
        {"nodump.zip", bad + "nodump.zip (holds no .nes dump and no MAME VS. Quillrun set)"},
        {"notes.zip", bad + "notes.zip (not a zip file)"},
        {"unknown.nes", "Hash check FAILED: not a known VS. Quillrun dump: unknown.nes (SHA-1 "},
        {"other.nes", "Hash check FAILED: not a known VS. Quillrun dump: other.nes (SHA-1 "},
    };
    install_dialog();
    enum { COMMAND_LINE, DROPPED, DIALOG, WAYS };
    const char* way_name[WAYS] = {"named", "dropped", "chosen in the dialog"};
    for (int way = 0; way < WAYS; way++)
        for (const cause& c : causes) {
            std::string path = dir + "/" + c.file;
            struct stat st{};
            if (way == DIALOG && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;   // it offers files only
            ASSERT_EQ(1, load_rom_file(ROM));   // a good dump first: a failure must replace its line
            start_game();
            for (int i = 0; i < 3; i++) ASSERT_TRUE(shell_loop_iteration());
            const std::string records = file_text(recstore_path());
            const std::vector<uint8_t> before = machine_now();
            testing::internal::CaptureStderr();
            if (way == COMMAND_LINE) load_rom_file(path.c_str());
            else if (way == DROPPED) drop(path);
            else choose_with_dialog(path);
            // The console has the same line as the ROM tab.
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(std::string::npos, err.find(std::string(rom_status) + "\n")) << c.file << " " << way_name[way]
                                                                                  << ": " << err;
            // Refused, and nothing else changed: the dump before it, its game and the records stay.
            EXPECT_EQ(1, rom_ok) << c.file << " " << way_name[way];
            EXPECT_EQ(1, game_started) << c.file << " " << way_name[way];
            EXPECT_STREQ(demo_sha1, cart.sha1_hex) << c.file << " " << way_name[way];
            EXPECT_STREQ("shell_demo", rom_name) << c.file << " " << way_name[way];
            EXPECT_EQ(records, file_text(recstore_path())) << c.file << " " << way_name[way];
            if (way == COMMAND_LINE) EXPECT_TRUE(before == machine_now()) << c.file << ": the machine moved";
            EXPECT_EQ(0u, std::string(rom_status).find(c.want)) << c.file << " " << way_name[way] << ": " << rom_status;
            EXPECT_NE(std::string::npos, text_of_tab(TAB_ROM).find(rom_status)) << c.file << " " << way_name[way];
            if (std::string(c.file) == "other.nes") {
                // The reason comes whole after the digests.
                std::string st = rom_status;
                EXPECT_NE(std::string::npos, st.find("): its program is not the game's: no ")) << st;
                const std::string what_to_do = ". Choose your own dump of the arcade game";
                EXPECT_EQ(st.size() - what_to_do.size(), st.rfind(what_to_do)) << st;
            }
        }
    drop(dir + "/short.nes");
    shot(TAB_ROM, "after-test-bad-file-dropped.png");
}

// A refused file's whole line and why there is no sound both reach the status line, which
// wraps them on as many lines as they need (it was cut at 240 bytes, mid-word); the ROM tab
// holds the whole line too.
TEST_F(Loaded, LongStatusLinesWrapAndAreNotCut) {
    write_bytes(dir + "/other.nes", image(2, 2, 32768 + 16384));
    ASSERT_EQ(1, load_rom_file(ROM));
    ASSERT_EQ(0, load_rom_file((dir + "/other.nes").c_str()));
    const std::string refused = rom_status;
    const std::string why = "the device is busy with another program, " + std::string(60, 'x');
    menu_sound_failed("the sound device could not be opened", why.c_str());
    const std::string sound = "No sound: the sound device could not be opened (" + why + ").";
    ASSERT_GT(refused.size() + 3 + sound.size(), 240u);
    EXPECT_EQ(refused + "   " + sound, std::string(menu.status));
    EXPECT_NE(std::string::npos, text_of_tab(TAB_ROM).find(refused)) << text_of_tab(TAB_ROM);
    shot(TAB_ROM, "after-test-long-status.png");
}

// The load as a player who may not read the file, told by the pipe: a process of its own
// that leaves the super-user's rights when it has them (they read any file).
std::string status_without_rights(const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        load_rom_file(path.c_str());
        ssize_t w = write(fds[1], rom_status, strlen(rom_status));
        _exit(w < 0 ? 3 : 0);
    }
    close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "the load's process failed";
}

// A file the player may not read, and a word meant as an option, are named with their
// cause: not "not found" alone.
TEST_F(Loaded, AnUnreadableFileAndAnOptionMisspeltSayWhy) {
    const std::string secret = dir + "/secret.nes";
    ASSERT_EQ(0, system(("cp " + std::string(ROM) + " " + secret).c_str()));
    ASSERT_EQ(0, chmod(secret.c_str(), 0));
    ASSERT_EQ(0, chmod(dir.c_str(), 0711));   // the folder may be passed, its file not read
    EXPECT_EQ("File not found: secret.nes (no permission to read it)", status_without_rights(secret));
    chmod(secret.c_str(), 0644);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, load_rom_file("--fulscreen"));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string want = "File not found: --fulscreen (no such file, and no option of this program: --help lists them)";
    EXPECT_EQ(want, rom_status);
    EXPECT_NE(std::string::npos, err.find(want + "\n")) << err;
}

// While the dialog is open the loop goes on: the machine behind the menu keeps running and
// its tone keeps reaching the sound device. (How fast the loop goes is the shell
// benchmark's business, not this test's.)
TEST_F(Loaded, TheDialogLeavesThePictureAndTheSoundRunning) {
    install_dialog();
    remove((dir + "/go").c_str());
    ASSERT_EQ(1, load_rom_file(ROM));
    ASSERT_TRUE(audio_out_is_open());
    open_menu();
    menu_show_tab(TAB_ROM);
    for (int i = 0; i < 30; i++) ASSERT_TRUE(shell_loop_iteration());

    setenv("DIALOG_ANSWER", (dir + "/tiny.nes").c_str(), 1);
    menu_action(ui_result(ACT_CHOOSE_ROM, UI_ACTIVATED));
    // The choice returned at once: the dialog waits for its answer meanwhile.
    ASSERT_TRUE(file_dialog_busy());
    struct stat before{};
    ASSERT_EQ(0, stat(raw.c_str(), &before));
    const uint64_t frame0 = ppu.frame;
    const int iterations = 48;
    for (int i = 0; i < iterations; i++) {
        ASSERT_TRUE(shell_loop_iteration());
        ASSERT_TRUE(file_dialog_busy()) << "iteration " << i;
    }
    EXPECT_EQ(ppu.frame - frame0, (uint64_t)iterations) << "one frame of the game per iteration";
    EXPECT_EQ(1, rom_ok);

    // What the device played while the dialog was open: the tone, not a queue run dry. The
    // device takes its samples in real time; it is waited for (against a hang only) until
    // it has taken everything those frames queued.
    const size_t queued = (size_t)iterations * 48000 / 60;
    struct stat after{};
    for (int i = 0; i < 60000; i++) {
        ASSERT_EQ(0, stat(raw.c_str(), &after));
        if (audio_out_queued_ms() == 0 && (size_t)(after.st_size - before.st_size) / 2 >= queued) break;
        SDL_Delay(1);
    }
    ASSERT_EQ(0, audio_out_queued_ms()) << "the device took nothing for a minute";
    std::ifstream f(raw, std::ios::binary);
    f.seekg(before.st_size);
    std::vector<int16_t> played((size_t)(after.st_size - before.st_size) / 2);
    f.read((char*)played.data(), (std::streamsize)(played.size() * 2));
    size_t sounding = 0;
    for (int16_t s : played) sounding += s != 0;
    // The cartridge's tone sounds for 16 frames out of 32: about half the samples of the
    // frames run, whatever silence the device played while it waited for them.
    EXPECT_GT(sounding, queued / 4) << "of " << played.size() << " samples played";

    // The answer arrives and is taken.
    std::ofstream(dir + "/go") << "";
    for (int i = 0; i < 300 && file_dialog_busy(); i++) ASSERT_TRUE(shell_loop_iteration());
    EXPECT_FALSE(file_dialog_busy());
    ASSERT_TRUE(shell_loop_iteration());
    EXPECT_EQ("Not a .nes file, a zip with one, or MAME's quilrnar set: tiny.nes (file too small)",
              std::string(rom_status));
    remove((dir + "/go").c_str());
}

// A second choice while the dialog is open starts no second dialog; quitting with it open
// ends it.
TEST_F(Loaded, OneDialogAtATimeAndNoneLeftAfterQuitting) {
    install_dialog();
    remove((dir + "/go").c_str());
    std::string pids = dir + "/pids";
    setenv("DIALOG_ANSWER", ROM, 1);
    std::ofstream(dir + "/zenity") << "#!/bin/sh\necho $$ >> \"" << pids << "\"\ni=0\n"
                                      "while [ ! -e \"$DIALOG_GO\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                      "printf '%s\\n' \"$DIALOG_ANSWER\"\n";
    open_menu();
    menu_action(ui_result(ACT_CHOOSE_ROM, UI_ACTIVATED));
    ASSERT_TRUE(file_dialog_busy());
    for (int i = 0; i < 10; i++) ASSERT_TRUE(shell_loop_iteration());
    menu_action(ui_result(ACT_CHOOSE_REMAKE, UI_ACTIVATED));
    menu_action(ui_result(ACT_CHOOSE_ROM, UI_ACTIVATED));
    for (int i = 0; i < 10; i++) ASSERT_TRUE(shell_loop_iteration());
    std::ifstream p(pids);
    std::vector<int> started;
    for (int id; p >> id;) started.push_back(id);
    ASSERT_EQ(1u, started.size());
    file_dialog_abandon();
    EXPECT_FALSE(file_dialog_busy());
    EXPECT_NE(0, kill(started[0], 0)) << "the dialog is still running";
}

// A fresh machine gets the dialog program from the project's own install commands and
// from the README's command for players.
TEST(Deps, TheDialogProgramIsInstalled) {
    std::ifstream deps(QUILL_SOURCE_DIR "/scripts/install-deps.sh");
    std::string text((std::istreambuf_iterator<char>(deps)), std::istreambuf_iterator<char>());
    size_t list = text.find("pkgs=(");
    ASSERT_NE(std::string::npos, list);
    std::string pkgs = text.substr(list, text.find(')', list) - list);
    EXPECT_NE(std::string::npos, pkgs.find(" zenity")) << pkgs;
    std::ifstream readme(QUILL_SOURCE_DIR "/README.md");
    bool player_line = false;
    for (std::string l; std::getline(readme, l);)
        if (l.find("sudo apt-get install libsdl2") != std::string::npos) player_line = l.find(" zenity") != std::string::npos;
    EXPECT_TRUE(player_line) << "the README's command for players installs no dialog program";
}

}  // namespace
