// The cartridge loader: messages, header forms, identity, zips and battery RAM.
#include "cart_fixtures.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include "zip_bomb.h"
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

struct cart_fixture : ::testing::Test {
    temp_dir dir;
    void SetUp() override { identity_clear(); }
    void TearDown() override { identity_restore(); }
    // Loads and returns what went to stderr.
    std::string load(const std::string& path, int expect) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cart_load(path.c_str()), expect) << path;
        return testing::internal::GetCapturedStderr();
    }
    std::string load_bytes(const std::string& name, const bytes& data, int expect) {
        write_file(dir / name, data);
        return load(dir / name, expect);
    }
    // A good cartridge in place, to show that failures leave it alone.
    void load_reference() {
        write_file(dir / "ref.nes", make_ines(2, 1, 0x01, 0, nullptr, 42));
        ASSERT_EQ(cart_load((dir / "ref.nes").c_str()), 0);
    }
    void expect_reference_intact() {
        EXPECT_EQ(cart.path, dir / "ref.nes");
        EXPECT_EQ(cart.prg_size, 32768u);
        bytes ref = make_ines(2, 1, 0x01, 0, nullptr, 42);
        ASSERT_NE(cart.prg, nullptr);
        EXPECT_EQ(0, memcmp(cart.prg, ref.data() + 16, 32768));
        EXPECT_EQ(0, memcmp(cart.chr, ref.data() + 16 + 32768, 8192));
    }
};

std::string sha1_hex_of(const uint8_t* d, size_t n) {
    uint8_t s[20];
    rom_sha1(d, n, s);
    return hex_of(s, 20);
}

} // namespace

TEST_F(cart_fixture, RefusalsKeepTheLoadedCartridge) {
    load_reference();
    bytes small22(22, 0x20), ines_16399 = make_ines(1, 0);
    ines_16399.resize(16399);
    bytes not_ines = make_ines(1, 0);
    not_ines[3] = 0x1B;
    bytes truncated = make_ines(2, 1);
    truncated.resize(truncated.size() - 1);
    bytes no_prg = make_ines(0, 2);
    struct { const char* name; bytes data; std::string message; } cases[] = {
        {"21.nes", bytes(21, 1), "cart: file too small\n"},
        {"22.nes", small22, "cart: file too small\n"},
        {"16399.nes", ines_16399, "cart: file too small\n"},
        {"sig.nes", not_ines, "cart: not an iNES file\n"},
        {"trunc.nes", truncated, "cart: truncated ROM (expected 40960 bytes of PRG+CHR)\n"},
        {"noprg.nes", no_prg, "cart: the header declares no PRG ROM\n"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(load_bytes(c.name, c.data, -1), c.message) << c.name;
        expect_reference_intact();
    }
    EXPECT_EQ(load(dir / "missing.nes", -1), "cart: cannot open " + (dir / "missing.nes") + "\n");
    // Above 64 MiB (a sparse file, nothing is read).
    std::string big = dir / "big.nes";
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), (64 << 20) + 1), 0);
    fclose(f);
    EXPECT_EQ(load(big, -1), "cart: file too large\n");
    EXPECT_EQ(load(dir.path, -1), "cart: cannot read " + dir.path + "\n");
    expect_reference_intact();
    // A FIFO, held open here so that even an open that waits for a writer returns.
    std::string fifo = dir / "fifo.nes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int writer = open(fifo.c_str(), O_RDWR);
    EXPECT_EQ(load(fifo, -1), "cart: " + fifo + " is not a plain file\n");
    close(writer);
    expect_reference_intact();
    // Exactly 64 MiB is read (and then refused for its content).
    ASSERT_EQ(truncate(big.c_str(), 64 << 20), 0);
    EXPECT_EQ(load(big, -1), "cart: not an iNES file\n");
    expect_reference_intact();
}

