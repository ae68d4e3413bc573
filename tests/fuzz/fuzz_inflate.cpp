// The DEFLATE decoder: the first two bytes give the output size, the rest is the stream.
#include "dumps/romzip.h"
#include "tests/fuzz/fuzz_reach.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_reach_init("fuzz_inflate", "the end of a stream of exactly the stated size");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        fuzz_reach(false);
        return 0;
    }
    size_t out_size = (size_t)data[0] | (size_t)data[1] << 8;
    // Exactly the stated size, so that AddressSanitizer sees any write past it.
    uint8_t* out = (uint8_t*)malloc(out_size ? out_size : 1);
    fuzz_reach(romzip_inflate(data + 2, size - 2, out, out_size) == 1);
    free(out);
    return 0;
}
