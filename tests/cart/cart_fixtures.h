// Helpers of the cartridge tests: generated data, temporary folders, iNES images and
// zips written at test time by tests/cart/zipgen.py.
#pragma once
#include <gtest/gtest.h>
#include "core/digest.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

typedef std::vector<uint8_t> bytes;

// The same bytes as zipgen.py pattern().
inline bytes pattern_bytes(size_t n, unsigned seed = 0) {
    bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)((((i + seed) * 131) ^ ((i + seed) >> 7) ^ 0x5A) & 0xFF);
    return b;
}

inline void write_file(const std::string& path, const bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) {
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    }
    fclose(f);
}

inline bytes read_file(const std::string& path) {
    bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
    fclose(f);
    return b;
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The temporary name the player's-file writer uses in this process.
inline std::string temp_of(const std::string& path) { return path + ".tmp" + std::to_string(getpid()); }

// A fresh folder removed with its contents at the end of the test.
struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/quill-cart-XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~temp_dir() {
        if (path != "/tmp") {
            std::string cmd = "rm -rf '" + path + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
        }
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool have_python() { return system("python3 -c pass >/dev/null 2>&1") == 0; }

// The zips are the test's fixture: without python3 to write them the test fails.
#define REQUIRE_PYTHON() \
    if (!have_python()) GTEST_FAIL() << "python3 is needed to write the test zips (scripts/install-deps.sh)"

inline int zipgen(const std::string& args) {
    std::string cmd = "python3 '" QUILL_SOURCE_DIR "/tests/cart/zipgen.py' " + args;
    return system(cmd.c_str());
}

// One member of a zip to write: name, content and how it is stored.
struct zip_member_desc {
    std::string name;
    bytes data;
    int method = 0;              // 0 stored, 8 deflated, anything else as given
    std::string strategy = "default";
    int flags = 0;
    bool descriptor = false;
    bool bad_crc = false;
    int comp_delta = 0;
    long long crc = -1;          // the CRC-32 recorded, when not the data's own
};

// Writes the zip through zipgen.py (our writer, or Python's zipfile when use_zipfile).
inline void make_zip(const temp_dir& dir, const std::string& out, const std::vector<zip_member_desc>& members,
                     int comment = 0, int trailing = 0, bool use_zipfile = false) {
    static int serial = 0;
    std::string json = "{\"out\":\"" + out + "\",\"comment\":" + std::to_string(comment) +
                       ",\"trailing\":" + std::to_string(trailing) + ",\"zipfile\":" + (use_zipfile ? "true" : "false") +
                       ",\"members\":[";
    for (size_t i = 0; i < members.size(); i++) {
        const zip_member_desc& m = members[i];
        std::string file = dir / ("member" + std::to_string(serial++) + ".bin");
        write_file(file, m.data);
        json += std::string(i ? "," : "") + "{\"name\":\"" + m.name + "\",\"file\":\"" + file +
                "\",\"method\":" + std::to_string(m.method) + ",\"strategy\":\"" + m.strategy +
                "\",\"flags\":" + std::to_string(m.flags) + ",\"descriptor\":" + (m.descriptor ? "true" : "false") +
                ",\"bad_crc\":" + (m.bad_crc ? "true" : "false") + ",\"comp_delta\":" + std::to_string(m.comp_delta) + ",\"crc\":" + std::to_string(m.crc) + "}";
    }
    json += "]}";
    std::string layout = dir / ("layout" + std::to_string(serial++) + ".json");
    write_file(layout, bytes(json.begin(), json.end()));
    ASSERT_EQ(zipgen("zip '" + layout + "'"), 0);
}

// An iNES image: header fields as given, PRG and CHR filled with distinct patterns.
inline bytes make_ines(int prg_16k, int chr_8k, uint8_t flags6 = 0, uint8_t flags7 = 0, const uint8_t* tail8 = nullptr,
                       unsigned seed = 1) {
    bytes h(16, 0);
    h[0] = 'N'; h[1] = 'E'; h[2] = 'S'; h[3] = 0x1A;
    h[4] = (uint8_t)prg_16k;
    h[5] = (uint8_t)chr_8k;
    h[6] = flags6;
    h[7] = flags7;
    if (tail8)
        for (int i = 0; i < 8; i++) h[8 + i] = tail8[i];
    if (flags6 & 4) h.insert(h.end(), 512, 0xEE);
    bytes body = pattern_bytes((size_t)prg_16k * 16384 + (size_t)chr_8k * 8192, seed);
    h.insert(h.end(), body.begin(), body.end());
    return h;
}

inline std::string hex_of(const uint8_t* d, int n) {
    std::string s;
    char b[3];
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Chip j of an iNES image of the arcade board's six 8 KiB chips (four PRG, then two CHR).
inline bytes image_chip(const bytes& img, int j) {
    return bytes(img.begin() + 16 + j * 8192, img.begin() + 16 + (j + 1) * 8192);
}

// SHA-1 text of an image's PRG and CHR (its header left out), as the loader digests it.
inline std::string image_sha1(const bytes& img) {
    uint8_t d[20];
    rom_sha1(img.data() + 16, img.size() - 16, d);
    return hex_of(d, 20);
}
