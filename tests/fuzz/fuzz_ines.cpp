// The cartridge loader on any file content: iNES images and zips holding one or a set.
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include "tests/fuzz/fuzz_reach.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Chip rows of the seed set, so that set assembly is reached too.
    uint32_t crcs[6] = {0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994, 0xD8F49994};
    identity_set_chip_crc(0, crcs);
    fuzz_reach_init("fuzz_ines", "an accepted cartridge");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What cart_load does once the file is in memory; the folder does not exist, so the
    // search for a parent set beside the file finds nothing.
    const char* path = "/nonexistent-quill-fuzz/quilrnara.zip";
    if (size < 22 || size > (64u << 20)) {
        fuzz_reach(false);
        return 0;
    }
    int loaded = -1;
    if (romzip_is_zip(data, size)) {
        uint8_t* image = nullptr;
        size_t image_size = 0;
        if (unzip_dump(path, data, size, &image, &image_size) == 0) {
            loaded = cart_load_image(path, image, image_size);
            free(image);
        }
    } else {
        loaded = cart_load_image(path, data, size);
    }
    fuzz_reach(loaded == 0);
    if (cart.prg) {
        // Touch the whole image the load left, as the boards would.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < cart.prg_size; i += 4096) sum = (uint8_t)(sum + cart.prg[i]);
        for (uint32_t i = 0; i < cart.chr_size; i += 1024) sum = (uint8_t)(sum + cart.chr[i]);
        cart_known_name();
    }
    return 0;
}
