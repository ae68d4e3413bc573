// Loading and identifying the remake ROM: sizes, copier header, zips, unknown editions,
// a start-up that fails, and what stays loaded after each failure.
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include "remake_fixture.h"
#include "core/apu.h"
#include "dumps/recstore.h"
#include "cart/zip_bomb.h"

namespace {

std::string try_load(const std::vector<uint8_t>& data) {
    char msg[200] = "";
    std::string p = write_temp("try.bin", data);
    int r = velmora_load(p.c_str(), msg, sizeof msg);
    unlink(p.c_str());
    return r == 0 ? std::string("ok") : std::string(msg);
}

// The image with its start-up looping before its wait: the remake's code, but a start-up
// that never reaches its wait.
std::vector<uint8_t> never_starts(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> v = image;
    v[3 * 0x8000 + 0x200] = 0x80;  // bra *
    v[3 * 0x8000 + 0x201] = 0xFE;
    return v;
}
const std::string still_running =
    "the ROM's game did not start in the sandbox: its start-up did not reach its wait (still running at $03:8200 "
    "after 2,000,000 instructions); an unaltered dump is needed";

// 1 MiB that is no remake, with a jump from the start-up's entry to its wait: the start-up
// alone would take it for one.
std::vector<uint8_t> planted_jump() {
    std::vector<uint8_t> v(0x100000);
    for (size_t i = 0; i < v.size(); i++) v[i] = (uint8_t)(i * 13 + (i >> 9));
    const uint8_t jmp[] = {0x4C, 0xA9, 0x81};      // jmp $81A9
    memcpy(v.data() + 3 * 0x8000, jmp, sizeof jmp);
    return v;
}

std::string unknown_because(const std::vector<uint8_t>& image, const std::string& why) {
    return "unknown version (SHA-1 " + sha1_text(image.data(), image.size()).substr(0, 12) + "...): " + why +
           "; the USA Velmora (or Velmora + Orvendel) is needed";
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
    // The image a load takes: the whole file, or all but a 512-byte copier header (the
    // digest in a refusal is the image's).
    struct row { const char* what; std::vector<uint8_t> data; std::string want; const std::vector<uint8_t>* taken; const char* name; };
    const std::vector<row> rows = {
        {"21 bytes", std::vector<uint8_t>(21, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"one byte past 4 MiB + 512", std::vector<uint8_t>(0x400201, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"image below 1 MiB", std::vector<uint8_t>(0x80000, 1), "not a Velmora ROM (size)", nullptr, ""},
        {"exactly 4 MiB + 512", std::vector<uint8_t>(0x400200, 1), unknown, nullptr, ""},
        {"1 MiB + 256 taken whole", odd_tail, unknown_because(odd_tail, "1048832 bytes, not whole 32 KiB banks of 1 to 4 MiB"),
         nullptr, ""},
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
    EXPECT_EQ(try_load(never_starts(image)), still_running);
    char tiny[8];
    memset(tiny, 'x', sizeof tiny);
    EXPECT_EQ(velmora_load("/nonexistent", tiny, 5), -1);   // cut to fit, never overrun
    EXPECT_STREQ(tiny, "cann");
    EXPECT_EQ(tiny[5], 'x');
}

TEST_F(RemakeLoad, Zips) {
    std::vector<uint8_t> other = never_starts(image);
    std::vector<uint8_t> foreign = planted_jump();
    // No member known: the one that holds the remake's code is taken, wherever it stands;
    // with none, the first image's digest and the reason.
    EXPECT_EQ(try_load(make_zip({{"other.sfc", foreign, 0}, {"remake.sfc", image, 0}})), "ok");
    EXPECT_STREQ(velmora_sha1(), sha1_text(image.data(), image.size()).c_str());
    velmora_unload();
    EXPECT_EQ(try_load(make_zip({{"other.sfc", foreign, 0}, {"b.sfc", std::vector<uint8_t>(0x100000, 0), 0}})),
              unknown_because(foreign, "no remake code at $03:BED1"));
    EXPECT_EQ(try_load(make_zip({{"a.sfc", other, 0}})), still_running);
    // A member a digest names goes first.
    know(image);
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

// The start-up's limit counts its instructions (at most 2,000,000, the DMA they start not
// among them): one that reaches its wait after 1,999,999, having moved 8 x 65,536 bytes by
// DMA on the way, starts; one more instruction and it does not.
TEST_F(RemakeLoad, StartUpLimitCountsInstructions) {
    // At $03:8200, after the jump from $03:8000 (one instruction): one DMA of all eight
    // channels (12 instructions), X rounds of Y rounds of a DEY/BNE loop, padding NOPs, and
    // a jump to the wait.
    auto startup_of = [&](int total) {
        std::vector<uint8_t> v = image;
        std::vector<uint8_t> code = {
            0xE2, 0x30,              // sep #$30
            0xA9, 0x01, 0x8D, 0x00, 0x43,  // lda #$01 / sta $4300 (two registers a unit)
            0xA9, 0x18, 0x8D, 0x01, 0x43,  // lda #$18 / sta $4301 (VRAM)
            0x9C, 0x05, 0x43,        // stz $4305 (count 0: 65,536 bytes)
            0x9C, 0x06, 0x43,        // stz $4306
            0xA9, 0xFF, 0x8D, 0x0B, 0x42,  // lda #$FF / sta $420B: all eight channels (the others hold 0: 65,536 each)
            0xC2, 0x30,              // rep #$30
        };
        int n = 1 + 10;              // the jump, the instructions so far
        const int rounds_y = 999;    // each X round: ldy, 999 x (dey, bne), dex, bne
        int per_x = 1 + 2 * rounds_y + 2;
        int x = (total - n - 2) / per_x;   // the ldx and the final jmp besides
        for (uint8_t b : {(uint8_t)0xA2, (uint8_t)x, (uint8_t)(x >> 8)}) code.push_back(b);   // ldx #x
        size_t outer = code.size();
        for (uint8_t b : {(uint8_t)0xA0, (uint8_t)rounds_y, (uint8_t)(rounds_y >> 8), (uint8_t)0x88, (uint8_t)0xD0,
                          (uint8_t)0xFD, (uint8_t)0xCA})
            code.push_back(b);       // ldy #rounds / @y: dey / bne @y / dex
        code.push_back(0xD0);        // bne outer
        code.push_back((uint8_t)(outer - (code.size() + 1)));
        n += 1 + x * per_x;
        for (; n < total - 1; n++) code.push_back(0xEA);   // nop
        for (uint8_t b : {(uint8_t)0x4C, (uint8_t)0xA9, (uint8_t)0x81}) code.push_back(b);    // jmp $81A9
        memcpy(v.data() + 3 * 0x8000 + 0x200, code.data(), code.size());
        return v;
    };
    int64_t moved = snes_dma_bytes;
    EXPECT_EQ(try_load(startup_of(1999999)), "ok");
    EXPECT_EQ(snes_dma_bytes - moved, 8 * 65536);
    EXPECT_EQ(sb_base->snesppu.bgmode, 0);         // its own start-up, not the image's
    EXPECT_EQ(try_load(startup_of(2000000)),
              "the ROM's game did not start in the sandbox: its start-up did not reach its wait (still running at "
              "$03:81A9 after 2,000,000 instructions); an unaltered dump is needed");
}

// A start-up that keeps every DMA channel moving 65,536 bytes, a little waiting between: its
// DMA is bounded apart from its instructions, so the loader gives up after 16 MiB moved, not
// after two million DMAs.
TEST_F(RemakeLoad, StartUpDmaIsBoundedOnItsOwn) {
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
    int64_t moved = snes_dma_bytes;
    EXPECT_EQ(try_load(hostile), "the ROM's game did not start in the sandbox: its start-up did not reach its wait "
                                 "(its DMA moved over 16 MiB by $03:822A); an unaltered dump is needed");
    moved = snes_dma_bytes - moved;
    EXPECT_GT(moved, 16 << 20);
    EXPECT_LE(moved, (16 << 20) + 8 * 65536);
    EXPECT_EQ(velmora_loaded(), 0);
}

// An image no digest names that is not the remake, whatever its start-up would do: one
// that does not hold the remake's code at each site the presentation reads it (the three
// metatile fix-ups, the 27 decoration operands, the solidity bounds' CMP) is refused by
// that site, and nothing is recorded or unloaded.
TEST_F(RemakeLoad, NoRemakeCodeIsNoRemake) {
    std::string dir = temp_path("store_none");
    mkdir(dir.c_str(), 0755);
    char why[200] = "";
    ASSERT_EQ(recstore_open(dir.c_str(), why, sizeof why), 0) << why;
    know(image);
    ASSERT_EQ(try_load(image), "ok");
    velmora_restore_editions();

    std::vector<uint8_t> jump = planted_jump();
    EXPECT_EQ(try_load(jump), unknown_because(jump, "no remake code at $03:BED1"));
    // Each site on its own: the synthetic image with that one opcode changed.
    std::vector<uint32_t> sites;
    for (const code_site& c : metatile_fixups) sites.push_back(c.addr);
    for (const deco_site& d : deco_at) sites.push_back(d.addr - 1);
    sites.push_back(0x03A5B2);
    ASSERT_EQ(sites.size(), 31u);
    for (uint32_t site : sites) {
        std::vector<uint8_t> v = image;
        v[vm_offset(site)] ^= 0x40;
        char at[32];
        snprintf(at, sizeof at, "$%02X:%04X", site >> 16, site & 0xFFFF);
        EXPECT_EQ(try_load(v), unknown_because(v, std::string("no remake code at ") + at)) << at;
    }
    EXPECT_EQ(recstore_count(), 0);
    EXPECT_STREQ(velmora_name(), "Velmora (test)");   // the loaded one stays
    EXPECT_EQ(sb_base->cpu816.PC, 0x81A9);

    recstore_close();
    unlink((dir + "/" + recstore_file_name).c_str());
    rmdir(dir.c_str());
}

// A ROM no digest names is the remake when it holds the remake's code and its start-up
// reaches its wait at $03:81A9; the three code sites of the metatile fix-ups tell the
// combined cartridge's layout (8 bytes later) from the first edition's. It is recorded with
// its row, and from then on its digest alone decides.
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
        EXPECT_EQ(velmora_identified(), VELMORA_BY_STARTUP) << r.what;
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
    // The store's file keeps them for the next run, where the digest names them.
    ASSERT_EQ(recstore_open(dir.c_str(), why, sizeof why), 0) << why;
    EXPECT_EQ(recstore_count(), 2);
    EXPECT_EQ(try_load(moved), "ok");
    EXPECT_EQ(velmora_identified(), VELMORA_BY_DIGEST);
    EXPECT_STREQ(velmora_name(), "Velmora + Orvendel (USA)");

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
    EXPECT_EQ(try_load(other), still_running);
    EXPECT_EQ(try_load(make_zip({{"x.sfc", other, 0}})), still_running);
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
    EXPECT_EQ(try_load(planted_jump()).substr(0, 16), "unknown version ");
    EXPECT_EQ(velmora_sha1(), sha);

    // Start-ups that stop before their wait, known by their digests or not: what stopped
    // them, and where.
    struct row { const char* what; uint32_t at; std::vector<uint8_t> code; bool known; const char* why; };
    const row rows[] = {
        {"BRK at the entry", 0x038000, {0x00, 0x00}, true, "BRK at $03:8000"},
        {"COP", 0x038200, {0xE2, 0x30, 0x02, 0x00}, false, "COP at $03:8202"},
        {"STP", 0x038200, {0xEA, 0xDB}, false, "STP at $03:8201"},
        {"WAI", 0x038200, {0xCB}, true, "WAI at $03:8200"},
        {"a loop", 0x038200, {0x80, 0xFE}, true, "still running at $03:8200 after 2,000,000 instructions"},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> v = image;
        memcpy(v.data() + vm_offset(r.at), r.code.data(), r.code.size());
        if (r.known) know(v);
        EXPECT_EQ(try_load(v), std::string("the ROM's game did not start in the sandbox: its start-up did not reach its "
                                           "wait (") + r.why + "); an unaltered dump is needed") << r.what;
    }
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
