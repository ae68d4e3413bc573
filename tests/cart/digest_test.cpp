/*
 * Holds the SHA-1, MD5, CRC-32 and FNV-1a routines to known answers, first fixed vectors and then
 * digests computed by a Python script. The digest helpers turn raw output into hex text, so
 * results compare directly with the expected strings. Both CRC-32 functions must give the same
 * value for the same bytes.
 */
#include "cart_fixtures.h"
#include "core/digest.h"
#include "dumps/romzip.h"
#include <cstring>
#include <sstream>

namespace {

std::string sha1_of(const bytes& d) {
    uint8_t out[20];
    rom_sha1(d.data(), d.size(), out);
    return hex_of(out, 20);
}
std::string md5_of(const bytes& d) {
    uint8_t out[16];
    rom_md5(d.data(), d.size(), out);
    return hex_of(out, 16);
}
// Leaves out the terminating NUL, so "" becomes an empty vector, whose data() may be null.
bytes text(const char* s) { return bytes(s, s + strlen(s)); }

} // namespace

TEST(Digest, StandardVectors) {
    struct { const char* msg; const char* sha1; const char* md5; uint32_t crc; } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e", 0},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72", 0x352441C2},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "8215ef0796a20bcaaae116d3876c664a", 0x171A3F5F},
        {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "25f9e794323b453885f5181f1b624d0b", 0xCBF43926},
    };
    for (auto& c : cases) {
        bytes d = text(c.msg);
        EXPECT_EQ(sha1_of(d), c.sha1) << c.msg;
        EXPECT_EQ(md5_of(d), c.md5) << c.msg;
        EXPECT_EQ(rom_crc32(d.data(), d.size()), c.crc) << c.msg;
        EXPECT_EQ(romzip_crc32(d.data(), d.size()), c.crc) << c.msg;
    }
    // A second MD5 call reuses the table built by the first.
    EXPECT_EQ(md5_of(text("abc")), "900150983cd24fb0d6963f7d28e17f72");
    // 1000000 is exactly 15625 blocks of 64 bytes, so the padding fills a block of its own.
    bytes million(1000000, 'a');
    EXPECT_EQ(sha1_of(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(md5_of(million), "7707d6ae4e027c70eea2a935c2296f21");
}

// The published FNV-1a 64-bit vectors.
TEST(Digest, Fnv1a64Vectors) {
    struct { const char* msg; uint64_t hash; } cases[] = {
        {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull},
    };
    for (auto& c : cases) EXPECT_EQ(c.hash, fnv1a64((const uint8_t*)c.msg, strlen(c.msg))) << c.msg;
}

// Padding boundaries and block multiples against Python's hashlib and zlib.
TEST(Digest, MatchesHashlibOnGeneratedData) {
    REQUIRE_PYTHON();
    // Padding adds at least 9 bytes (0x80 and a 64-bit length): 55 + 9 = 64 still fits one block,
    // 56 needs a second; 119 and 120 repeat this one block later.
    const size_t lens[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 16384, 49152, 100003};
    std::string args = "digests";
    for (size_t n : lens) args += " " + std::to_string(n);
    std::string cmd = "python3 '" QUILL_SOURCE_DIR "/tests/cart/zipgen.py' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    int seen = 0;
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        size_t n;
        std::string sha1, md5, crc;
        in >> n >> sha1 >> md5 >> crc;
        // Must produce the same bytes as the script does for this length, or no digest matches.
        bytes d = pattern_bytes(n);
        EXPECT_EQ(sha1_of(d), sha1) << n;
        EXPECT_EQ(md5_of(d), md5) << n;
        char c[9];
        // Zero-padded to eight digits, since the comparison is between texts.
        snprintf(c, sizeof c, "%08x", rom_crc32(d.data(), d.size()));
        EXPECT_EQ(c, crc) << n;
        EXPECT_EQ(rom_crc32(d.data(), d.size()), romzip_crc32(d.data(), d.size()));
        seen++;
    }
    EXPECT_EQ(pclose(p), 0);
    // Without this count, a script that printed nothing would pass with no digest compared.
    EXPECT_EQ(seen, (int)(sizeof lens / sizeof lens[0]));
}

TEST(Digest, InputIsNotModified) {
    // Two whole 64-byte blocks and a 2-byte tail.
    bytes d = pattern_bytes(130), copy = d;
    uint8_t out[20];
    rom_sha1(d.data(), d.size(), out);
    rom_md5(d.data(), d.size(), out);
    rom_crc32(d.data(), d.size());
    EXPECT_EQ(d, copy);
}
