// Loading and identifying the remake ROM: sizes, copier header, zips, unknown editions,
// a start-up that fails, and what stays loaded after each failure.
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include "remake_fixture.h"
#include "core/apu.h"
#include "core/recstore.h"
#include "cart/zip_bomb.h"

namespace {

std::string try_load(const std::vector<uint8_t>& data) {
    char msg[200] = "";
    std::string p = write_temp("try.bin", data);
    int r = velmora_load(p.c_str(), msg, sizeof msg);
    unlink(p.c_str());
    return r == 0 ? std::string("ok") : std::string(msg);
}

// The image with its start-up looping before its wait: no digest or start-up makes it known.
std::vector<uint8_t> never_starts(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> v = image;
    v[3 * 0x8000 + 0x200] = 0x80;  // bra *
    v[3 * 0x8000 + 0x201] = 0xFE;
    return v;
}

class RemakeLoad : public ::testing::Test {
protected:
    void SetUp() override {
        velmora_unload();
        velmora_restore_editions();
        recstore_open(nullptr, nullptr, 0);
        image = remake_image();
        ASSERT_EQ(image.size(), 0x100000u);
    }
    void TearDown() override {
        velmora_unload();
        velmora_restore_editions();
        recstore_close();
    }
    std::vector<uint8_t> image;
};

TEST_F(RemakeLoad, SizesHeadersAndMessages) {
    know(image);
    std::vector<uint8_t> with_header(512, 0xEE);
    with_header.insert(with_header.end(), image.begin(), image.end());
    std::vector<uint8_t> odd_tail = image;
    odd_tail.insert(odd_tail.end(), 256, 0xEE);
    const std::string unknown = "unknown version (SHA-1 ";
    // The image a load takes: the whole file, or all but a 512-byte copier header. One not
    // known by its digest is recognised by its start-up (the taken-whole one).
    struct row { const char* what; std::vector<uint8_t> data; std::string want; const std::vector<uint8_t>* taken; const char* name; };
    const std::vector<row> rows = {
        {"21 bytes", std::vector<uint8_t>(21, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"one byte past 4 MiB + 512", std::vector<uint8_t>(0x400201, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"image below 1 MiB", std::vector<uint8_t>(0x80000, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"exactly 4 MiB + 512", std::vector<uint8_t>(0x400200, 1), unknown, nullptr, ""},
        {"1 MiB + 256 taken whole", odd_tail, "ok", &odd_tail, "Velmora (USA)"},
        {"1 MiB + 512 copier header", with_header, "ok", &image, "Velmora (test)"},
        {"plain image", image, "ok", &image, "Velmora (test)"},
    };
    for (const row& r : rows) {
        std::string got = try_load(r.data);
        EXPECT_EQ(got.substr(0, r.want.size()), r.want) << r.what << ": " << got;
        if (r.want == "ok") {
            EXPECT_EQ(velmora_loaded(), 1) << r.what;
            EXPECT_STREQ(velmora_sha1(), sha1_text(r.taken->data(), r.taken->size()).c_str()) << r.what;
            EXPECT_EQ(velmora_crc32(), rom_crc32(r.taken->data(), r.taken->size())) << r.what;
            EXPECT_STREQ(velmora_name(), r.name) << r.what;
            EXPECT_EQ(strlen(velmora_md5()), 32u);
        }
        velmora_unload();
    }
    char msg[200] = "";
    EXPECT_EQ(velmora_load("/nonexistent/velmora.sfc", msg, sizeof msg), -1);
    EXPECT_STREQ(msg, "cannot open the file");
    // A FIFO (held open here, so that even an open that waits for a writer returns).
    std::string fifo = temp_path("fifo.sfc");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int writer = open(fifo.c_str(), O_RDWR);
    EXPECT_EQ(velmora_load(fifo.c_str(), msg, sizeof msg), -1);
    EXPECT_STREQ(msg, "cannot open the file");
    close(writer);
    unlink(fifo.c_str());
    std::vector<uint8_t> other = never_starts(image);
    std::string sha = sha1_text(other.data(), other.size());
    EXPECT_EQ(try_load(other), "unknown version (SHA-1 " + sha.substr(0, 12) +
                                   "...): the USA Velmora (or Velmora + Orvendel) is needed");
    char tiny[8];
    memset(tiny, 'x', sizeof tiny);
    EXPECT_EQ(velmora_load("/nonexistent", tiny, 5), -1);   // cut to fit, never overrun
    EXPECT_STREQ(tiny, "cann");
    EXPECT_EQ(tiny[5], 'x');
}

TEST_F(RemakeLoad, Zips) {
    know(image);
    std::vector<uint8_t> other = never_starts(image);
    EXPECT_EQ(try_load(make_zip({{"a.sfc", other, 0}})).substr(0, 16), "unknown version ");
    EXPECT_EQ(try_load(make_zip({{"a.sfc", other, 0}, {"b.sfc", image, 0}})), "ok");
    velmora_unload();
    EXPECT_EQ(try_load(make_zip({{"small.sfc", std::vector<uint8_t>(4096, 0), 0}})), "no Velmora ROM in the zip");
    EXPECT_EQ(try_load(make_zip({{"packed.sfc", std::vector<uint8_t>(0x100000, 0), 12}})),
              "the zip's ROM is packed in a way this program cannot unpack (only stored or deflated files)");
    // Twelve 4 MiB members in 330 KB: the picker's unpacking budget ends the search.
    std::vector<uint8_t> bomb = zipbomb::many_members(12, [](uint32_t i) {
        return zipbomb::make_member({(uint8_t)i}, 0, 0x400000 - 1);
    });
    ASSERT_LT(bomb.size(), 0x400200u);
    EXPECT_EQ(try_load(bomb), "the zip asks for more unpacking than one ROM needs");
}

TEST_F(RemakeLoad, StartUpState) {
    ASSERT_EQ(load_synthetic(image), 0);
    ASSERT_TRUE(sb_base);
    const snes_sandbox& s = *sb_base;
    EXPECT_EQ(s.cpu816.PBR, 0x03);
    EXPECT_EQ(s.cpu816.PC, 0x81A9);               // stopped at its wait for the vertical blank
    EXPECT_EQ(s.wram[0x0100], 0x42);
    EXPECT_EQ(s.wram[0x0154], 0);                  // set by the start-up, cleared after it
    EXPECT_EQ(s.snesppu.vram[2 * 0x1000], 0x34);   // port writes, high-byte increment
    EXPECT_EQ(s.snesppu.vram[2 * 0x1000 + 1], 0x12);
    EXPECT_EQ(s.snesppu.cgram[1], 0x7FFF);
    EXPECT_EQ(s.snesppu.bgmode, 1);
    EXPECT_EQ(memcmp(s.snesppu.vram + 2 * 0x2000, image.data() + 3 * 0x8000 + 0x4000, 16), 0);  // DMA
    EXPECT_EQ(s.dma[0][5], 0);
    EXPECT_EQ(s.dma[0][2], 0x10);
    EXPECT_EQ(velmora_music_available(), 1);
    EXPECT_EQ(apu_mask_hook, music_mask);
}

// A start-up that keeps every DMA channel moving 65,536 bytes, a little waiting between:
// its DMA work counts against the start-up's budget by the bytes moved, so the loader
// gives up after as much work as the step limit allows, not after two million DMAs.
TEST_F(RemakeLoad, StartUpDmaCountsAgainstItsBudget) {
    std::vector<uint8_t> hostile = image;
    const uint8_t code[] = {
        0xE2, 0x30,              // sep #$30
        0xA2, 0x70,              // ldx #$70
        0xA9, 0x01,              // @ch: lda #$01 (two registers a unit)
        0x9D, 0x00, 0x43,        // sta $4300,x
        0xA9, 0x18,              // lda #$18 (VRAM)
        0x9D, 0x01, 0x43,        // sta $4301,x
        0x9E, 0x05, 0x43,        // stz $4305,x (count 0: 65,536 bytes)
        0x9E, 0x06, 0x43,        // stz $4306,x
        0x8A, 0x38, 0xE9, 0x10,  // txa / sec / sbc #$10
        0xAA, 0x10, 0xE9,        // tax / bpl @ch
        0xC2, 0x10,              // @loop: rep #$10
        0xA0, 0x00, 0x10,        // ldy #$1000
        0x88, 0xD0, 0xFD,        // @d: dey / bne @d
        0xE2, 0x10,              // sep #$10
        0xA9, 0xFF,              // lda #$FF
        0x8D, 0x0B, 0x42,        // sta $420B: all eight channels
        0x80, 0xEF,              // bra @loop
    };
    memcpy(hostile.data() + 3 * 0x8000 + 0x200, code, sizeof code);
    know(hostile);
    int64_t moved = snes_dma_bytes;
    EXPECT_EQ(try_load(hostile), "the ROM's game did not start in the sandbox");
    moved = snes_dma_bytes - moved;
    EXPECT_GT(moved, 8 * 65536);
    EXPECT_LE(moved, 8 * 2000000 + 8 * 65536);
    EXPECT_EQ(velmora_loaded(), 0);
}

// A ROM no digest names is the remake when its start-up reaches its wait at $03:81A9; the
// three code sites of the metatile fix-ups tell the combined cartridge's layout (8 bytes
// later) from the first edition's. It is recorded with its row, and from then on its
// digest alone decides.
TEST_F(RemakeLoad, RecognisedByItsStartUp) {
    std::string dir = temp_path("store");
    mkdir(dir.c_str(), 0755);
    char why[200] = "";
    ASSERT_EQ(recstore_open(dir.c_str(), why, sizeof why), 0) << why;

    std::vector<uint8_t> moved = image;            // the fix-up instructions 8 bytes later
    for (uint32_t site : {0x03BED1u, 0x03BEC6u, 0x03BA99u}) {
        uint32_t o = vm_offset(site);
        moved[o + 8] = moved[o];
        moved[o + 9] = moved[o + 1];
        moved[o] = moved[o + 1] = 0xEA;
    }
    struct row { const char* what; const std::vector<uint8_t>* data; const char* name; int edition; const reloc_row* table; uint8_t mt23; };
    const row rows[] = {
        {"first edition's layout", &image, "Velmora (USA)", 1, nullptr, 0x99},
        {"combined cartridge's layout", &moved, "Velmora + Orvendel (USA)", 4, orvendel_moved, 0x99},
    };
    for (const row& r : rows) {
        std::string sha = sha1_text(r.data->data(), r.data->size());
        ASSERT_EQ(recstore_find(RECSTORE_REMAKE, sha.c_str()), nullptr) << r.what;
        EXPECT_EQ(try_load(*r.data), "ok") << r.what;
        EXPECT_STREQ(velmora_name(), r.name) << r.what;
        EXPECT_EQ(vm.moved, r.table) << r.what;
        EXPECT_EQ(sb_base->cpu816.PC, 0x81A9) << r.what;
        EXPECT_EQ(velmora_byte(0x03BED1), 0xA9) << r.what;  // the fix-up read at the layout's own site
        EXPECT_EQ(velmora_byte(0x03BED2), r.mt23) << r.what;
        const recstore_record* rec = recstore_find(RECSTORE_REMAKE, sha.c_str());
        ASSERT_NE(rec, nullptr) << r.what;
        EXPECT_EQ(rec->edition, r.edition) << r.what;
        EXPECT_STREQ(rec->title, r.name) << r.what;
    }
    EXPECT_EQ(recstore_count(), 2);
    // The store's file keeps them for the next run.
    ASSERT_EQ(recstore_open(dir.c_str(), why, sizeof why), 0) << why;
    EXPECT_EQ(recstore_count(), 2);

    // The digest's record decides, whatever the start-up would say: recorded as the combined
    // cartridge, the first edition's layout is read through its table.
    recstore_record r{};
    r.kind = RECSTORE_REMAKE;
    snprintf(r.sha1_hex, sizeof r.sha1_hex, "%s", sha1_text(image.data(), image.size()).c_str());
    r.edition = 4;
    snprintf(r.title, sizeof r.title, "Velmora + Orvendel (USA)");
    ASSERT_EQ(recstore_put(&r, why, sizeof why), 0) << why;
    EXPECT_EQ(try_load(image), "ok");
    EXPECT_STREQ(velmora_name(), "Velmora + Orvendel (USA)");
    EXPECT_EQ(vm.moved, orvendel_moved);

    // A ROM whose start-up never reaches its wait stays unknown and unrecorded; in a zip too.
    std::vector<uint8_t> other = never_starts(image);
    EXPECT_EQ(try_load(other).substr(0, 16), "unknown version ");
    EXPECT_EQ(try_load(make_zip({{"x.sfc", other, 0}})).substr(0, 16), "unknown version ");
    EXPECT_EQ(recstore_count(), 2);
    EXPECT_STREQ(velmora_name(), "Velmora + Orvendel (USA)");   // the loaded one stays
    // A recognisable one inside a zip is recognised there.
    std::vector<uint8_t> third = image;
    third[5] ^= 1;
    EXPECT_EQ(try_load(make_zip({{"y.sfc", third, 0}})), "ok");
    EXPECT_STREQ(velmora_name(), "Velmora (USA)");
    EXPECT_EQ(recstore_count(), 3);

    recstore_close();
    unlink((dir + "/" + recstore_file_name).c_str());
    rmdir(dir.c_str());
}

TEST_F(RemakeLoad, FailedLoadsKeepTheLoadedRom) {
    ASSERT_EQ(load_synthetic(image), 0);
    std::string sha = velmora_sha1();
    std::vector<uint8_t> other = never_starts(image);
    EXPECT_EQ(try_load(other).substr(0, 16), "unknown version ");
    EXPECT_EQ(velmora_sha1(), sha);

    std::vector<uint8_t> broken = image;            // BRK at its reset entry
    broken[3 * 0x8000] = 0x00;
    know(broken);
    EXPECT_EQ(try_load(broken), "the ROM's game did not start in the sandbox");
    std::vector<uint8_t> looping = image;           // never reaches its wait loop
    looping[3 * 0x8000 + 0x200] = 0x80;
    looping[3 * 0x8000 + 0x201] = 0xFE;
    know(looping);
    EXPECT_EQ(try_load(looping), "the ROM's game did not start in the sandbox");
    EXPECT_EQ(velmora_loaded(), 1);
    EXPECT_EQ(velmora_sha1(), sha);
    EXPECT_EQ(sb_base->wram[0x0100], 0x42);
    EXPECT_EQ(sb_base->cpu816.PC, 0x81A9);
    EXPECT_EQ(velmora_music_available(), 1);
    EXPECT_EQ(velmora_byte(0x038000), 0x4C);

    velmora_unload();
    EXPECT_EQ(velmora_loaded(), 0);
    EXPECT_STREQ(velmora_name(), "");
    EXPECT_EQ(velmora_music_available(), 0);
    EXPECT_NE(apu_mask_hook, music_mask);
}

TEST_F(RemakeLoad, RelocationAndReads) {
    ASSERT_EQ(load_synthetic(image), 0);
    EXPECT_EQ(velmora_reloc(0x039000), 0x039000u);
    // The same image known as the combined cartridge: its reads move by the table.
    velmora_restore_editions();
    know(image, orvendel_moved);
    ASSERT_EQ(load_synthetic_known(image), 0);
    ASSERT_EQ(vm.moved, orvendel_moved);
    struct row { uint32_t in, out; };
    const row rows[] = {
        {0x038000, 0x038000}, {0x0381A9, 0x0381A9}, {0x038915, 0x038915}, {0x038916, 0x038918},
        {0x038985, 0x038987}, {0x038986, 0x038993}, {0x039000, 0x03900D}, {0x039D4A, 0x039D57},
        {0x039D4B, 0x039D4B}, {0x03BA94, 0x03BA9C}, {0x03C397, 0x03C39F}, {0x05DCB9, 0x05DD0A},
        {0x05EFAF, 0x05EFAF}, {0x04C190, 0x04C190},
    };
    for (const row& r : rows) EXPECT_EQ(velmora_reloc(r.in), r.out) << std::hex << r.in;
    EXPECT_EQ(velmora_byte(0x039000), image[3 * 0x8000 + 0x100D]);
    velmora_restore_editions();
    ASSERT_EQ(load_synthetic(image), 0);
    EXPECT_EQ(velmora_byte(0x830200), image[3 * 0x8000 + 0x200]);  // bank bit 7 and bit 15 ignored
    EXPECT_EQ(velmora_byte(0x030200), image[3 * 0x8000 + 0x200]);
    EXPECT_EQ(velmora_byte(0x200000), 0);                          // past the image
    EXPECT_EQ(velmora_byte(0xFFFFFF), 0);
    EXPECT_EQ(velmora_run_byte(0x03FFFF, 1), image[4 * 0x8000]);   // a run goes on into the next bank
}

} // namespace
