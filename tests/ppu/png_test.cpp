// PNG writer: block layout, checksums, decoding by standard readers, failures.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "core/png.h"
#include "tests/tool_needed.h"

namespace {

// The files land in the build directory and stay there after the run; a test that uses a name
// again relies on the writer replacing the old content.
std::string tmp_path(const char* name) { return std::string(QUILL_BINARY_DIR) + "/png_test_" + name; }

// An unopenable file and an empty one both come back as an empty vector, so callers check the size
// before they index.
std::vector<uint8_t> slurp(const std::string& p) {
    std::vector<uint8_t> d;
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) return d;
    // An int, not a char: EOF has to stay distinct from the data byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back((uint8_t)c);
    fclose(f);
    return d;
}

// The cast keeps a first byte of 0x80 or more from being shifted into the sign bit of an int. Four
// readable bytes are needed at p.
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The IDAT payload of a file written by the writer (a single IDAT).
std::vector<uint8_t> idat(const std::vector<uint8_t>& f) {
    size_t pos = 8;
    while (pos + 8 <= f.size()) {
        uint32_t n = be32(&f[pos]);
        if (!memcmp(&f[pos + 4], "IDAT", 4)) return std::vector<uint8_t>(f.begin() + pos + 8, f.begin() + pos + 8 + n);
        // A chunk is length (4), type (4), n data bytes and CRC (4). The 13-byte IHDR at 8 thus
        // puts the next chunk at 8 + 25 = 33.
        pos += 12 + n;
    }
    // Also reached for an empty file, so a failed read shows up as a size mismatch in the caller.
    return {};
}

TEST(Png, OnePixelImage) {
    const uint8_t rgb[3] = {0x12, 0x34, 0x56};
    std::string p = tmp_path("1x1.png");
    ASSERT_EQ(png_write_rgb(p.c_str(), 1, 1, rgb), 0);
    std::vector<uint8_t> f = slurp(p);
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(memcmp(f.data(), "\x89PNG\r\n\x1A\n", 8), 0);
    std::vector<uint8_t> z = idat(f);
    // Zlib header, stored-block header, one filter byte plus three colour bytes, Adler-32: 15
    // bytes.
    ASSERT_EQ(z.size(), 2u + 5 + 4 + 4);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    EXPECT_EQ(z[2], 1);             // final stored block
    EXPECT_EQ(z[3] | z[4] << 8, 4); // length, then its complement
    EXPECT_EQ(z[5] | z[6] << 8, 0xFFFB);
    // Filter type 0 leads the row, so the colour bytes follow unchanged.
    EXPECT_EQ(z[7], 0);
    EXPECT_EQ(z[8], 0x12);
    // Adler-32 of 00 12 34 56: s1 = 1 + 0x9C = 0x9D, s2 = 1 + 0x13 + 0x47 + 0x9D.
    EXPECT_EQ(be32(&z[11]), (uint32_t)(0x0001 + 0x13 + 0x47 + 0x9D) << 16 | 0x9D);
}

TEST(Png, BlockSplitAt65535Bytes) {
    struct split {
        int w, h;
        size_t blocks, last_len;
    };
    // Rows of 1456 pixels are 4369 bytes filtered: 15 of them make exactly 65535.
    const split cases[] = {{1456, 15, 1, 65535}, {1456, 16, 2, 16 * 4369 - 65535}};
    for (const split& c : cases) {
        std::vector<uint8_t> rgb((size_t)c.w * c.h * 3, 0x7E);
        std::string p = tmp_path("split.png");
        ASSERT_EQ(png_write_rgb(p.c_str(), c.w, c.h, rgb.data()), 0);
        std::vector<uint8_t> z = idat(slurp(p));
        size_t pos = 2, blocks = 0, last = 0;
        bool final_seen = false;
        // The bound keeps the five header bytes inside the payload if no final block turns up.
        while (!final_seen && pos + 5 <= z.size()) {
            // Stored blocks end on a byte boundary, so the final bit and the two zero type bits
            // fill the low bits of a fresh byte: 1 for the last block, 0 before it.
            final_seen = z[pos] == 1;
            last = z[pos + 1] | z[pos + 2] << 8;
            EXPECT_EQ((z[pos + 3] | z[pos + 4] << 8), (int)(~last & 0xFFFF));
            pos += 5 + last;
            blocks++;
        }
        EXPECT_TRUE(final_seen);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(last, c.last_len);
        // Only the Adler-32 may follow. For 16 rows: 2 + 5 + 65535 + 5 + 4369 = 69916, plus 4 is
        // 69920.
        EXPECT_EQ(pos + 4, z.size());
    }
}

