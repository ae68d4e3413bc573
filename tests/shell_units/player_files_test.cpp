// The player's own files through the program's loader, in a build without native code: a
// MAME set met first plays and is recorded, and from then on the dump, the set, its clone
// beside it and a later run know them; a wrong file in between changes nothing; a zip with
// another image before the game loads the game; a dump the routine map misses by one
// statement plays on the interpreter and says why; every accepted dump runs on the arcade
// board however many came before; a second dump never hides the first's sets.
#include "shell/play/folders.h"
#include "shell/play/romload.h"
#include "cart/cart_fixtures.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "dumps/gamefit.h"
#include "dumps/identity.h"
#include "core/mem.h"
#include "core/recomp.h"
#include "dumps/recstore.h"
#include "core/sys.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string text_of(const std::string& path) {
    bytes b = file_exists(path) ? read_file(path) : bytes{};
    return std::string(b.begin(), b.end());
}

const std::string no_native = " interpreter mode (this build has no native code)";
const std::string first_time = "VS. Quillrun: recognised by its program and remembered," + no_native;

class PlayerFiles : public ::testing::Test {
protected:
    temp_dir data, files;
    void SetUp() override {
        recomp_install_unit(nullptr);
        identity_set_builtin(nullptr, nullptr);
        folders_set("./", (data.path + "/").c_str());
        open_store();
    }
    void TearDown() override {
        recstore_close();
        identity_restore();
        recomp_install_unit(nullptr);
    }
    // As the program does at start-up.
    void open_store() {
        char msg[200];
        ASSERT_EQ(0, recstore_open(data.path.c_str(), msg, sizeof msg)) << msg;
        gamefit_load_records();
    }
    // As a later run of the program: only the store is known.
    void restart() {
        recstore_close();
        identity_restore();
        identity_set_builtin(nullptr, nullptr);
        open_store();
    }
    std::vector<zip_member_desc> set_of(const bytes& img, std::vector<int> order, const std::string& prefix) {
        std::vector<zip_member_desc> m;
        for (int j : order) m.push_back({prefix + std::to_string(j), image_chip(img, j)});
        return m;
    }
};

bytes faster_of(const bytes& img) {
    bytes faster = img;   // the other known dump: both tick lengths shorter
    faster[16 + 0x3634]--;
    faster[16 + 0x363B]--;
    return faster;
}

TEST_F(PlayerFiles, FromTheSetFirstToTheDumpAndEverythingKnownAfter) {
    REQUIRE_PYTHON();
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    const bytes faster = faster_of(img);
    make_zip(files, files / "quilrnar.zip", set_of(img, {3, 5, 0, 4, 1, 2}, "chip"));
    make_zip(files, files / "quilrnara.zip", {{"chip1b", image_chip(faster, 1)}});
    make_zip(files, files / "my_dump.zip", {{"my_dump.nes", img}});
    write_file(files / "my_dump.nes", img);
    write_file(files / "notes.nes", make_ines(2, 1));
    const std::string store = data / recstore_file_name;
    const std::string known = " hash check passed," + no_native;

    // The set before any dump: the game, put together from its chips, on the arcade board,
    // recorded, with no refusal on the console.
    testing::internal::CaptureStderr();
    int loaded = load_rom_file((files / "quilrnar.zip").c_str());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1, loaded) << rom_status;
    EXPECT_EQ(first_time, std::string(rom_status));
    EXPECT_EQ(image_sha1(img), cart.sha1_hex);
    EXPECT_EQ(99, cart.mapper);
    EXPECT_EQ(1, cart.vs);
    EXPECT_NE(std::string::npos, text_of(store).find(image_sha1(img)));

    // The clone's chip beside it: the other dump, the faster timer, recorded the first time.
    ASSERT_EQ(1, load_rom_file((files / "quilrnara.zip").c_str())) << rom_status;
    EXPECT_EQ("VS. Quillrun (faster timer): recognised by its program and remembered," + no_native,
              std::string(rom_status));
    EXPECT_EQ(image_sha1(faster), cart.sha1_hex);

    struct step {
        const char* file;
        std::string sha1, title;
    } steps[] = {
        {"my_dump.nes", image_sha1(img), "VS. Quillrun"},
        {"my_dump.zip", image_sha1(img), "VS. Quillrun"},
        {"quilrnar.zip", image_sha1(img), "VS. Quillrun"},
        {"quilrnara.zip", image_sha1(faster), "VS. Quillrun (faster timer)"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.file);
        ASSERT_EQ(1, load_rom_file((files / s.file).c_str())) << rom_status;
        EXPECT_EQ(s.sha1, cart.sha1_hex);
        EXPECT_EQ(s.title + ":" + known, std::string(rom_status));
        EXPECT_EQ(99, cart.mapper);
    }

    // A wrong file now: refused, the clone's game and the records as they were.
    const std::string records = text_of(store);
    EXPECT_EQ(0, load_rom_file((files / "notes.nes").c_str()));
    EXPECT_EQ(0u, std::string(rom_status).find("Hash check FAILED: not a known VS. Quillrun dump: notes.nes (SHA-1 "))
        << rom_status;
    EXPECT_EQ(1, rom_ok);
    EXPECT_EQ(image_sha1(faster), cart.sha1_hex);
    EXPECT_EQ(records, text_of(store));

    // A later run knows both dumps and both sets from the store alone.
    restart();
    for (const step& s : steps) {
        SCOPED_TRACE(std::string("later run: ") + s.file);
        ASSERT_EQ(1, load_rom_file((files / s.file).c_str())) << rom_status;
        EXPECT_EQ(s.title, cart_known_name());
    }
    EXPECT_EQ(records, text_of(store));
}