TEST_F(cart_fixture, HeaderForms) {
    const uint8_t dirty[8] = {'D', 'i', 's', 'k', 'D', 'u', 'd', 'e'};
    struct {
        const char* what;
        bytes image;
        int mapper, submapper, nes2, vs, vs_ppu, battery, four_screen, vertical;
        uint32_t prg, chr;
    } cases[] = {
        {"plain iNES", make_ines(2, 1, 0x11, 0x20), 0x21, 0, 0, 0, -1, 0, 0, 1, 32768, 8192},
        {"dirty tail", make_ines(1, 1, 0x40, 0x44, dirty), 4, 0, 0, 0, -1, 0, 0, 0, 16384, 8192},
        {"iNES VS bit", make_ines(2, 2, 0x0A, 0x01), 0, 0, 0, 1, 0, 1, 1, 0, 32768, 16384},
        {"iNES mapper 99", make_ines(2, 2, 0x30, 0x60), 99, 0, 0, 1, 0, 0, 0, 0, 32768, 16384},
        {"dirty VS bit", make_ines(2, 2, 0x30, 0x61, dirty), 3, 0, 0, 1, 0, 0, 0, 0, 32768, 16384},
    };
    for (auto& c : cases) {
        ASSERT_EQ(load_bytes("h.nes", c.image, 0), "") << c.what;
        EXPECT_EQ(cart.mapper, c.mapper) << c.what;
        EXPECT_EQ(cart.submapper, c.submapper) << c.what;
        EXPECT_EQ(cart.nes2, c.nes2) << c.what;
        EXPECT_EQ(cart.vs, c.vs) << c.what;
        EXPECT_EQ(cart.vs_ppu, c.vs_ppu) << c.what;
        EXPECT_EQ(cart.battery, c.battery) << c.what;
        EXPECT_EQ(cart.four_screen, c.four_screen) << c.what;
        EXPECT_EQ(cart.vertical, c.vertical) << c.what;
        EXPECT_EQ(cart.prg_size, c.prg) << c.what;
        EXPECT_EQ(cart.chr_size, c.chr) << c.what;
    }
    // NES 2.0: mapper bits 8-11, submapper, size nibbles, VS. PPU type.
    bytes n2 = make_ines(2, 1, 0x40, 0x09);
    n2[8] = 0x13;  // submapper 1, mapper bits 8-11 = 3
    n2[13] = 0x34;
    n2.resize(16);
    n2[4] = 0x00;
    n2[9] = 0x01;  // PRG = $100 x 16 KiB = 4 MiB, CHR = 1 x 8 KiB
    n2[5] = 1;
    bytes body = pattern_bytes((size_t)256 * 16384 + 8192);
    n2.insert(n2.end(), body.begin(), body.end());
    ASSERT_EQ(load_bytes("n2.nes", n2, 0), "");
    EXPECT_EQ(cart.nes2, 1);
    EXPECT_EQ(cart.mapper, 0x304);
    EXPECT_EQ(cart.submapper, 1);
    EXPECT_EQ(cart.vs, 1);
    EXPECT_EQ(cart.vs_ppu, 4);
    EXPECT_EQ(cart.prg_size, 256u * 16384);
    EXPECT_EQ(cart.chr_size, 8192u);
    EXPECT_EQ(cart.mmc6, 0);  // mapper $304, not 4
    // MMC6: NES 2.0 mapper 4, submapper 1; no CHR means CHR RAM.
    bytes mmc6 = make_ines(2, 0, 0x40, 0x08);
    mmc6[8] = 0x10;
    ASSERT_EQ(load_bytes("mmc6.nes", mmc6, 0), "");
    EXPECT_EQ(cart.mmc6, 1);
    EXPECT_EQ(cart.battery, 1);
    EXPECT_EQ(cart_battery_size(), 1024);
    EXPECT_EQ(cart.chr, nullptr);
    EXPECT_EQ(cart.chr_size, 0u);
    // NES 2.0 mapper 99 on a console type other than VS.: VS. board with PPU type 0.
    bytes n99 = make_ines(2, 2, 0x30, 0x68);
    ASSERT_EQ(load_bytes("n99.nes", n99, 0), "");
    EXPECT_EQ(cart.vs, 1);
    EXPECT_EQ(cart.vs_ppu, 0);
}

