// The player's remake ROM through the program's loader and its ROM tab: met the first time
// it is recognised by its start-up and recorded, later its recorded digest decides; files
// that are not it, in a zip or not, are refused with the reason while the loaded one stays.
#include "shell/play/folders.h"
#include "shell/play/romload.h"
#include "shell/view/menu.h"
#include "dumps/recstore.h"
#include "remake/remake_fixture.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PlayerRemake : public ::testing::Test {
protected:
    std::string data;
    void SetUp() override {
        char tmpl[] = "/tmp/quill-remake-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        data = tmpl;
        folders_set("./", (data + "/").c_str());
        velmora_unload();
        velmora_restore_editions();
        open_store();
        build_menu();
    }
    void TearDown() override {
        velmora_unload();
        recstore_close();
        std::string cmd = "rm -rf '" + data + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", data.c_str());
    }
    // As the program does at start-up.
    void open_store() {
        char msg[200];
        ASSERT_EQ(0, recstore_open(data.c_str(), msg, sizeof msg)) << msg;
    }
    // The player's files lie beside the data folder's own.
    std::string file(const char* name, const std::vector<uint8_t>& bytes) {
        std::string p = data + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return p;
    }
    // The ROM tab's remake row as it is drawn.
    static std::string remake_row() {
        refresh_rom_items();
        const menu_tab& t = menu.tabs[TAB_ROM];
        return t.rows[t.row_count - 1].text;
    }
};

TEST_F(PlayerRemake, RecognisedOnceThenKnownByItsDigest) {
    const std::vector<uint8_t> image = remake_image();
    ASSERT_EQ(image.size(), 0x100000u);
    const std::string sha = sha1_text(image.data(), image.size());
    std::vector<uint8_t> jump(0x100000, 0xEA);     // no remake: a jump from the start-up's entry to its wait
    const uint8_t jmp[] = {0x4C, 0xA9, 0x81};
    memcpy(jump.data() + 3 * 0x8000, jmp, sizeof jmp);
    const std::string jump_sha = sha1_text(jump.data(), jump.size());
    std::vector<uint8_t> stuck = image;            // the remake's code, a start-up that never reaches its wait
    stuck[3 * 0x8000 + 0x200] = 0x80;
    stuck[3 * 0x8000 + 0x201] = 0xFE;

    // First meeting: recognised by its start-up, recorded.
    std::string rom = file("remake_image.sfc", image);
    ASSERT_EQ(1, load_velmora_file(rom.c_str())) << velmora_status;
    EXPECT_STREQ(velmora_status, "Velmora (USA): recognised by its start-up and recorded");
    std::string row = remake_row();
    EXPECT_EQ(row.find("Current: remake_image (remembered for next time)\n"), 0u) << row;
    EXPECT_NE(row.find("\nVelmora (USA): recognised by its start-up and recorded\nSHA-1 " + sha), std::string::npos)
        << row;
    ASSERT_NE(recstore_find(RECSTORE_REMAKE, sha.c_str()), nullptr);

    // Not the remake: refused with the reason; the loaded ROM stays, nothing is recorded.
    const std::string needed = "; the USA Velmora (or Velmora + Orvendel) is needed";
    struct refusal { const char* what; std::string path; std::string line; };
    const refusal refusals[] = {
        {"a planted jump", file("jump.sfc", jump),
         "jump.sfc: unknown version (SHA-1 " + jump_sha.substr(0, 12) + "...): no remake code at $03:BED1" + needed},
        {"a start-up that never reaches its wait", file("stuck.sfc", stuck),
         "stuck.sfc: the ROM's game did not start in the sandbox: its start-up did not reach its wait (still running "
         "at $03:8200 after 2,000,000 instructions); an unaltered dump is needed"},
        {"a zip of another image only", file("other.zip", make_zip({{"other.sfc", jump, 0}})),
         "other.zip: unknown version (SHA-1 " + jump_sha.substr(0, 12) + "...): no remake code at $03:BED1" + needed},
    };
    for (const refusal& r : refusals) {
        EXPECT_EQ(0, load_velmora_file(r.path.c_str())) << r.what;
        EXPECT_EQ(r.line, std::string(velmora_status)) << r.what;
        row = remake_row();
        EXPECT_NE(row.find("\nNot loaded: " + r.line + "\nSHA-1 " + sha), std::string::npos) << r.what << ": " << row;
        EXPECT_STREQ(velmora_sha1(), sha.c_str()) << r.what;
    }
    EXPECT_EQ(recstore_count(), 1);

    // A later run: the store read again, the digest decides. A zip with another image
    // before the remake yields the remake.
    velmora_unload();
    recstore_close();
    velmora_restore_editions();
    open_store();
    std::string zip = file("both.zip", make_zip({{"other.sfc", jump, 0}, {"remake.sfc", image, 0}}));
    ASSERT_EQ(1, load_velmora_file(zip.c_str())) << velmora_status;
    EXPECT_STREQ(velmora_status, "Velmora (USA): hash check passed");
    EXPECT_STREQ(velmora_sha1(), sha.c_str());
    EXPECT_NE(remake_row().find("\nVelmora (USA): hash check passed\nSHA-1 "), std::string::npos);
    EXPECT_EQ(recstore_count(), 1);
}

} // namespace