// A clone set's zip of all six of its chips, met first, plays as it; a set whose two
// character chips look alike asks once for the dump and says why, on the console too.
TEST_F(PlayerFiles, ACloneSetAloneAndASetThatCannotBeToldApart) {
    REQUIRE_PYTHON();
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    const bytes faster = faster_of(img);
    make_zip(files, files / "quilrnara.zip", set_of(faster, {1, 4, 3, 0, 5, 2}, "qa"));
    testing::internal::CaptureStderr();
    int loaded = load_rom_file((files / "quilrnara.zip").c_str());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1, loaded) << rom_status;
    EXPECT_EQ(first_time, std::string(rom_status));
    EXPECT_EQ(image_sha1(faster), cart.sha1_hex);
    EXPECT_EQ(99, cart.mapper);

    bytes alike = img;
    std::copy(img.begin() + 16 + 0xA000, img.end(), alike.begin() + 16 + 0x8000);
    alike[16 + 0x8000 + 0x1E46] ^= 1;
    temp_dir other;
    make_zip(other, other / "quilrnar.zip", set_of(alike, {0, 1, 2, 3, 4, 5}, "c"));
    const std::string records = text_of(data / recstore_file_name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, load_rom_file((other / "quilrnar.zip").c_str()));
    // The console has the ROM tab's line alone, not a word that the zip holds no set.
    EXPECT_EQ(std::string(rom_status) + "\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("This MAME set holds VS. Quillrun, but either of its character chips holds the game's area lists and "
              "best score, so their order cannot be told: open your .nes dump (or a zip holding one) once, and the "
              "set is known from then on",
              std::string(rom_status));
    EXPECT_EQ(image_sha1(faster), cart.sha1_hex) << "the dump before it stays";
    EXPECT_EQ(records, text_of(data / recstore_file_name));
}

// No member is known: the one that is the game is taken, not the other image before it.
TEST_F(PlayerFiles, AZipWithAnotherImageFirstLoadsTheGame) {
    REQUIRE_PYTHON();
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    make_zip(files, files / "two.zip", {{"another.nes", make_ines(2, 2, 0, 0, nullptr, 4)}, {"game.nes", img}});
    ASSERT_EQ(1, load_rom_file((files / "two.zip").c_str())) << rom_status;
    EXPECT_EQ(first_time, std::string(rom_status));
    EXPECT_EQ(image_sha1(img), cart.sha1_hex);
    EXPECT_EQ(99, cart.mapper);
}

// The game laid out from a map with one statement changed: accepted and recorded, run on
// the interpreter, and the ROM tab's line and the report in the data folder name the
// statement. A build whose dump the map missed says so when it plays one.
TEST_F(PlayerFiles, ADumpTheMapMissesByOneStatementPlaysInterpreted) {
    const bytes off = read_file(QUILL_ROM_DIR "/game_shape_off.nes");
    ASSERT_FALSE(off.empty());
    write_file(files / "off.nes", off);
    ASSERT_EQ(1, load_rom_file((files / "off.nes").c_str())) << rom_status;
    EXPECT_EQ(first_time, std::string(rom_status));
    EXPECT_EQ(0, sys.native);
    const std::string report = data / ("quillport-fit-" + image_sha1(off).substr(0, 8) + ".txt");
    EXPECT_EQ("Routine map: 1 difference from this dump (first: r_prg_8000_C2AE: 5 instructions stated, 4 found), so "
              "no native code can be built from it; it plays on the interpreter (report: " + report + ")",
              std::string(rom_fit));
    EXPECT_NE(std::string::npos, text_of(report).find("  warning: r_prg_8000_C2AE: 5 instructions stated, 4 found\n"));
    // It plays: the game's frame counter runs.
    nes_power();
    for (int i = 0; i < 30; i++) nes_run_frame();
    uint8_t tick = ram[0x09];
    for (int i = 0; i < 10; i++) nes_run_frame();
    EXPECT_EQ((uint8_t)(tick + 10), ram[0x09]);

    // The exact dump: the map fits.
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    write_file(files / "exact.nes", img);
    ASSERT_EQ(1, load_rom_file((files / "exact.nes").c_str())) << rom_status;
    EXPECT_EQ("Routine map: fits this dump exactly (report: " + data / ("quillport-fit-" + image_sha1(img).substr(0, 8) + ".txt") + ")",
              std::string(rom_fit));

    static const uint16_t no_entries[32768] = {};
    static const uint16_t operands[] = {0xB634, 0xB63B, 0};
    static const recomp_unit no_routines = {no_entries, nullptr, 0, "", nullptr, operands};
    recomp_install_unit(&no_routines);
    ASSERT_EQ(1, load_rom_file((files / "off.nes").c_str())) << rom_status;
    EXPECT_EQ("VS. Quillrun: hash check passed, interpreter mode (the routine map did not fit the dump this build was "
              "given, so it has no native code)",
              std::string(rom_status));
}

