// Save-state slots and battery RAM on files: whole files only, refusals that leave the
// running game alone, slot wrapping, and the battery's change detection.
#include "shell/play/folders.h"
#include "shell/play/notify.h"
#include "shell/play/romload.h"
#include "shell/play/states.h"
#include "shell/view/choices.h"
#include "shell/view/config_file.h"
#include "platform/files.h"
#include "core/cart.h"
#include "core/png.h"
#include "dumps/recstore.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"
#include "remake/velmora_rom.h"
#include "shell2_board_unit/prg_8000_routines.h"
#include "long_path.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* ROM = QUILL_ROM_DIR "/shell2_board.nes";

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)data.data(), (std::streamsize)data.size());
}

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s(nes_state_size());
    nes_state_save(s.data(), s.size());
    return s;
}

// The output ring's indices are not the game's: a load drops the samples waiting.
std::vector<uint8_t> without_ring(std::vector<uint8_t> s) {
    memset(s.data() + STATE_APU + 192, 0, 8);
    return s;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class States : public ::testing::Test {
protected:
    std::string dir, saves;
    void SetUp() override {
        char tmpl[] = "/tmp/quill_states_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        folders_set("./", (dir + "/").c_str());
        recomp_install_unit(&shell2board::unit_prg_8000);
        cfg.state_slot = 1;
        ASSERT_EQ(1, load_rom_file(ROM));
        saves = dir + "/saves";
        nes_power();
        for (int i = 0; i < 30; i++) nes_run_frame();
    }
    void TearDown() override {
        load_rom_file(nullptr);
        recomp_install_unit(nullptr);
        system(("rm -rf " + dir).c_str());
    }
    std::string slot(int n) { return saves + "/shell2_board.state" + std::to_string(n); }
};

TEST_F(States, SaveWritesOneWholeSnapshotAndLoadBringsItBack) {
    std::vector<uint8_t> at_save = snapshot();
    state_save();
    EXPECT_STREQ("State saved to slot 1", play_message());
    EXPECT_EQ(at_save, slurp(slot(1)));
    for (const std::string& n : files_in(saves)) EXPECT_EQ(std::string::npos, n.find(".tmp")) << n;
    for (int i = 0; i < 30; i++) nes_run_frame();
    game_started = 0;
    ASSERT_EQ(1, state_load());
    EXPECT_STREQ("State loaded from slot 1", play_message());
    EXPECT_EQ(without_ring(at_save), without_ring(snapshot()));
    EXPECT_EQ(1, game_started);
    char when[40];
    EXPECT_EQ(1, slot_saved_at(1, when, sizeof when));
    EXPECT_EQ(16u, strlen(when));   // "YYYY-MM-DD HH:MM"
    EXPECT_EQ(0, slot_saved_at(2, when, sizeof when));
}

// A damaged or foreign file is refused with the message, and the game goes on untouched.
TEST_F(States, RefusedFilesLeaveTheGameAsItWas) {
    state_save();
    std::vector<uint8_t> good = slurp(slot(1));
    for (int i = 0; i < 10; i++) nes_run_frame();
    std::vector<uint8_t> before = snapshot();
    struct bad_case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<bad_case> cases;
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte long", longer});
    std::vector<uint8_t> tag = good;
    tag[0] ^= 0x20;
    cases.push_back({"another tag", tag});
    std::vector<uint8_t> version = good;
    version[STATE_VERSION]++;
    cases.push_back({"another version", version});
    cases.push_back({"empty", {}});
    std::vector<uint8_t> garbage(good.size(), 0xEE);
    std::copy(good.begin(), good.begin() + 8, garbage.begin());
    cases.push_back({"garbage after a good header", garbage});
    for (const bad_case& c : cases) {
        spit(slot(1), c.data);
        EXPECT_EQ(0, state_load()) << c.what;
        EXPECT_STREQ("Slot 1: the save state is from another version of the program", play_message()) << c.what;
        EXPECT_EQ(before, snapshot()) << c.what;
    }
    cfg.state_slot = 2;
    EXPECT_EQ(0, state_load());
    EXPECT_STREQ("Slot 2 is empty", play_message());
    cfg.state_slot = 1;
    rom_ok = 0;   // as before any dump was loaded: nothing is tried or said
    std::string said = play_message();
    EXPECT_EQ(0, state_load());
    EXPECT_EQ(said, play_message());
    rom_ok = 1;
}

TEST_F(States, AFailedWriteIsReported) {
    cfg.state_slot = 3;
    ASSERT_EQ(0, mkdir(slot(3).c_str(), 0755));   // a folder where the file should go
    state_save();
    EXPECT_EQ("Could not write " + slot(3), std::string(play_message()));
    for (const std::string& n : files_in(saves)) EXPECT_EQ(std::string::npos, n.find(".tmp")) << n;
}

TEST_F(States, SlotsWrapAround) {
    play_listen(choices_on_play);   // the view keeps the slot the play layer tells of
    select_slot(0);
    EXPECT_EQ(9, cfg.state_slot);
    EXPECT_STREQ("Save state slot 9 (empty)", play_message());
    state_save();
    select_slot(10);
    EXPECT_EQ(1, cfg.state_slot);
    select_slot(9);
    EXPECT_EQ(0, strncmp("Save state slot 9 (saved ", play_message(), 25)) << play_message();
    std::ifstream ini(ini_path);
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("\nstate_slot=9 ")) << "the settings are written";
    play_listen(nullptr);
}

