// SHA-256 and the package reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "release_fixture.h"
#include "updater/updater_test.h"

namespace {

// Checks the SHA-256 code and the zip reader through the updater's test functions. Hashes are
// compared with fixed values and with sha256_of from the fixture. For the reader, a test builds an
// archive in memory, changes one thing at a time and looks a member up with entry(), which gives
// null for a damaged or missing member. A member that is found comes in allocated memory that the
// test has to free.
std::string sha(const std::string& s) {
    char out[65];
    updater_test_sha256(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
    return out;
}

TEST(Package, Sha256MatchesTheStandardAndOpenssl) {
    EXPECT_EQ(sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Every way the last block can end.
    for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        std::string s;
        for (size_t i = 0; i < n; i++) s += static_cast<char>(i * 37 + 11);
        EXPECT_EQ(sha(s), sha256_of(s)) << n;
    }
}

// Raw DEFLATE of real compression, made by Python's zlib.
std::string deflated(const std::string& data) {
    std::string in = g_env.dir + "/deflate.in", out = g_env.dir + "/deflate.out";
    write_file(in, data);
    // A window of -15 gives raw DEFLATE without the zlib header, the form zip method 8 holds.
    std::string cmd = std::string(QUILL_PYTHON) + " -c \"import sys,zlib; c=zlib.compressobj(9, zlib.DEFLATED, -15); "
                      "d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(c.compress(d)+c.flush())\" " +
                      in + " " + out;
    EXPECT_EQ(system(cmd.c_str()), 0);
    return read_file(out);
}

// A zip whose member `name` is `packed` with method 8 for `data`.
std::string zip_with_deflated(const std::string& name, const std::string& data, const std::string& packed) {
    // The filler is as long as the packed data, so the offsets and the compressed sizes are
    // already right and only the fields below need patching.
    std::string z = make_zip({{name, std::string(packed.size(), 'x'), 0}});
    // Same layout as a stored member of that size; patch method, CRC and sizes.
    auto put16 = [&](size_t at, uint32_t v) { z[at] = static_cast<char>(v), z[at + 1] = static_cast<char>(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    // The local header is 30 bytes, followed by the name and the data; the central directory
    // begins right after them. Its copies of method, CRC and size must be patched too, or the two
    // headers would disagree.
    size_t cd = 30 + name.size() + packed.size();
    memcpy(&z[30 + name.size()], packed.data(), packed.size());
    put16(8, 8);
    put32(14, crc32_of(data));
    put32(22, static_cast<uint32_t>(data.size()));
    put16(cd + 10, 8);
    put32(cd + 16, crc32_of(data));
    put32(cd + 24, static_cast<uint32_t>(data.size()));
    return z;
}

uint8_t* entry(const std::string& zip, const char* name, size_t* n) {
    return updater_test_zip_entry(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name, n);
}

TEST(Package, ZipMembersAreFoundExactlyAndChecked) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i % 17) + " of the readme\n";
    std::string packed = deflated(text);
    // Makes sure the stream is really compressed, so the reader's handling of repeated text is
    // used.
    ASSERT_LT(packed.size(), text.size() / 4);
    std::string z = zip_with_deflated("quillport/README.txt", text, packed);

    size_t n = 0;
    uint8_t* got = entry(z, "quillport/README.txt", &n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), text);
    free(got);
    // A name has to match in case and in full length.
    EXPECT_EQ(entry(z, "quillport/readme.txt", &n), nullptr);
    EXPECT_EQ(entry(z, "quillport/README.tx", &n), nullptr);

    // An archive comment after the end record; the end record found nearest the end wins.
    std::string commented = z;
    // The last two bytes of the end record give the comment length, low byte first; 10 is the
    // length of the text added next.
    commented[commented.size() - 2] = 10;
    commented += "a comment!";
    got = entry(commented, "quillport/README.txt", &n);
    ASSERT_NE(got, nullptr);
    free(got);

    // Damaged archives give nothing: a cut, a wrong CRC, a bad stream, a lying size.
    std::string cut = z.substr(0, z.size() - 30);
    EXPECT_EQ(entry(cut, "quillport/README.txt", &n), nullptr);
    std::string bad_stream = z;
    // Skips the 30 byte header and the 20 byte name, then flips bits in the sixth byte of the
    // compressed data.
    bad_stream[30 + 20 + 5] ^= 0x55;
    EXPECT_EQ(entry(bad_stream, "quillport/README.txt", &n), nullptr);
    // The headers promise one byte more than the stream unpacks to.
    EXPECT_EQ(entry(zip_with_deflated("quillport/README.txt", text + "x", packed), "quillport/README.txt", &n), nullptr);
    std::string bad_crc = make_zip({{"a", "data", 0, false, true}});
    EXPECT_EQ(entry(bad_crc, "a", &n), nullptr);
    std::string empty = make_zip({{"a", "", 0}});
    got = entry(empty, "a", &n);
    // An empty member gives a pointer and a size of 0; null is kept for failure.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(n, 0u);
    free(got);
    // The signature of an end record with nothing behind it: the reader has to check the remaining
    // length before it reads the fields.
    EXPECT_EQ(entry("PK\5\6", "a", &n), nullptr);
    EXPECT_EQ(entry("", "a", &n), nullptr);
}

}  // namespace