// However many dumps were accepted before, each runs on the arcade board whatever its
// header says: past the record store's room too, where it is known for this run.
TEST_F(PlayerFiles, EveryAcceptedDumpRunsOnTheArcadeBoard) {
    bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    img[6] = 0x02;   // mapper 0 with a battery, not a VS. board
    img[7] = 0x00;
    img[13] = 0x00;
    for (int i = 0; i < RECSTORE_MAX + 2; i++) {
        SCOPED_TRACE("dump " + std::to_string(i + 1));
        bytes d = img;
        d[16 + 0x8000 + 0x0100 + i] ^= 0x5A;   // a byte of an unused tile: another dump of the game
        std::string path = files / ("d" + std::to_string(i) + ".nes");
        write_file(path, d);
        ASSERT_EQ(1, load_rom_file(path.c_str())) << rom_status;
        EXPECT_EQ(first_time, std::string(rom_status));
        EXPECT_EQ(99, cart.mapper);
        EXPECT_EQ(1, cart.vs);
        EXPECT_EQ(5, cart.vs_ppu);
        EXPECT_EQ(0, cart.battery);
        EXPECT_STREQ("VS. Quillrun", cart_known_name());
        // Loaded again: known by its digests now.
        ASSERT_EQ(1, load_rom_file(path.c_str())) << rom_status;
        EXPECT_EQ(99, cart.mapper);
        EXPECT_EQ("VS. Quillrun: hash check passed," + no_native, std::string(rom_status));
    }
    EXPECT_EQ(RECSTORE_MAX, recstore_count());
}

// A second dump of the game recorded after the first, from a damaged set, keeps the first's
// sets: both load as their own dumps, in this run and the next.
TEST_F(PlayerFiles, ASecondDumpNeverHidesTheFirstsSets) {
    REQUIRE_PYTHON();
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    bytes damaged = img;
    damaged[16 + 0x8000 + 0x0180] ^= 0x01;   // one bit of the first character chip
    temp_dir good_dir, bad_dir;
    make_zip(good_dir, good_dir / "quilrnar.zip", set_of(img, {0, 1, 2, 3, 4, 5}, "g"));
    make_zip(bad_dir, bad_dir / "quilrnar.zip", set_of(damaged, {5, 4, 3, 2, 1, 0}, "b"));
    ASSERT_EQ(1, load_rom_file((good_dir / "quilrnar.zip").c_str())) << rom_status;
    ASSERT_EQ(1, load_rom_file((bad_dir / "quilrnar.zip").c_str())) << rom_status;
    EXPECT_EQ(first_time, std::string(rom_status)) << "the damaged set is a dump of its own";
    EXPECT_EQ(image_sha1(damaged), cart.sha1_hex);
    EXPECT_EQ(2, recstore_count());
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run ? "next run" : "same run");
        if (run) restart();
        // Each dump's own chip rows assemble its set.
        ASSERT_EQ(0, cart_load((good_dir / "quilrnar.zip").c_str()));
        EXPECT_EQ(image_sha1(img), cart.sha1_hex);
        ASSERT_EQ(0, cart_load((bad_dir / "quilrnar.zip").c_str()));
        EXPECT_EQ(image_sha1(damaged), cart.sha1_hex);
        ASSERT_EQ(1, load_rom_file((good_dir / "quilrnar.zip").c_str())) << rom_status;
        EXPECT_EQ(image_sha1(img), cart.sha1_hex);
        EXPECT_EQ("VS. Quillrun: hash check passed," + no_native, std::string(rom_status));
        ASSERT_EQ(1, load_rom_file((bad_dir / "quilrnar.zip").c_str())) << rom_status;
        EXPECT_EQ(image_sha1(damaged), cart.sha1_hex);
    }
}

}  // namespace