// The play layer changes no setting: a slot chosen and the files a dump and the remake ROM
// were loaded from reach the settings record and its file only through the view, which
// listens; a file already held is not written again.
TEST_F(States, ChoicesReachTheSettingsThroughTheView) {
    const std::string dump = dir + "/other.nes", remake = QUILL_ROM_DIR "/remake_image.sfc";
    ASSERT_EQ(0, system(("cp " + std::string(ROM) + " " + dump).c_str()));
    char abs_dump[PLAT_PATH_MAX], abs_remake[PLAT_PATH_MAX];
    absolute_path(dump.c_str(), abs_dump);
    absolute_path(remake.c_str(), abs_remake);
    struct row {
        const char* what;
        void (*choose)(const std::string& dump, const std::string& remake);
        const char* field;        // the record's field, as text
        std::string want;         // its value once the view has kept the choice
        std::string line;         // its line in the settings file
    };
    auto field_text = [](const char* field) -> std::string {
        if (!strcmp(field, "state_slot")) return std::to_string(cfg.state_slot);
        return !strcmp(field, "rom") ? cfg.rom : cfg.velmora_rom;
    };
    const row rows[] = {
        {"a slot", [](const std::string&, const std::string&) { select_slot(4); }, "state_slot", "4",
         "\nstate_slot=4 "},
        {"a dump's file", [](const std::string& d, const std::string&) { ASSERT_EQ(1, load_rom_file(d.c_str())); },
         "rom", abs_dump, std::string("\nrom=") + abs_dump + "\n"},
        {"the remake ROM's file",
         [](const std::string&, const std::string& r) { ASSERT_EQ(1, load_velmora_file(r.c_str())); }, "velmora_rom",
         abs_remake, std::string("\nvelmora_rom=") + abs_remake + "\n"},
    };
    for (const row& r : rows) {
        cfg.state_slot = 1;
        cfg.rom[0] = cfg.velmora_rom[0] = 0;
        remove(ini_path);
        r.choose(dump, remake);   // nobody listens
        EXPECT_NE(r.want, field_text(r.field)) << r.what << ": the play layer wrote the setting itself";
        EXPECT_FALSE(plat_file_exists(ini_path)) << r.what << ": the play layer wrote the settings file";

        play_listen(choices_on_play);
        r.choose(dump, remake);
        EXPECT_EQ(r.want, field_text(r.field)) << r.what;
        std::ifstream ini(ini_path);
        std::stringstream text;
        text << ini.rdbuf();
        EXPECT_NE(std::string::npos, text.str().find(r.line)) << r.what << ": " << text.str();
        if (strcmp(r.field, "state_slot") != 0) {   // the same file again: the settings stay unwritten
            remove(ini_path);
            r.choose(dump, remake);
            EXPECT_FALSE(plat_file_exists(ini_path)) << r.what;
        }
        play_listen(nullptr);
    }
    velmora_unload();
}

