// The arcade board's MAME set: six 8 KiB chip files found by the CRC-32 their zip
// directory records, laid out behind an NES 2.0 header of the VS. System board.
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

const uint8_t romzip_vs_set_header[16] = {
    'N', 'E', 'S', 0x1A,
    2,     // PRG: 2 x 16 KiB
    2,     // CHR: 2 x 8 KiB
    0x31,  // mapper bits 0-3 = 3, vertical mirroring
    0x69,  // mapper bits 4-7 = 6 (board 99), NES 2.0, console type 1 (VS. System)
    0, 0, 0, 0, 0,
    0x05,  // VS. PPU type 5
    0, 0,
};

namespace {

// Members unpacked by earlier attempts, by archive and record number, so that trying the
// chip rows of several dumps unpacks each record once; a record that failed its check is
// remembered as failed.
struct unpacked {
    std::map<std::pair<int, uint64_t>, std::vector<uint8_t>> done;
    uint64_t budget = ZIP_SET_BUDGET;
};

// One attempt with one CRC row; the image is filled in place. 0 when all six chips were
// found and the user's archive supplied at least one of them.
int vs_set_attempt(const uint8_t* const* archives, const size_t* sizes, int count, const uint32_t* crc, uint8_t* image,
                   unpacked& cache) {
    bool found[6] = {};
    int found_count = 0;
    bool first_supplied = false;
    for (int a = 0; a < count; a++) {
        zip_dir dir;
        if (!archives[a] || !zip_dir_open(&dir, archives[a], sizes[a])) continue;
        zip_member m;
        for (uint64_t rec = 0; zip_dir_next(&dir, &m); rec++) {
            if (m.size != 8192) continue;
            for (int j = 0; j < 6; j++) {
                if (found[j] || crc[j] != m.crc32) continue;
                auto key = std::make_pair(a, rec);
                auto it = cache.done.find(key);
                if (it == cache.done.end()) {
                    // Records that merely copy a chip's CRC-32 cost an unpack each: bounded.
                    if (cache.budget < m.size) return -1;
                    cache.budget -= m.size;
                    std::vector<uint8_t> data(8192);
                    if (!zip_read(archives[a], sizes[a], &m, data.data())) data.clear();
                    it = cache.done.emplace(key, std::move(data)).first;
                }
                if (it->second.empty()) continue;
                memcpy(image + 16 + j * 8192, it->second.data(), 8192);
                found[j] = true;
                found_count++;
                if (a == 0) first_supplied = true;
            }
            if (found_count == 6) return first_supplied ? 0 : -1;
        }
    }
    return -1;
}

}  // namespace

int romzip_vs_set(const uint8_t* const* archives, const size_t* sizes, int count, int variant, uint8_t** out_image,
                  size_t* out_size, int* out_variant) {
    uint64_t eocd;
    if (count < 1 || !archives || !sizes || !archives[0] || !find_eocd(archives[0], sizes[0], &eocd)) return -1;
    if (variant < 0 || variant > 1) return -2;
    unpacked cache;
    // Every known row of the variant asked for, then every row of the other: each recorded
    // dump brings rows of its own.
    for (int attempt = 0; attempt < 2; attempt++) {
        int v = attempt == 0 ? variant : 1 - variant;
        for (int i = 0; i < identity_chip_row_count(); i++) {
            int row = -1;
            const uint32_t* crc = identity_chip_row_at(i, &row);
            if (row != v) continue;
            uint8_t* image = (uint8_t*)calloc(1, VS_SET_IMAGE_SIZE);
            if (!image) return -2;
            if (vs_set_attempt(archives, sizes, count, crc, image, cache) != 0) {
                free(image);
                continue;
            }
            memcpy(image, romzip_vs_set_header, sizeof romzip_vs_set_header);
            *out_image = image;
            *out_size = VS_SET_IMAGE_SIZE;
            if (out_variant) *out_variant = v;
            return 0;
        }
    }
    return -2;
}
