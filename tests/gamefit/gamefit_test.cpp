// The game taken in: the routine map's exact fit to it, its record so that its digests know
// it from then on (the two known dumps and their titles, the MAME sets from the recorded
// chips), a MAME set met before any dump, the build's translation of a dump or a set, and
// files that are not the game.
#include <gtest/gtest.h>
#include "cart/cart_fixtures.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "dumps/gamefacts.h"
#include "dumps/gamefit.h"
#include "dumps/identity.h"
#include "core/recomp.h"
#include "dumps/recstore.h"
#include "dumps/romzip.h"
#include "cart/zip_bomb.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* const shape_path = QUILL_ROM_DIR "/game_shape.nes";

bytes shape() { return read_file(shape_path); }
// The game-shaped program laid out from a map with one statement changed.
bytes shape_off() { return read_file(QUILL_ROM_DIR "/game_shape_off.nes"); }

// The image whose first character bank is the second one with one byte of its best score
// changed: either bank then holds the lists and a best score, so the two cannot be told
// apart by their contents.
bytes chr_alike(bytes img) {
    std::copy(img.begin() + 16 + 0xA000, img.end(), img.begin() + 16 + 0x8000);
    img[16 + 0x8000 + GAME_BEST_SCORE_CHR] ^= 1;
    return img;
}

// The image with PRG byte at a CPU address changed.
bytes with_byte(bytes img, uint16_t addr, uint8_t v) {
    img[16 + (addr - 0x8000u)] = v;
    return img;
}

uint8_t byte_at(const bytes& img, uint16_t addr) { return img[16 + (addr - 0x8000u)]; }