TEST_F(cart_fixture, DigestsIdentityAndTrainer) {
    bytes plain = make_ines(2, 2, 0x00, 0x00);
    const uint8_t* data = plain.data() + 16;
    std::string sha = sha1_hex_of(data, 49152);
    ASSERT_EQ(load_bytes("plain.nes", plain, 0), "");
    EXPECT_EQ(cart.sha1_hex, sha);
    uint8_t md5[16];
    rom_md5(data, 49152, md5);
    EXPECT_EQ(cart.md5_hex, hex_of(md5, 16));
    EXPECT_EQ(0, memcmp(cart.md5, md5, 16));
    EXPECT_EQ(cart.crc32, rom_crc32(data, 49152));
    EXPECT_EQ(cart_known_name(), nullptr);
    EXPECT_EQ(cart.wram[0], 0);

    // The same game behind a trainer gives the same digests.
    bytes trained = make_ines(2, 2, 0x04, 0x00);
    ASSERT_EQ(load_bytes("trainer.nes", trained, 0), "");
    EXPECT_EQ(cart.sha1_hex, sha);
    EXPECT_EQ(0, memcmp(cart.prg, data, 32768));

    // A known dump in a header that says mapper 0, horizontal, battery.
    ASSERT_EQ(identity_add_known_rom(sha.c_str(), "VS. Quillrun"), 0);
    bytes known = make_ines(2, 2, 0x02, 0x00);
    ASSERT_EQ(load_bytes("known.nes", known, 0), "");
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");
    EXPECT_EQ(cart.mapper, 99);
    EXPECT_EQ(cart.vs, 1);
    EXPECT_EQ(cart.vs_ppu, 5);
    EXPECT_EQ(cart.battery, 0);
    EXPECT_EQ(cart.vertical, 0);
    // Work RAM starts cleared on every load; the path is kept, cut at 1023 bytes.
    cart.wram[5] = 9;
    std::string long_dir = dir.path;
    while (long_dir.size() < 1100) {
        long_dir += "/dddddddddddddddddddddddddddddddddddddddddddddddd";
        mkdir(long_dir.c_str(), 0755);
    }
    write_file(long_dir + "/x.nes", known);
    ASSERT_EQ(cart_load((long_dir + "/x.nes").c_str()), 0);
    EXPECT_EQ(cart.wram[5], 0);
    EXPECT_EQ(strlen(cart.path), 1023u);
    EXPECT_EQ(0, strncmp(cart.path, long_dir.c_str(), 1023));

    EXPECT_EQ(identity_add_known_rom("ABC", "bad"), -1);
    EXPECT_EQ(identity_add_known_rom("A9993E364706816ABA3E25717850C26C9CD0D89D", "upper case"), -1);
}

