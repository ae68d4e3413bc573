// Shared helpers of the remake tests: the synthetic images, temporary files, a stored zip.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "core/digest.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_music.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_track.h"

// Gives the tests their files and images: it reads and writes whole files, names temporary ones
// after the process, computes digests as text and builds zips in memory. The load helpers join
// these together: an image is registered by its digest, written to a temporary file, loaded from
// there by velmora_load, and the file is removed. A file that cannot be opened reads as an empty
// vector, so callers check the size.
inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> v;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
        fclose(f);
    }
    return v;
}

inline std::string temp_path(const char* name) {
    // The process id keeps parallel test runs apart; within one process the same name gives the
    // same path, and a later write replaces the file.
    return std::string("/tmp/quill_remake_") + std::to_string(getpid()) + "_" + name;
}

inline std::string write_temp(const char* name, const std::vector<uint8_t>& data) {
    std::string p = temp_path(name);
    if (FILE* f = fopen(p.c_str(), "wb")) {
        if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    return p;
}

inline std::string sha1_text(const uint8_t* data, size_t n) {
    uint8_t d[20];
    // 20 bytes make 40 hex digits, and one more place holds the terminator that the conversion to
    // std::string needs.
    char hex[41];
    rom_sha1(data, n, d);
    rom_hex(d, 20, hex);
    return hex;
}

inline std::vector<uint8_t> remake_image() { return read_bytes(QUILL_ROM_DIR "/remake_image.sfc"); }
inline std::vector<uint8_t> arcade_image() { return read_bytes(QUILL_ROM_DIR "/remake_arcade.nes"); }

// Installs the image's digest as a known edition (what a builder's editions file does).
inline void know(const std::vector<uint8_t>& image, const reloc_row* moved = nullptr) {
    // The digest covers the whole vector, so pass the image without a copier header.
    velmora_add_edition(sha1_text(image.data(), image.size()).c_str(), "Velmora (test)", moved);
}

struct zip_entry_spec {
    std::string name;
    std::vector<uint8_t> data;
    uint16_t method;  // written as given; the data are always stored
};

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
    // Low byte first, as zip fields are stored; bits above the 16th are dropped.
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

inline std::vector<uint8_t> make_zip(const std::vector<zip_entry_spec>& members) {
    std::vector<uint8_t> z, dir;
    for (const zip_entry_spec& m : members) {
        // Taken before the local header is appended, since the directory entry must point at that
        // header's first byte. After one member with a 5-letter name and 10 bytes of data, the
        // next starts at 30 + 5 + 10 = 45.
        uint32_t off = (uint32_t)z.size();
        uint32_t crc = rom_crc32(m.data.data(), m.data.size());
        uint32_t size = (uint32_t)m.data.size();
        put32(z, 0x04034B50);
        for (uint32_t v : {20u, 0u, (uint32_t)m.method}) put16(z, v);
        put32(z, 0);
        put32(z, crc);
        put32(z, size);
        // Packed and unpacked size are the same because the data are stored, whatever method the
        // entry claims.
        put32(z, size);
        put16(z, (uint32_t)m.name.size());
        put16(z, 0);
        z.insert(z.end(), m.name.begin(), m.name.end());
        z.insert(z.end(), m.data.begin(), m.data.end());
        put32(dir, 0x02014B50);
        for (uint32_t v : {20u, 20u, 0u, (uint32_t)m.method}) put16(dir, v);
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, size);
        put32(dir, size);
        for (uint32_t v : {(uint32_t)m.name.size(), 0u, 0u, 0u, 0u}) put16(dir, v);
        put32(dir, 0);
        put32(dir, off);
        dir.insert(dir.end(), m.name.begin(), m.name.end());
    }
    // Must be read before the directory is appended, while z still ends where the directory will
    // begin.
    uint32_t dir_off = (uint32_t)z.size();
    z.insert(z.end(), dir.begin(), dir.end());
    put32(z, 0x06054B50);
    for (uint32_t v : {0u, 0u, (uint32_t)members.size(), (uint32_t)members.size()}) put16(z, v);
    put32(z, (uint32_t)dir.size());
    put32(z, dir_off);
    put16(z, 0);
    return z;
}

// Loads an image whose edition is already known; 0 on success.
inline int load_synthetic_known(const std::vector<uint8_t>& image, const char* name = "remake.sfc") {
    char msg[200] = "";
    std::string p = write_temp(name, image);
    int r = velmora_load(p.c_str(), msg, sizeof msg);
    // The file goes away whether or not the load succeeded, so nothing may read it again
    // afterwards.
    unlink(p.c_str());
    return r;
}

// Loads an image as a known edition; 0 on success.
inline int load_synthetic(const std::vector<uint8_t>& image, const char* name = "remake.sfc") {
    know(image);
    return load_synthetic_known(image, name);
}
