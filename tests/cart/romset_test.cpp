// The arcade set assembly with an injected chip table.
#include "cart_fixtures.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include "zip_bomb.h"
#include <cstring>

namespace {

// Six parent chips and the clone's second chip, with their CRC rows installed.
struct set_fixture : ::testing::Test {
    bytes chip[6], clone_chip;
    uint32_t parent_crc[6], clone_crc[6];
    temp_dir dir;
    void SetUp() override {
        identity_clear();
        for (int j = 0; j < 6; j++) {
            chip[j] = pattern_bytes(8192, 1000 + 77 * j);
            parent_crc[j] = clone_crc[j] = rom_crc32(chip[j].data(), 8192);
        }
        clone_chip = pattern_bytes(8192, 5555);
        clone_crc[1] = rom_crc32(clone_chip.data(), 8192);
        identity_set_chip_crc(0, parent_crc);
        identity_set_chip_crc(1, clone_crc);
    }
    void TearDown() override { identity_restore(); }
    std::vector<zip_member_desc> parent_members() {
        // Names do not matter and the order is not the image order.
        std::vector<zip_member_desc> m;
        for (int j : {5, 0, 3, 1, 4, 2}) m.push_back({"chip" + std::to_string(j) + ".bin", chip[j], j & 1 ? 8 : 0});
        return m;
    }
    bytes expected(bool clone) {
        bytes img = {'N', 'E', 'S', 0x1A, 2, 2, 0x31, 0x69, 0, 0, 0, 0, 0, 0x05, 0, 0};
        for (int j = 0; j < 6; j++) {
            const bytes& c = (clone && j == 1) ? clone_chip : chip[j];
            img.insert(img.end(), c.begin(), c.end());
        }
        return img;
    }
    int assemble(std::vector<bytes> zips, int variant, bytes* out = nullptr, int* out_variant = nullptr) {
        const uint8_t* a[2] = {};
        size_t s[2] = {};
        for (size_t i = 0; i < zips.size(); i++) {
            a[i] = zips[i].data();
            s[i] = zips[i].size();
        }
        uint8_t* img = nullptr;
        size_t size = 0;
        int r = romzip_vs_set(a, s, (int)zips.size(), variant, &img, &size, out_variant);
        if (r == 0) {
            EXPECT_EQ(size, 49168u);
            if (out) *out = bytes(img, img + size);
            free(img);
        }
        return r;
    }
};

} // namespace