TEST_F(cart_fixture, ZipsHoldingImages) {
    REQUIRE_PYTHON();
    bytes game = make_ines(2, 1, 0x01, 0, nullptr, 3), other = make_ines(1, 1, 0, 0, nullptr, 4);
    make_zip(dir, dir / "one.zip", {{"readme.txt", bytes(20000, 'r')}, {"game.nes", game, 8}});
    ASSERT_EQ(load(dir / "one.zip", 0), "");
    EXPECT_EQ(cart.sha1_hex, sha1_hex_of(game.data() + 16, 40960));
    EXPECT_EQ(cart.path, dir / "one.zip");

    // Two images: the first complete one, unless a later one is a known dump.
    make_zip(dir, dir / "two.zip", {{"other.nes", other}, {"game.nes", game, 8}});
    ASSERT_EQ(load(dir / "two.zip", 0), "");
    EXPECT_EQ(cart.prg_size, 16384u);
    identity_add_known_rom(sha1_hex_of(game.data() + 16, 40960).c_str(), "VS. Quillrun");
    ASSERT_EQ(load(dir / "two.zip", 0), "");
    EXPECT_EQ(cart.prg_size, 32768u);
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");

    // An image cut short inside the zip is not a candidate.
    bytes cut = game;
    cut.resize(30000);
    make_zip(dir, dir / "cut.zip", {{"game.nes", cut}});
    std::string none = " holds no .nes dump and no MAME VS. Quillrun set (quilrnar, quilrnara)";
    EXPECT_EQ(load(dir / "cut.zip", -1), "cart: " + (dir / "cut.zip") + none + "\n");
    // An eligible member this reader cannot unpack.
    zip_member_desc enc{"game.nes", game, 0, "default", 1};
    make_zip(dir, dir / "enc.zip", {enc});
    EXPECT_EQ(load(dir / "enc.zip", -1),
              "cart: " + (dir / "enc.zip") + none + " this program can unpack (stored or deflated files only)\n");
    // A zip named like the parent set never looks for itself beside itself.
    make_zip(dir, dir / "QUILRNAR.ZIP", {{"x.txt", bytes(100, 'x')}});
    EXPECT_EQ(load(dir / "QUILRNAR.ZIP", -1), "cart: " + (dir / "QUILRNAR.ZIP") + none + "\n");
    EXPECT_STREQ(cart_known_name(), "VS. Quillrun");  // still the last good load
}

// The review's zip of 65,535 entries over one 1 MiB image loads that image (judged once);
// forty images of their own pass the unpacking budget and are refused with the reason.
TEST_F(cart_fixture, ZipBombsLoadOnceOrAreRefusedWithTheReason) {
    bytes head = make_ines(64, 0);
    head.resize(16);
    zipbomb::member image = zipbomb::make_member(head, 0, 1u << 20);
    write_file(dir / "wide.zip", zipbomb::one_member_many_entries(image, 65535));
    ASSERT_EQ(load(dir / "wide.zip", 0), "");
    EXPECT_EQ(cart.prg_size, 1u << 20);
    EXPECT_EQ(cart.crc32, rom_crc32(std::vector<uint8_t>(1u << 20, 0).data(), 1u << 20));

    load_reference();
    bytes many = zipbomb::many_members(40, [&](uint32_t i) {
        bytes h = head;
        h[15] = (uint8_t)i;  // distinct members, each a complete image
        return zipbomb::make_member(h, 0, 1u << 20);
    });
    write_file(dir / "many.zip", many);
    EXPECT_EQ(load(dir / "many.zip", -1),
              "cart: " + (dir / "many.zip") + " asks for more unpacking than a dump needs (stopped after " +
                  std::to_string(ZIP_PICK_BUDGET >> 20) + " MiB)\n");
    expect_reference_intact();
}

TEST_F(cart_fixture, JudgeOfImages) {
    bytes game = make_ines(1, 1);
    EXPECT_EQ(judge_nes("g", game.data(), game.size(), nullptr), 1);
    EXPECT_EQ(judge_nes("g", game.data(), game.size() - 1, nullptr), 0);
    EXPECT_EQ(judge_nes("g", game.data(), 15, nullptr), 0);
    bytes empty = make_ines(0, 0);
    EXPECT_EQ(judge_nes("g", empty.data(), empty.size(), nullptr), 0);
    bytes trained = make_ines(1, 1, 0x04);
    EXPECT_EQ(judge_nes("g", trained.data(), trained.size(), nullptr), 1);
    EXPECT_EQ(judge_nes("g", trained.data(), trained.size() - 1, nullptr), 0);
    identity_add_known_rom(sha1_hex_of(game.data() + 16, 16384 + 8192).c_str(), "VS. Quillrun");
    EXPECT_EQ(judge_nes("g", game.data(), game.size(), nullptr), 2);
    EXPECT_EQ(judge_nes("g", trained.data(), trained.size(), nullptr), 2);
}