TEST_F(States, BatteryIsWrittenWhenItChanges) {
    std::string sav = saves + "/shell2_board.sav";
    ASSERT_TRUE(cart.battery);
    memcpy(wram_snapshot, cart.wram, sizeof cart.wram);
    battery_check(0);
    EXPECT_TRUE(slurp(sav).empty()) << "nothing changed, nothing written";
    cart.wram[5] ^= 0xFF;
    battery_check(0);
    std::vector<uint8_t> want(cart.wram, cart.wram + 8192);
    EXPECT_EQ(want, slurp(sav));
    EXPECT_EQ(0, memcmp(wram_snapshot, cart.wram, 8192));

    // A write that fails is tried again at the next check; the old file stays whole.
    std::string keep = sav_path;
    snprintf(sav_path, sizeof sav_path, "%s/no-such-folder/x.sav", dir.c_str());
    cart.wram[6] ^= 0xFF;
    testing::internal::CaptureStderr();
    battery_check(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("could not write ")) << err;
    snprintf(sav_path, sizeof sav_path, "%s", keep.c_str());
    EXPECT_EQ(want, slurp(sav));
    battery_check(0);
    want.assign(cart.wram, cart.wram + 8192);
    EXPECT_EQ(want, slurp(sav));

    // Loading the dump again reads the battery file back (work RAM differs from the file
    // but holds nothing unwritten).
    memset(cart.wram, 0, sizeof cart.wram);
    memset(wram_snapshot, 0, sizeof wram_snapshot);
    ASSERT_EQ(1, load_rom_file(ROM));
    EXPECT_EQ(0, memcmp(want.data(), cart.wram, 8192));
}

// Whatever replaces the cartridge (another dump, the same one again) first writes the
// battery RAM the game changed since the last check; a file that is refused (no dump, no
// file at all) replaces nothing: the game goes on with its work RAM as it was.
TEST_F(States, BatteryIsWrittenBeforeTheCartridgeIsReplaced) {
    std::string sav = saves + "/shell2_board.sav";
    const char* next[] = {QUILL_ROM_DIR "/testcart.nes", ROM, QUILL_ROM_DIR "/no-such.nes", nullptr};
    for (int k = 0; k < 4; k++) {
        ASSERT_EQ(1, load_rom_file(ROM));
        ASSERT_TRUE(cart.battery);
        cart.wram[17] = (uint8_t)(0x40 + k);
        cart.wram[4000] ^= 0x5A;
        std::vector<uint8_t> want(cart.wram, cart.wram + 8192);
        const char* what = next[k] ? next[k] : "no file";
        if (load_rom_file(next[k])) {
            EXPECT_EQ(want, slurp(sav)) << what;
        } else {
            EXPECT_EQ(1, rom_ok) << what;
            EXPECT_EQ(want, std::vector<uint8_t>(cart.wram, cart.wram + 8192)) << what;
        }
    }
}