std::string text_of(const std::string& path) {
    bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// A generated file of a unit without its first line (the file it came from), the lines
// holding the dump's digests and the unit's descriptor (which names them).
std::string unit_code(const std::string& path) {
    std::string t = text_of(path), out;
    t = t.substr(0, t.find("extern const recomp_unit unit_"));
    size_t at = t.find('\n');
    for (at = at == std::string::npos ? t.size() : at + 1; at < t.size();) {
        size_t end = t.find('\n', at);
        end = end == std::string::npos ? t.size() : end + 1;
        std::string line = t.substr(at, end - at);
        if (line.find("recomp_rom_sha1") == std::string::npos || line.find("[] = \"") == std::string::npos) out += line;
        at = end;
    }
    return out;
}

// The image with its two CHR chips the other way round.
bytes chr_swapped(const bytes& img) {
    bytes out(img.begin(), img.begin() + 16 + 4 * 8192);
    for (int j : {5, 4}) {
        bytes c = image_chip(img, j);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// SHA-1 of PRG+CHR with the two operand bytes zeroed, worked out here from the image.
std::string masked_sha1_of(bytes img) {
    img[16 + 0x3634] = 0;
    img[16 + 0x363B] = 0;
    return image_sha1(img);
}

class GameFit : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override {
        identity_set_builtin(nullptr, nullptr);
        char msg[200];
        ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    }
    void TearDown() override {
        recstore_close();
        identity_restore();
    }
    // Loads an image written to the folder; the fit test's answer and message.
    int fit(const bytes& img, std::string* why = nullptr, const char* name = "dump.nes") {
        write_file(dir / name, img);
        EXPECT_EQ(cart_load((dir / name).c_str()), 0);
        char msg[200] = "";
        int r = gamefit_check(msg, sizeof msg);
        if (why) *why = msg;
        return r;
    }
    // The build's translator on a file, with the game's map, into the folder out; its exit
    // and what it said.
    int translate(const std::string& in, const std::string& out, std::string* err) {
        std::string log = dir / "log.txt";
        std::string cmd = "rm -rf '" + out + "' && mkdir -p '" + out + "' && '" QUILL_RECOMP_TOOL "' --dump '" + in +
                          "' --map '" QUILL_SOURCE_DIR "/native/prg_8000.map' --out '" + out + "' --identity '" + out +
                          "/ids.inc' --list '" + out + "/routines.txt' >/dev/null 2>'" + log + "'";
        int rc = system(cmd.c_str());
        *err = text_of(log);
        return rc;
    }
    std::string accept(const bytes& img, const char* name = "dump.nes") {
        EXPECT_EQ(fit(img, nullptr, name), 1);
        char title[96] = "", msg[200] = "";
        EXPECT_EQ(gamefit_accept(title, sizeof title, msg, sizeof msg), 0) << msg;
        return title;
    }
};

TEST_F(GameFit, TheGameShapedProgramFitsAndOthersSayWhy) {
    bytes img = shape();
    ASSERT_FALSE(img.empty());
    std::string why;
    EXPECT_EQ(fit(img, &why), 1) << why;
    // Only the two tick-length operands may differ from what the map expects.
    EXPECT_EQ(fit(with_byte(with_byte(img, 0xB634, 0x07), 0xB63B, 0x05), &why), 1) << why;
    struct { const char* name; bytes image; const char* says; } cases[] = {
        {"a routine's entry made a JAM", with_byte(img, 0x8000, 0x02), ""},
        {"a jump table's entry moved", with_byte(img, 0x8267, (uint8_t)(byte_at(img, 0x8267) + 1)), ""},
        {"another program of 32 KiB", make_ines(2, 2, 0, 0, nullptr, 7), ""},
        {"a program of 16 KiB", make_ines(1, 1), "its program is not 32 KiB"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit(c.image, &why), 0);
        EXPECT_FALSE(why.empty());
        if (*c.says) {
            EXPECT_EQ(why, c.says);
        }
    }
}

TEST_F(GameFit, FirstAcceptanceRecordsTheDumpAndMakesItKnown) {
    bytes img = shape();
    EXPECT_EQ(identity_known_title(image_sha1(img).c_str()), nullptr);
    EXPECT_EQ(accept(img), "VS. Quillrun");
    ASSERT_EQ(recstore_count(), 1);
    const recstore_record* r = recstore_at(0);
    EXPECT_EQ(r->kind, RECSTORE_GAME);
    EXPECT_EQ(std::string(r->sha1_hex), image_sha1(img));
    bytes masked = with_byte(with_byte(img, 0xB634, 0), 0xB63B, 0);
    EXPECT_EQ(std::string(r->masked_hex), image_sha1(masked));
    for (int j = 0; j < 6; j++) EXPECT_EQ(r->chip_crc[j], rom_crc32(img.data() + 16 + j * 8192, 8192)) << j;
    EXPECT_EQ(r->operands[0], byte_at(img, 0xB634));
    EXPECT_EQ(r->operands[1], byte_at(img, 0xB63B));
    // known now, and loaded as the arcade board whatever its header says
    ASSERT_EQ(cart_load((dir / "dump.nes").c_str()), 0);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");
    EXPECT_EQ(cart.mapper, 99);
    EXPECT_EQ(cart.vs, 1);
    ASSERT_NE(identity_chip_crc(0), nullptr);
    EXPECT_EQ(identity_chip_crc(0)[1], r->chip_crc[1]);
    // a later run reads it back from the folder
    recstore_close();
    identity_restore();
    char msg[200];
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(identity_known_title(image_sha1(img).c_str()), nullptr);
    gamefit_load_records();
    EXPECT_STREQ(identity_known_title(image_sha1(img).c_str()), "VS. Quillrun");
}

// The other known dump differs only at the two operands: the one with the shorter ticks
// is the faster timer, whichever came first.
TEST_F(GameFit, TheOtherKnownDumpIsTheFasterTimer) {
    bytes img = shape();
    uint8_t a = byte_at(img, 0xB634), b = byte_at(img, 0xB63B);
    bytes faster = with_byte(with_byte(img, 0xB634, (uint8_t)(a - 1)), 0xB63B, (uint8_t)(b - 1));
    bytes slower = with_byte(with_byte(img, 0xB634, (uint8_t)(a + 1)), 0xB63B, (uint8_t)(b + 1));
    struct { const char* name; const bytes& first; const bytes& second; const char* t1; const char* t2; } cases[] = {
        {"shorter ticks second", img, faster, "VS. Quillrun", "VS. Quillrun (faster timer)"},
        {"shorter ticks first", img, slower, "VS. Quillrun (faster timer)", "VS. Quillrun"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        recstore_close();
        temp_dir d2;
        char msg[200];
        ASSERT_EQ(recstore_open(d2.path.c_str(), msg, sizeof msg), 0);
        identity_restore();
        EXPECT_EQ(accept(c.first, "one.nes"), "VS. Quillrun");
        accept(c.second, "two.nes");
        EXPECT_STREQ(identity_known_title(image_sha1(c.first).c_str()), c.t1);
        EXPECT_STREQ(identity_known_title(image_sha1(c.second).c_str()), c.t2);
        ASSERT_EQ(recstore_count(), 2);
        // the parent set's chips are those of "VS. Quillrun", the clone's of the other; the
        // two rows differ only in the second chip
        const bytes& plain = !strcmp(c.t1, "VS. Quillrun") ? c.first : c.second;
        const bytes& other = !strcmp(c.t1, "VS. Quillrun") ? c.second : c.first;
        ASSERT_NE(identity_chip_crc(0), nullptr);
        ASSERT_NE(identity_chip_crc(1), nullptr);
        for (int j = 0; j < 6; j++) {
            EXPECT_EQ(identity_chip_crc(0)[j], rom_crc32(plain.data() + 16 + j * 8192, 8192)) << j;
            EXPECT_EQ(identity_chip_crc(1)[j], rom_crc32(other.data() + 16 + j * 8192, 8192)) << j;
        }
    }
}

// After the dump is recorded, its MAME sets are assembled from the recorded chips, as a
// parent zip and as a clone zip holding only its own chip beside the parent.
TEST_F(GameFit, MameSetsFromTheRecordedChips) {
    REQUIRE_PYTHON();
    bytes img = shape();
    uint8_t a = byte_at(img, 0xB634), b = byte_at(img, 0xB63B);
    bytes faster = with_byte(with_byte(img, 0xB634, (uint8_t)(a - 1)), 0xB63B, (uint8_t)(b - 1));
    accept(img, "one.nes");
    accept(faster, "two.nes");
    std::vector<zip_member_desc> parent;
    for (int j = 0; j < 6; j++)
        parent.push_back({"chip" + std::to_string(j), bytes(img.begin() + 16 + j * 8192, img.begin() + 16 + (j + 1) * 8192)});
    make_zip(dir, dir / "quilrnar.zip", parent);
    make_zip(dir, dir / "quilrnara.zip", {{"chip1", bytes(faster.begin() + 16 + 8192, faster.begin() + 16 + 2 * 8192)}});
    ASSERT_EQ(cart_load((dir / "quilrnar.zip").c_str()), 0);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");
    EXPECT_EQ(cart.mapper, 99);
    ASSERT_EQ(cart_load((dir / "quilrnara.zip").c_str()), 0);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun (faster timer)");
}

// A MAME set met before any dump of the game: its program chips are found in any order by
// the facts of their slots and its character chips by the lists and the best score of the
// second bank, so the set is the game's image; when its character chips cannot be told
// apart the player is asked once for the dump; a set of other chips is not the game.
TEST_F(GameFit, AMameSetMetBeforeTheDumpIsPutTogether) {
    REQUIRE_PYTHON();
    bytes img = shape();
    bytes alike = chr_alike(img);
    bytes other = make_ines(2, 2, 0, 0, nullptr, 3);
    const int order[6] = {4, 2, 0, 5, 3, 1};  // the zip's members in a shuffled order
    std::vector<zip_member_desc> game, reversed, same_chr, foreign;
    for (int j : order) {
        game.push_back({"c" + std::to_string(j), image_chip(img, j)});
        same_chr.push_back({"c" + std::to_string(j), image_chip(alike, j)});
        // the other set borrows the game's last program chip, vectors and all
        foreign.push_back({"c" + std::to_string(j), image_chip(j == 3 ? img : other, j)});
    }
    for (int j : {5, 4, 3, 2, 1, 0}) reversed.push_back({"r" + std::to_string(j), image_chip(img, j)});
    make_zip(dir, dir / "set.zip", game);
    make_zip(dir, dir / "reversed.zip", reversed);
    make_zip(dir, dir / "same.zip", same_chr);
    make_zip(dir, dir / "other.zip", foreign);
    EXPECT_NE(cart_load((dir / "set.zip").c_str()), 0) << "no set row is known yet";
    bytes with_header(romzip_vs_set_header, romzip_vs_set_header + 16);
    with_header.insert(with_header.end(), img.begin() + 16, img.end());
    struct {
        const char* name;
        int result;
        const char* says;
    } cases[] = {
        {"set.zip", 2, ""},
        {"reversed.zip", 2, ""},
        {"same.zip", 1, "either of its character chips holds the game's area lists and best score"},
        {"other.zip", 0, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image;
        char msg[400] = "";
        EXPECT_EQ(gamefit_mame_set_file((dir / c.name).c_str(), image, msg, sizeof msg), c.result);
        if (c.result == 2) {
            EXPECT_TRUE(image == with_header) << "not the game's image";
        }
        if (c.result == 1) {
            EXPECT_NE(std::string(msg).find(c.says), std::string::npos) << msg;
            EXPECT_NE(std::string(msg).find("open your .nes dump (or a zip holding one) once"), std::string::npos) << msg;
        }
    }
    EXPECT_EQ(recstore_count(), 0);
}

// A zip of the game's chips bounds its work whatever its directory says: 65,535 records
// that all point at one member are looked at once each, and at most sixteen unpacks tried.
TEST_F(GameFit, TheSetCheckIsBoundedOverACopiedMember) {
    bytes img = shape();
    zipbomb::member chip = zipbomb::make_member(image_chip(img, 0), 0, 0);
    chip.crc ^= 1;  // each record's unpack fails its check
    bytes z, central;
    zipbomb::local_header(z, chip, "c0");
    for (uint32_t i = 0; i < 65535; i++) zipbomb::central_record(central, chip, zipbomb::entry_name(i), 0);
    zipbomb::end_record(z, central, 65535);
    std::vector<uint8_t> prg;
    std::vector<std::vector<uint8_t>> rest;
    char why[240] = "";
    EXPECT_EQ(gamefit_set_program(z.data(), z.size(), nullptr, 0, 0, prg, rest, why, sizeof why), 0);
    EXPECT_STREQ(why, "it holds 0 good chip files of 8 KiB, not six");
    EXPECT_LE(gamefit_set_unpacks(), 16);
    // A good member named by every record is unpacked once.
    chip.crc ^= 1;
    z.clear();
    central.clear();
    zipbomb::local_header(z, chip, "c0");
    for (uint32_t i = 0; i < 65535; i++) zipbomb::central_record(central, chip, zipbomb::entry_name(i), 0);
    zipbomb::end_record(z, central, 65535);
    EXPECT_EQ(gamefit_set_program(z.data(), z.size(), nullptr, 0, 0, prg, rest, why, sizeof why), 0);
    EXPECT_STREQ(why, "it holds 1 good chip file of 8 KiB, not six");
    EXPECT_EQ(gamefit_set_unpacks(), 1);
}

// A dump the build's own rows name is recorded on its first load as well, so a later build
// without it still knows it; once recorded it is not recorded again.
TEST_F(GameFit, ADumpKnownByTheBuildIsRecordedToo) {
    bytes img = shape();
    ASSERT_EQ(identity_add_known_rom(image_sha1(img).c_str(), "VS. Quillrun"), 0);
    write_file(dir / "dump.nes", img);
    ASSERT_EQ(cart_load((dir / "dump.nes").c_str()), 0);
    char msg[200] = "";
    EXPECT_EQ(gamefit_remember(msg, sizeof msg), 1) << msg;
    ASSERT_NE(recstore_find(RECSTORE_GAME, image_sha1(img).c_str()), nullptr);
    EXPECT_STREQ(recstore_find(RECSTORE_GAME, image_sha1(img).c_str())->title, "VS. Quillrun");
    EXPECT_EQ(gamefit_remember(msg, sizeof msg), 0);
    EXPECT_EQ(recstore_count(), 1);
}

// A file that fits nothing changes nothing: no record is written.
TEST_F(GameFit, AFileThatFitsNothingWritesNoRecord) {
    std::string why;
    EXPECT_EQ(fit(make_ines(2, 2, 0, 0, nullptr, 9), &why), 0);
    EXPECT_EQ(recstore_count(), 0);
    EXPECT_FALSE(file_exists(dir / recstore_file_name));
}

// The build's translator makes the game's unit and identity rows only from the game; any
// other file stops the build with the reason the program gives for it. The game that the
// map does not fit exactly builds too, without native code, and the build says which
// statement did not fit.
TEST_F(GameFit, TheBuildTranslatesOnlyTheGame) {
    struct { const char* name; bytes image; int ok; const char* says; } cases[] = {
        {"the game-shaped program", shape(), 1, ""},
        {"one statement off", shape_off(), 2, "r_prg_8000_C2AE: 5 instructions stated, 4 found"},
        {"another program", make_ines(2, 2, 0, 0, nullptr, 5), 0, "its program is not the game's"},
        {"8 KiB of character data", make_ines(2, 1, 0, 0, nullptr, 5), 0, "its character data is not 16 KiB"},
        {"16 KiB of program", make_ines(1, 2, 0, 0, nullptr, 5), 0, "its program is not 32 KiB"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.empty());
        write_file(dir / "in.nes", c.image);
        std::string out = dir / "unit", ids = dir / "ids.inc", log = dir / "log.txt";
        std::string cmd = std::string("rm -rf '") + out + "' && mkdir -p '" + out + "' && rm -f '" + ids + "' && '" QUILL_RECOMP_TOOL "' --dump '" +
                          (dir / "in.nes") + "' --map '" QUILL_SOURCE_DIR "/native/prg_8000.map' --out '" + out +
                          "' --identity '" + ids + "' >/dev/null 2>'" + log + "'";
        int rc = system(cmd.c_str());
        bytes err = read_file(log);
        std::string said(err.begin(), err.end());
        if (c.ok) {
            EXPECT_EQ(rc, 0) << said;
            bytes rows = read_file(ids);
            EXPECT_NE(std::string(rows.begin(), rows.end()).find("QUILL_KNOWN_ROM(\"" + image_sha1(c.image) + "\", \"VS. Quillrun\")"),
                      std::string::npos);
            std::string tables = text_of(out + "/prg_8000_tables.cpp");
            bool no_routines = tables.find(", funcs_prg_8000, 0,\n") != std::string::npos;
            EXPECT_EQ(no_routines, c.ok == 2) << "native code only from a dump the map fits";
            if (c.ok == 2) {
                EXPECT_NE(said.find("recomp: in.nes is VS. Quillrun, but 1 statement of the routine map does not fit it:\n"
                                    "recomp:   " + std::string(c.says) + "\n"
                                    "recomp: this build has no native code; the program plays the dump on the interpreter"),
                          std::string::npos)
                    << said;
                EXPECT_NE(tables.find("recomp_rom_sha1[] = \"\""), std::string::npos);
            }
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_FALSE(file_exists(ids)) << "no identity rows for a file that is not the game";
            EXPECT_NE(said.find("recomp: in.nes is not VS. Quillrun: " + std::string(c.says)), std::string::npos) << said;
            // the same reason as the program's own decision
            ASSERT_EQ(cart_load((dir / "in.nes").c_str()), 0);
            char why[200] = "";
            EXPECT_EQ(gamefacts_image(cart.prg, cart.prg_size, cart.chr, cart.chr_size, why, sizeof why), 0);
            EXPECT_EQ(said.find(std::string("recomp: in.nes is not VS. Quillrun: ") + why), said.find("recomp: in.nes is not"))
                << why;
        }
    }
}

// The game laid out from a map with one statement changed is the game; the map's exact
// fit finds that one statement, and so the report names it.
TEST_F(GameFit, AShapeOneStatementOffIsTheGameAndTheFitNamesTheStatement) {
    bytes off = shape_off();
    ASSERT_FALSE(off.empty());
    std::string why;
    EXPECT_EQ(fit(off, &why), 0);
    EXPECT_EQ(why, "it does not fit the routine map (r_prg_8000_C2AE: 5 instructions stated, 4 found)");
    char msg[200] = "";
    std::string report;
    int warnings = -1;
    EXPECT_EQ(gamefit_check(msg, sizeof msg, &report, &warnings), 0);
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(report.find("  warning: r_prg_8000_C2AE: 5 instructions stated, 4 found\n"), std::string::npos) << report;
    EXPECT_EQ(gamefacts_image(cart.prg, cart.prg_size, cart.chr, cart.chr_size, msg, sizeof msg), 1) << msg;
}

// A build given a MAME set translates its program, put together by the facts of its chips,
// and puts the character chips in the order their contents tell: its unit and identity rows
// are then those of the image. When the two cannot be told apart, the unit fits the dump
// with either order and no digest rows are made, since the set does not say which comes
// first. A set whose chips are not the game's stops it.
TEST_F(GameFit, TheBuildTranslatesAMameSetFromItsProgramChips) {
    REQUIRE_PYTHON();
    bytes img = shape();
    bytes alike = chr_alike(img);
    write_file(dir / "shape.nes", img);
    std::string err;
    ASSERT_EQ(translate(dir / "shape.nes", dir / "from_image", &err), 0) << err;
    std::string image_routines = text_of(dir / "from_image/routines.txt");
    ASSERT_FALSE(image_routines.empty());

    struct {
        const char* name;
        std::vector<int> order;  // the image's chips, in the zip's order; -1 a chip of no program
        const bytes* from;       // the image the chips come from
        const char* refused;     // what the refusal says, or null
    } cases[] = {
        {"in the board's order", {0, 1, 2, 3, 4, 5}, &img, nullptr},
        {"shuffled", {4, 2, 0, 5, 3, 1}, &img, nullptr},
        {"character chips first, reversed", {5, 4, 3, 2, 1, 0}, &img, nullptr},
        {"character chips alike, in the board's order", {0, 1, 2, 3, 4, 5}, &alike, nullptr},
        {"character chips alike, swapped", {3, 5, 1, 4, 2, 0}, &alike, nullptr},
        {"only the vector chip the game's", {-1, -1, -1, 3, -1, -1}, &img,
         "none of its chips holds the game's program at $8000-$9FFF"},
        {"a chip short", {0, 1, 2, 3, 4}, &img, "it holds 5 good chip files of 8 KiB, not six"},
        {"no chip with the vectors", {0, 1, 2, -1, 4, 5}, &img,
         "none of its chips holds the game's program at $E000-$FFFF"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zip_member_desc> members;
        for (size_t k = 0; k < c.order.size(); k++) {
            int j = c.order[k];
            members.push_back({"qr" + std::to_string(k), j < 0 ? pattern_bytes(8192, 100 + 37 * (unsigned)k) : image_chip(*c.from, j)});
        }
        std::string zip = dir / "quilrnar.zip", out = dir / "from_set";
        make_zip(dir, zip, members);
        int rc = translate(zip, out, &err);
        if (c.refused) {
            EXPECT_NE(rc, 0);
            EXPECT_NE(err.find("recomp: quilrnar.zip is not a MAME set of VS. Quillrun: " + std::string(c.refused)),
                      std::string::npos)
                << err;
            EXPECT_FALSE(file_exists(out + "/ids.inc"));
            EXPECT_FALSE(file_exists(out + "/prg_8000_tables.cpp"));
            continue;
        }
        ASSERT_EQ(rc, 0) << err;
        // the same routines as from the image, written as the same code: the unit's files
        // differ only in the name of the file they came from and in the dump's digests
        EXPECT_EQ(text_of(out + "/routines.txt"), image_routines);
        int compared = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir / "from_image")) {
            std::string name = e.path().filename().string();
            if (name.rfind("prg_8000_", 0) != 0) continue;
            SCOPED_TRACE(name);
            std::string from_set = unit_code(out + "/" + name), from_image = unit_code(e.path().string());
            EXPECT_GT(from_image.size(), 100u);
            EXPECT_TRUE(from_set == from_image) << "the unit's code differs from the image's";
            compared++;
        }
        EXPECT_GE(compared, 3);
        std::string tables = text_of(out + "/prg_8000_tables.cpp"), ids = text_of(out + "/ids.inc");
        std::string in_order = masked_sha1_of(*c.from), swapped = masked_sha1_of(chr_swapped(*c.from));
        ASSERT_NE(in_order, swapped);
        if (c.from == &img) {
            // told: the image's own digests and rows, whatever the zip's order
            EXPECT_NE(tables.find("recomp_rom_sha1_masked[] = \"" + in_order + "\""), std::string::npos);
            EXPECT_NE(tables.find("recomp_rom_operands,\n    nullptr,"), std::string::npos);
            EXPECT_NE(ids.find("QUILL_KNOWN_ROM(\"" + image_sha1(img) + "\", \"VS. Quillrun\")"), std::string::npos) << ids;
            continue;
        }
        // both masked digests: the zip's order of the character chips first, then the other
        bool board_order = std::find(c.order.begin(), c.order.end(), 4) < std::find(c.order.begin(), c.order.end(), 5);
        EXPECT_NE(tables.find("recomp_rom_sha1_masked[] = \"" + (board_order ? in_order : swapped) + "\""),
                  std::string::npos);
        EXPECT_NE(tables.find("recomp_rom_sha1_masked_swapped[] = \"" + (board_order ? swapped : in_order) + "\""),
                  std::string::npos);
        EXPECT_NE(tables.find("recomp_rom_operands,\n    recomp_rom_sha1_masked_swapped,"), std::string::npos);
        // no digest rows, and the build says why
        EXPECT_EQ(ids.find("QUILL_KNOWN_ROM"), std::string::npos) << ids;
        EXPECT_EQ(ids.find("QUILL_CHIP_CRC"), std::string::npos) << ids;
        EXPECT_NE(err.find("recomp: quilrnar.zip is a MAME set of VS. Quillrun: native code built from its program "
                           "chips; open your .nes dump once"),
                  std::string::npos)
            << err;
    }
}

// A unit made from a set fits the dump with its character chips either way round, and
// nothing else; one made from an image fits only that order.
TEST_F(GameFit, AUnitFromASetFitsEitherCharacterOrder) {
    bytes img = shape();
    bytes swapped = chr_swapped(img);
    std::string a = masked_sha1_of(img), b = masked_sha1_of(swapped);
    static const uint16_t operands[] = {0xB634, 0xB63B, 0};
    static const uint16_t no_entries[32768] = {};
    const char* not_this = "0000000000000000000000000000000000000000";
    recomp_unit from_set = {no_entries, nullptr, 0, not_this, b.c_str(), operands, a.c_str()};
    recomp_unit from_image = {no_entries, nullptr, 0, not_this, a.c_str(), operands};
    bytes faster = with_byte(with_byte(img, 0xB634, 0x03), 0xB63B, 0x02);
    struct { const char* name; const recomp_unit* unit; bytes image; int fits; } cases[] = {
        {"set unit, image order", &from_set, img, 1},
        {"set unit, chips swapped", &from_set, swapped, 1},
        {"set unit, other operands", &from_set, faster, 1},
        {"set unit, a program byte changed", &from_set, with_byte(img, 0x8001, (uint8_t)(byte_at(img, 0x8001) ^ 1)), 0},
        {"image unit, image order", &from_image, img, 1},
        {"image unit, chips swapped", &from_image, swapped, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "dump.nes", c.image);
        ASSERT_EQ(cart_load((dir / "dump.nes").c_str()), 0);
        recomp_install_unit(c.unit);
        EXPECT_EQ(recomp_fits_cart(), c.fits);
    }
    recomp_install_unit(nullptr);
}

// A clone set's zip commonly holds only its own chip, the parent set's zip beside it: the
// build takes the clone's chip for the parent's and translates the clone's program; the
// program puts the clone's dump together as it does a whole set. A zip beside the parent
// that adds nothing of the game is not a set.
TEST_F(GameFit, ACloneSetBesideItsParentIsTranslatedAsTheClone) {
    REQUIRE_PYTHON();
    bytes img = shape();
    uint8_t a = byte_at(img, 0xB634), b = byte_at(img, 0xB63B);
    bytes faster = with_byte(with_byte(img, 0xB634, (uint8_t)(a - 1)), 0xB63B, (uint8_t)(b - 1));
    write_file(dir / "faster.nes", faster);
    write_file(dir / "plain.nes", img);
    std::string err;
    ASSERT_EQ(translate(dir / "faster.nes", dir / "unit_faster", &err), 0) << err;
    ASSERT_EQ(translate(dir / "plain.nes", dir / "unit_plain", &err), 0) << err;
    auto same_code = [&](const std::string& x, const std::string& y) {
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(x)) {
            std::string name = e.path().filename().string();
            if (name.rfind("prg_8000_", 0) != 0) continue;
            if (unit_code(e.path().string()) != unit_code(y + "/" + name)) return false;
            files++;
        }
        return files >= 3;
    };
    ASSERT_FALSE(same_code(dir / "unit_faster", dir / "unit_plain")) << "the two dumps must give different code";

    std::vector<zip_member_desc> parent;
    for (int j : {2, 0, 5, 3, 1, 4}) parent.push_back({"qr" + std::to_string(j), image_chip(img, j)});
    bytes other = make_ines(2, 2, 0, 0, nullptr, 3);
    struct {
        const char* name;
        bool with_parent;
        bytes member;             // the zip's one chip
        const char* refused;      // what the refusal says, or null
    } cases[] = {
        {"the clone's chip beside the parent", true, image_chip(faster, 1), nullptr},
        {"the clone's chip alone", false, image_chip(faster, 1), "it holds 1 good chip file of 8 KiB, not six"},
        {"a foreign chip beside the parent", true, image_chip(other, 1), "none of its own chips is in the program"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir folder;
        if (c.with_parent) make_zip(folder, folder / "quilrnar.zip", parent);
        make_zip(folder, folder / "quilrnara.zip", {{"qr1b", c.member}});
        std::string out = dir / "unit_clone";
        int rc = translate(folder / "quilrnara.zip", out, &err);
        char msg[400] = "";
        std::vector<uint8_t> image;
        int set = gamefit_mame_set_file((folder / "quilrnara.zip").c_str(), image, msg, sizeof msg);
        if (c.refused) {
            EXPECT_NE(rc, 0);
            EXPECT_NE(err.find("recomp: quilrnara.zip is not a MAME set of VS. Quillrun: " + std::string(c.refused)),
                      std::string::npos)
                << err;
            EXPECT_EQ(set, 0) << msg;
            continue;
        }
        ASSERT_EQ(rc, 0) << err;
        EXPECT_TRUE(same_code(out, dir / "unit_faster")) << "not the clone's program";
        // the character chips are the parent's two, in the order their contents tell
        std::string tables = text_of(out + "/prg_8000_tables.cpp");
        EXPECT_NE(tables.find("recomp_rom_sha1_masked[] = \"" + masked_sha1_of(faster) + "\""), std::string::npos);
        EXPECT_NE(tables.find("recomp_rom_operands,\n    nullptr,"), std::string::npos);
        // and the program puts together the faster dump itself
        EXPECT_EQ(set, 2) << msg;
        EXPECT_TRUE(bytes(image.begin() + 16, image.end()) == bytes(faster.begin() + 16, faster.end()));
    }
    // the parent under its own name is a whole set, and is not looked for beside itself
    temp_dir folder;
    make_zip(folder, folder / "quilrnar.zip", parent);
    ASSERT_EQ(translate(folder / "quilrnar.zip", dir / "unit_parent", &err), 0) << err;
    EXPECT_TRUE(same_code(dir / "unit_parent", dir / "unit_plain"));
}

// Where their contents cannot tell a set's two character chips apart, a recorded dump with
// the same two chips tells their order: a clone set whose own dump is not recorded yet then
// loads as the other dump and is recorded as it. Before any record, or with other
// character chips, the player is asked for the dump.
TEST_F(GameFit, ARecordedDumpTellsTheCharacterChipsOfASetApart) {
    REQUIRE_PYTHON();
    bytes img = chr_alike(shape());
    uint8_t a = byte_at(img, 0xB634), b = byte_at(img, 0xB63B);
    bytes faster = with_byte(with_byte(img, 0xB634, (uint8_t)(a - 1)), 0xB63B, (uint8_t)(b - 1));
    bytes other_chr = img;
    other_chr[16 + 0x8000 + 5] ^= 0x40;  // a pattern byte of the first character chip
    std::vector<zip_member_desc> parent, foreign;
    for (int j : {5, 0, 2, 4, 3, 1}) {
        parent.push_back({"qr" + std::to_string(j), image_chip(img, j)});
        foreign.push_back({"qr" + std::to_string(j), image_chip(other_chr, j)});
    }
    struct {
        const char* name;
        bool recorded;                         // the plain dump recorded first
        const std::vector<zip_member_desc>* beside;
        int result;                            // of gamefit_mame_set_file
    } cases[] = {
        {"nothing recorded", false, &parent, 1},
        {"the plain dump recorded", true, &parent, 2},
        {"recorded, other character chips", true, &foreign, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        recstore_close();
        identity_restore();
        temp_dir store, folder;
        char msg[400] = "";
        ASSERT_EQ(recstore_open(store.path.c_str(), msg, sizeof msg), 0) << msg;
        if (c.recorded) accept(img, "plain.nes");
        make_zip(folder, folder / "quilrnar.zip", *c.beside);
        make_zip(folder, folder / "quilrnara.zip", {{"qr1b", image_chip(faster, 1)}});
        std::string clone = folder / "quilrnara.zip";
        EXPECT_NE(cart_load(clone.c_str()), 0) << "the clone's chips are no row yet";
        msg[0] = 0;
        std::vector<uint8_t> image;
        EXPECT_EQ(gamefit_mame_set_file(clone.c_str(), image, msg, sizeof msg), c.result);
        if (c.result == 1) {
            EXPECT_NE(std::string(msg).find("open your .nes dump"), std::string::npos) << msg;
            EXPECT_EQ(identity_chip_crc(1), nullptr);
            continue;
        }
        // it loads as the faster dump, the parent's character chips in the recorded order
        ASSERT_EQ(cart_load_image(clone.c_str(), image.data(), image.size()), 0);
        EXPECT_EQ(std::string(cart.sha1_hex), image_sha1(faster));
        char title[96] = "";
        ASSERT_EQ(gamefit_accept(title, sizeof title, msg, sizeof msg), 0) << msg;
        EXPECT_STREQ(title, "VS. Quillrun (faster timer)");
        ASSERT_EQ(cart_load(clone.c_str()), 0);
        EXPECT_STREQ(cart_known_name(), "VS. Quillrun (faster timer)");
        EXPECT_EQ(cart.mapper, 99);
        // the parent set still loads as the plain dump
        ASSERT_EQ(cart_load((folder / "quilrnar.zip").c_str()), 0);
        EXPECT_STREQ(cart_known_name(), "VS. Quillrun");
    }
}

}  // namespace