TEST_F(cart_fixture, BatteryFiles) {
    std::string sav = dir / "game.sav";
    // No battery: nothing written, success.
    ASSERT_EQ(load_bytes("nobat.nes", make_ines(2, 1), 0), "");
    EXPECT_EQ(cart_save_battery(sav.c_str()), 0);
    EXPECT_FALSE(file_exists(sav));

    ASSERT_EQ(load_bytes("bat.nes", make_ines(2, 1, 0x02), 0), "");
    EXPECT_EQ(cart_battery_size(), 8192);
    for (int i = 0; i < 8192; i++) cart.wram[i] = (uint8_t)(i * 7);
    ASSERT_EQ(cart_save_battery(sav.c_str()), 0);
    EXPECT_EQ(read_file(sav), bytes(cart.wram, cart.wram + 8192));
    EXPECT_FALSE(file_exists(temp_of(sav)));
    memset(cart.wram, 0, sizeof cart.wram);
    EXPECT_EQ(cart_load_battery(sav.c_str()), 0);
    EXPECT_EQ(cart.wram[8191], (uint8_t)(8191 * 7));

    // A short file: its bytes are loaded, the result says it was not whole.
    bytes hundred(100, 0xAB);
    write_file(dir / "short.sav", hundred);
    memset(cart.wram, 0x11, sizeof cart.wram);
    EXPECT_EQ(cart_load_battery((dir / "short.sav").c_str()), -1);
    EXPECT_EQ(cart.wram[99], 0xAB);
    EXPECT_EQ(cart.wram[100], 0x11);
    EXPECT_EQ(cart_load_battery((dir / "none.sav").c_str()), -1);
    EXPECT_EQ(cart.wram[0], 0xAB);

    // A write that cannot be made is reported, and the old file stays whole.
    bytes before = read_file(sav);
    mkdir(temp_of(sav).c_str(), 0755);  // the temporary name is taken by a folder
    memset(cart.wram, 0x22, sizeof cart.wram);
    EXPECT_EQ(cart_save_battery(sav.c_str()), -1);
    EXPECT_EQ(read_file(sav), before);
    EXPECT_EQ(cart_save_battery((dir / "no-such-folder/game.sav").c_str()), -1);
    {
        // A disk that takes no more: the file-size limit stops the write as a full disk
        // would (the writer never writes through a link, so no device can stand in).
        std::string full_dir = dir / "full";
        mkdir(full_dir.c_str(), 0755);
        write_file(full_dir + "/g.sav", before);
        struct rlimit was;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        struct rlimit small = was;
        small.rlim_cur = 100;
        void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int rc = cart_save_battery((full_dir + "/g.sav").c_str());
        setrlimit(RLIMIT_FSIZE, &was);
        signal(SIGXFSZ, handler);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(read_file(full_dir + "/g.sav"), before);
        EXPECT_FALSE(file_exists(temp_of(full_dir + "/g.sav")));
    }
}

TEST(NesFopen, RefusesPathsThatAreNotUtf8OrTooLong) {
    temp_dir dir;
    std::string ok = dir / "caf\xc3\xa9-\xf0\x9f\x8e\xae.nes";
    write_file(ok, bytes(4, 1));
    FILE* f = nes_fopen(ok.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const char* bad[] = {"\xff.nes", "\xc0\xaf.nes", "\xed\xa0\x80.nes", "\xf4\x90\x80\x80.nes", "\xc3"};
    for (const char* name : bad) EXPECT_EQ(nes_fopen((dir / name).c_str(), "wb"), nullptr) << name;
    EXPECT_EQ(nes_fopen(ok.c_str(), "rbbbbbbbbbbbbbbbbbbbbbbbbbb"), nullptr);
    EXPECT_EQ(nes_fopen(nullptr, "rb"), nullptr);
    std::string long_path(4095, 'a');
    EXPECT_EQ(nes_fopen(("/" + long_path).c_str(), "rb"), nullptr);  // 4,096 units and the terminator
}
