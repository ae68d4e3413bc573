// The player's own files through the program's loader, in a build without native code: a
// MAME set met first asks for the dump, the dump is recognised and recorded, and from then
// on the set, its clone beside it and a later run know them; a wrong file in between
// changes nothing.
#include "shell/folders.h"
#include "shell/romload.h"
#include "cart/cart_fixtures.h"
#include "core/cart.h"
#include "core/digest.h"
#include "core/gamefit.h"
#include "core/identity.h"
#include "core/recomp.h"
#include "core/recstore.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string text_of(const std::string& path) {
    bytes b = file_exists(path) ? read_file(path) : bytes{};
    return std::string(b.begin(), b.end());
}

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
    }
    // As the program does at start-up.
    void open_store() {
        char msg[200];
        ASSERT_EQ(0, recstore_open(data.path.c_str(), msg, sizeof msg)) << msg;
        gamefit_load_records();
    }
};

TEST_F(PlayerFiles, FromTheSetFirstToTheDumpAndEverythingKnownAfter) {
    REQUIRE_PYTHON();
    const bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    bytes faster = img;   // the other known dump: both tick lengths shorter
    faster[16 + 0x3634]--;
    faster[16 + 0x363B]--;
    std::vector<zip_member_desc> parent;
    for (int j : {3, 5, 0, 4, 1, 2}) parent.push_back({"chip" + std::to_string(j), image_chip(img, j)});
    make_zip(files, files / "quilrnar.zip", parent);
    make_zip(files, files / "quilrnara.zip", {{"chip1b", image_chip(faster, 1)}});
    make_zip(files, files / "my_dump.zip", {{"my_dump.nes", img}});
    write_file(files / "my_dump.nes", img);
    write_file(files / "notes.nes", make_ines(2, 1));
    const std::string store = data / recstore_file_name;
    const std::string known = " hash check passed, interpreter mode (this build has no native code)";

    // The set before any dump: asked for the dump, nothing loaded or recorded.
    EXPECT_EQ(0, load_rom_file((files / "quilrnar.zip").c_str()));
    EXPECT_EQ(0, rom_ok);
    EXPECT_NE(std::string::npos, std::string(rom_status).find("open your .nes dump (or a zip holding one) once"))
        << rom_status;
    EXPECT_FALSE(file_exists(store));

    // The dump: the game, on the arcade board, recorded.
    ASSERT_EQ(1, load_rom_file((files / "my_dump.nes").c_str())) << rom_status;
    EXPECT_EQ("VS. Quillrun:" + known, std::string(rom_status));
    EXPECT_EQ(99, cart.mapper);
    EXPECT_EQ(1, cart.vs);
    EXPECT_NE(std::string::npos, text_of(store).find(image_sha1(img)));

    struct step {
        const char* file;
        std::string sha1, title;
    } steps[] = {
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
    recstore_close();
    identity_restore();
    identity_set_builtin(nullptr, nullptr);
    open_store();
    for (const step& s : steps) {
        SCOPED_TRACE(std::string("later run: ") + s.file);
        ASSERT_EQ(1, load_rom_file((files / s.file).c_str())) << rom_status;
        EXPECT_EQ(s.title, cart_known_name());
    }
    EXPECT_EQ(records, text_of(store));
}

}  // namespace