// A data folder of any length the system takes holds the settings, the slots, the battery
// file, the record store, the routine map's report and the screenshots of a dump with a
// name of ordinary length, up to the deepest folder the program accepts; nothing is
// written anywhere else.
TEST_F(States, ALongDataFolderHoldsEveryFile) {
    battery_check(1);
    std::vector<std::string> want = longpath::files_under(dir);
    // A dump whose name takes all the room a data folder keeps for one.
    const std::string name = std::string(FOLDER_DUMP_NAME_ROOM - 12, 'n') + "shell2_board";
    const std::string dump = dir + "/" + name + ".nes";
    ASSERT_EQ(0, system(("cp " + std::string(ROM) + " " + dump).c_str()));
    want.push_back(dump);
    const size_t deepest = PLAT_PATH_MAX - 2 - folders_room_needed();   // without its separator
    const std::vector<uint8_t> rgb(256 * 240 * 3, 0x40);
    for (size_t length : {(size_t)1100, (size_t)2100, (size_t)4000, deepest}) {
        std::string folder = longpath::deep(dir + "/data", length);
        ASSERT_TRUE(longpath::make(folder));
        ASSERT_EQ(0, folders_set("./", (folder + "/").c_str())) << length;
        char msg[300] = "";
        ASSERT_EQ(0, recstore_open(data_dir, msg, sizeof msg)) << msg;
        ASSERT_EQ(1, load_rom_file(dump.c_str()));
        state_save();
        EXPECT_STREQ("State saved to slot 1", play_message()) << length;
        cart.wram[9] ^= 0xFF;
        battery_check(0);
        EXPECT_EQ(0, write_config()) << length;
        recstore_record r{};
        r.kind = RECSTORE_REMAKE;
        memset(r.sha1_hex, 'a', 40);
        r.edition = 1;
        snprintf(r.title, sizeof r.title, "a test record");
        EXPECT_EQ(0, recstore_put(&r, msg, sizeof msg)) << length << ": " << msg;
        recstore_close();
        const std::string shot = "/screenshots/" + name + "_20240102_030405.png";
        ASSERT_EQ(0, plat_mkdir((folder + "/screenshots").c_str()));
        EXPECT_EQ(0, png_write_rgb((folder + shot).c_str(), 256, 240, rgb.data())) << length;
        for (std::string file : {std::string("/quillport.ini"), "/saves/" + name + ".state1",
                                 "/saves/" + name + ".sav", "/" + std::string(recstore_file_name), shot}) {
            want.push_back(folder + file);
            EXPECT_EQ(0, access((folder + file).c_str(), F_OK)) << length << file;
        }
        // The routine map's report on the game-shaped dump is kept there too; the ROM tab
        // names it by its file, not by a path cut short.
        ASSERT_EQ(1, load_rom_file(QUILL_ROM_DIR "/game_shape.nes"));
        const std::string report_name = "quillport-fit-" + std::string(cart.sha1_hex, 8) + ".txt";
        want.push_back(folder + "/" + report_name);
        EXPECT_EQ(0, access((folder + "/" + report_name).c_str(), F_OK)) << length;
        EXPECT_EQ("Routine map: fits this dump exactly (report: " + report_name + " in the data folder)",
                  std::string(rom_fit)) << length;
    }
    // In that folder a dump named one byte longer is told which folder is too deep.
    const std::string longer = dir + "/x" + name + ".nes", deep_folder = longpath::deep(dir + "/data", deepest) + "/";
    ASSERT_EQ(0, system(("cp " + dump + " " + longer).c_str()));
    want.push_back(longer);
    for (const std::string& d : {longer, dump}) {
        testing::internal::CaptureStderr();
        ASSERT_EQ(1, load_rom_file(d.c_str()));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(d == longer, err.find("saves: the data folder " + deep_folder + " is too deep for the files of ") !=
                                   std::string::npos) << err.substr(0, 200);
    }
    std::vector<std::string> got = longpath::files_under(dir);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want.size(), got.size());
    for (const std::string& f : got)  // the end of a path says enough; the rest is "d"s
        if (!std::binary_search(want.begin(), want.end(), f))
            ADD_FAILURE() << "a file outside: ..." << f.substr(f.size() > 80 ? f.size() - 80 : 0) << " (" << f.size()
                          << " bytes)";
    // A folder one byte deeper, or one whose files the system could not name, is refused
    // and changes nothing.
    std::string before = data_dir;
    for (size_t length : {deepest + 1, (size_t)4070, (size_t)4085}) {
        std::string folder = longpath::deep(dir, length);
        EXPECT_EQ(-1, folders_set("./", (folder + "/").c_str())) << length;
        EXPECT_EQ(before, data_dir) << length;
    }
}

TEST_F(States, ALeftoverStateBecomesSlotOneUnlessItExists) {
    std::string legacy = saves + "/shell2_board.state";
    std::vector<uint8_t> s = snapshot();
    spit(legacy, s);
    ASSERT_EQ(1, load_rom_file(ROM));
    EXPECT_EQ(s, slurp(slot(1)));
    EXPECT_TRUE(slurp(legacy).empty());
    spit(legacy, {1, 2, 3});
    ASSERT_EQ(1, load_rom_file(ROM));
    EXPECT_EQ(s, slurp(slot(1)));
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), slurp(legacy));
}

}  // namespace