TEST(Png, StandardDecodersReadTheExactPixels) {
    const int w = 256, h = 240;
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    // A row is 768 bytes, a multiple of 256, so i * 7 alone would repeat in every row; i / 769
    // makes rows differ and exposes misplaced ones.
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i * 7 + i / 769);
    std::string p = tmp_path("picture.png");
    ASSERT_EQ(png_write_rgb(p.c_str(), w, h, rgb.data()), 0);
    std::string raw = tmp_path("picture.rgb");
    FILE* f = fopen(raw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(rgb.data(), 1, rgb.size(), f);
    // Closed before Python starts, since buffered bytes would otherwise be absent from the
    // reference file.
    fclose(f);
    ASSERT_TRUE(tool_installed("python3", "python3"));
    // Python's zlib checks the stream and Adler-32, struct and binascii the chunks and CRCs.
    std::string py = "python3 -c \""
                     "import sys,struct,zlib,binascii\n"
                     "d=open(sys.argv[1],'rb').read();assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
                     "p=8;z=b''\n"
                     "while p<len(d):\n"
                     " n,=struct.unpack('>I',d[p:p+4]);t=d[p+4:p+8];c=d[p+8:p+8+n]\n"
                     " assert struct.unpack('>I',d[p+8+n:p+12+n])[0]==binascii.crc32(t+c)\n"
                     " if t==b'IHDR':W,H,b,ct,_,_,_=struct.unpack('>IIBBBBB',c);assert (b,ct)==(8,2)\n"
                     " if t==b'IDAT':z+=c\n"
                     " p+=12+n\n"
                     "r=zlib.decompress(z);s=W*3+1\n"
                     "px=b''.join(r[y*s+1:(y+1)*s] for y in range(H))\n"
                     "assert all(r[y*s]==0 for y in range(H))\n"
                     "assert px==open(sys.argv[2],'rb').read()\n"
                     "\" " + p + " " + raw;
    // A failed assert or a zlib error ends Python with a nonzero status, which system() passes on.
    EXPECT_EQ(system(py.c_str()), 0);
    ASSERT_TRUE(tool_installed("identify", "imagemagick"));
    std::string id = "identify -format '%w %h' " + p + " > " + raw + ".id";
    ASSERT_EQ(system(id.c_str()), 0);
    std::vector<uint8_t> out = slurp(raw + ".id");
    EXPECT_EQ(std::string(out.begin(), out.end()), "256 240");
}

TEST(Png, FailuresAreReportedAndLeaveNoFile) {
    const uint8_t rgb[3] = {1, 2, 3};
    EXPECT_EQ(png_write_rgb("/nonexistent-folder/x/shot.png", 1, 1, rgb), -1);
    struct stat st;
    EXPECT_NE(stat("/nonexistent-folder/x/shot.png", &st), 0);
    // A full device: the open succeeds, the writes or the close do not.
    struct stat full;
    // Systems without this device skip the check.
    if (stat("/dev/full", &full) == 0) {
        // With buffered output the error may surface only at the flush on close, so the writer has
        // to check that result as well.
        EXPECT_EQ(png_write_rgb("/dev/full", 1, 1, rgb), -1);
        EXPECT_EQ(stat("/dev/full", &full), 0) << "a device is never removed";
    }
    EXPECT_EQ(png_write_rgb(tmp_path("zero.png").c_str(), 0, 1, rgb), -1);
}

}  // namespace