TEST_F(set_fixture, ParentAloneUnderEitherVariant) {
    REQUIRE_PYTHON();
    make_zip(dir, dir / "parent.zip", parent_members());
    bytes zip = read_file(dir / "parent.zip"), img;
    int v = -1;
    EXPECT_EQ(assemble({zip}, 0, &img, &v), 0);
    EXPECT_EQ(img, expected(false));
    EXPECT_EQ(v, 0);
    // Asked for the clone first: that row fails, the parent row follows.
    EXPECT_EQ(assemble({zip}, 1, &img, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(img, expected(false));
}

TEST_F(set_fixture, CloneBesideParent) {
    REQUIRE_PYTHON();
    make_zip(dir, dir / "parent.zip", parent_members());
    make_zip(dir, dir / "clone.zip", {{"differs.bin", clone_chip}});
    bytes parent = read_file(dir / "parent.zip"), clone = read_file(dir / "clone.zip"), img;
    int v = -1;
    EXPECT_EQ(assemble({clone}, 1), -2);  // the clone's own chip alone is not a set
    EXPECT_EQ(assemble({clone, parent}, 1, &img, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(img, expected(true));
    EXPECT_EQ(assemble({clone, parent}, 0, &img, &v), 0);
    EXPECT_EQ(v, 1);
}

TEST_F(set_fixture, UnrelatedZipBesideParentIsNotASet) {
    REQUIRE_PYTHON();
    make_zip(dir, dir / "parent.zip", parent_members());
    make_zip(dir, dir / "other.zip", {{"readme.txt", pattern_bytes(8192, 9)}});
    EXPECT_EQ(assemble({read_file(dir / "other.zip"), read_file(dir / "parent.zip")}, 0), -2);
}

TEST_F(set_fixture, WrongSizesMissingChipsAndBadData) {
    REQUIRE_PYTHON();
    {
        // Chip 2 as 4 KiB with the CRC row set to that file's CRC: ignored by size.
        bytes half(chip[2].begin(), chip[2].begin() + 4096);
        uint32_t crc[6];
        memcpy(crc, parent_crc, sizeof crc);
        crc[2] = rom_crc32(half.data(), half.size());
        identity_set_chip_crc(0, crc);
        auto m = parent_members();
        m[5] = {"chip2.bin", half};
        make_zip(dir, dir / "half.zip", m);
        EXPECT_EQ(assemble({read_file(dir / "half.zip")}, 0), -2);
        identity_set_chip_crc(0, parent_crc);
    }
    {
        auto m = parent_members();
        m.pop_back();
        make_zip(dir, dir / "five.zip", m);
        EXPECT_EQ(assemble({read_file(dir / "five.zip")}, 0), -2);
    }
    {
        // A member that claims chip 3's CRC but fails the check, then the real chip 3.
        auto m = parent_members();
        bytes broken = chip[3];
        broken[100] ^= 0xFF;
        zip_member_desc bad{"bad3.bin", broken};
        bad.crc = parent_crc[3];
        m.insert(m.begin(), bad);
        make_zip(dir, dir / "bad.zip", m);
        bytes img;
        EXPECT_EQ(assemble({read_file(dir / "bad.zip")}, 0, &img), 0);
        EXPECT_EQ(img, expected(false));
        m.erase(m.begin() + 3);  // without the real chip 3
        make_zip(dir, dir / "bad-only.zip", m);
        EXPECT_EQ(assemble({read_file(dir / "bad-only.zip")}, 0), -2);
    }
}

TEST_F(set_fixture, ArgumentChecks) {
    REQUIRE_PYTHON();
    make_zip(dir, dir / "parent.zip", parent_members());
    bytes zip = read_file(dir / "parent.zip");
    EXPECT_EQ(assemble({}, 0), -1);
    bytes not_zip(100, 0);
    EXPECT_EQ(assemble({not_zip, zip}, 0), -1);
    EXPECT_EQ(assemble({zip}, 2), -2);
    EXPECT_EQ(assemble({zip}, -1), -2);
    // Without chip rows nothing is ever a set, even members whose CRC is 0.
    identity_clear();
    EXPECT_EQ(assemble({zip}, 0), -2);
}

// The loader reaches the set: any name for the parent, the clone with the parent beside it.
TEST_F(set_fixture, LoaderAssemblesSetsAndFindsTheParentBeside) {
    REQUIRE_PYTHON();
    make_zip(dir, dir / "quilrnar.zip", parent_members());
    make_zip(dir, dir / "quilrnara.zip", {{"differs.bin", clone_chip}});
    bytes parent_image = expected(false), clone_image = expected(true);
    uint8_t sha[20];
    rom_sha1(clone_image.data() + 16, 49152, sha);
    identity_add_known_rom(hex_of(sha, 20).c_str(), "VS. Quillrun (faster timer)");

    ASSERT_EQ(cart_load((dir / "quilrnar.zip").c_str()), 0);
    rom_sha1(parent_image.data() + 16, 49152, sha);
    EXPECT_EQ(cart.sha1_hex, hex_of(sha, 20));
    EXPECT_EQ(cart.mapper, 99);
    EXPECT_EQ(cart.vs, 1);
    EXPECT_EQ(cart.vs_ppu, 5);
    EXPECT_EQ(cart.vertical, 1);
    EXPECT_EQ(cart.nes2, 1);
    EXPECT_EQ(cart.prg_size, 32768u);
    EXPECT_EQ(cart.chr_size, 16384u);
    EXPECT_EQ(cart_known_name(), nullptr);

    ASSERT_EQ(cart_load((dir / "quilrnara.zip").c_str()), 0);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun (faster timer)");
    EXPECT_EQ(0, memcmp(cart.prg + 8192, clone_chip.data(), 8192));
    // The same digests as the single-file dump of the same chips.
    write_file(dir / "clone.nes", clone_image);
    uint8_t sha_zip[20];
    memcpy(sha_zip, cart.sha1, 20);
    uint32_t crc_zip = cart.crc32;
    ASSERT_EQ(cart_load((dir / "clone.nes").c_str()), 0);
    EXPECT_EQ(0, memcmp(sha_zip, cart.sha1, 20));
    EXPECT_EQ(crc_zip, cart.crc32);

    // A clone set zip under another name, with the parent beside it, loads too; without
    // the parent it is refused.
    make_zip(dir, dir / "renamed.zip", {{"differs.bin", clone_chip}});
    ASSERT_EQ(cart_load((dir / "renamed.zip").c_str()), 0);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun (faster timer)");
    temp_dir other;
    make_zip(other, other / "quilrnara.zip", {{"differs.bin", clone_chip}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(cart_load((other / "quilrnara.zip").c_str()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "cart: " + (other / "quilrnara.zip") +
                       " holds no .nes dump and no MAME VS. Quillrun set (quilrnar, quilrnara)\n");
}

// A thousand records that copy chip 0's CRC-32 over one member that fails the check, then
// the six chips: the assembly stops unpacking at its budget instead of trying each record.
TEST_F(set_fixture, CopiedChecksumsStopAtTheBudget) {
    zipbomb::member chips[6];
    uint32_t crc[6];
    for (int j = 0; j < 6; j++) {
        chips[j] = zipbomb::make_member({}, (uint8_t)(j + 1), 8192);
        crc[j] = chips[j].crc;
    }
    identity_set_chip_crc(0, crc);
    auto build = [&](uint32_t copies) {
        zipbomb::member fake = zipbomb::make_member({}, 0xEE, 8192);
        fake.crc = crc[0];
        bytes z, central;
        zipbomb::local_header(z, fake, "fake");
        for (uint32_t i = 0; i < copies; i++) zipbomb::central_record(central, fake, zipbomb::entry_name(i), 0);
        for (int j = 0; j < 6; j++) {
            uint32_t off = (uint32_t)z.size();
            zipbomb::local_header(z, chips[j], "chip");
            zipbomb::central_record(central, chips[j], "chip", off);
        }
        zipbomb::end_record(z, central, copies + 6);
        return z;
    };
    const uint32_t room = (uint32_t)(ZIP_SET_BUDGET / 8192);
    EXPECT_EQ(assemble({build(room - 6)}, 0), 0);  // with the six chips, exactly the budget
    EXPECT_EQ(assemble({build(room - 5)}, 0), -2);
    EXPECT_EQ(assemble({build(1000)}, 0), -2);
}
