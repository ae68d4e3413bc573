// The zip reader: listing, the picker with a judge, and set assembly over one or two
// archives.
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include "tests/fuzz/fuzz_reach.h"
#include <cstdlib>
#include <cstring>

static int judge(const char* name, const uint8_t* data, size_t size, void*) {
    if (strlen(name) > 259) abort();
    return size ? data[0] % 3 : 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // CRC-32 of 8 KiB of zeros and of 8 KiB of $FF, so seeds can hold a set.
    uint32_t row0[6] = {0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994};
    uint32_t row1[6] = {0xD8F49994, 0xB4293435, 0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994};
    identity_set_chip_crc(0, row0);
    identity_set_chip_crc(1, row1);
    fuzz_reach_init("fuzz_zip", "a member's CRC-32 check (picked or assembled into a set)");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* out = nullptr;
    size_t out_size = 0;
    bool reached = false;
    if (romzip_pick(data, size, 1, 1 << 20, judge, nullptr, &out, &out_size) == 0) {
        reached = true;
        volatile uint8_t last = out[out_size - 1];
        (void)last;
        free(out);
    }
    char name[32];
    uint64_t member_size;
    for (int i = 0; i < 100000 && romzip_entry(data, size, i, name, sizeof name, &member_size); i++) {
    }
    const uint8_t* archives[2] = {data, data};
    size_t sizes[2] = {size, size / 2};
    uint8_t* image = nullptr;
    size_t image_size = 0;
    for (int count = 1; count <= 2; count++) {
        if (romzip_vs_set(archives, sizes, count, count - 1, &image, &image_size, nullptr) == 0) {
            if (image_size != VS_SET_IMAGE_SIZE) abort();
            free(image);
            reached = true;
        }
    }
    fuzz_reach(reached);
    return 0;
}
