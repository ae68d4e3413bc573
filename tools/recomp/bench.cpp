// quill-recomp-bench: frames per second of the native routines against the interpreter on
// the same program and the same input, side by side in one run.
//
//   quill-recomp-bench [--frames N] [IMAGE]
//
// Without IMAGE it runs the project's test cartridge with its native unit; with IMAGE, the
// unit of this build that fits it (the game's, in a build given its dump).
#include "core/apu.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "dumps/cart_load.h"
#include "native/testcart.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint8_t scripted_pad(long f) {
    if (f >= 120 && f < 124) return 0x08;                       // Start
    if (f < 200) return 0;
    uint8_t pad = (f / 60) % 2 ? 0x40 : 0x80;                   // Left, Right
    if (f % 9 == 0) pad |= 0x01;                                // A
    return pad;
}

static double run(const char* image, int native, long frames, uint64_t* picture) {
    if (nes_load(image) != 0) {
        fprintf(stderr, "bench: cannot load %s\n", image);
        exit(1);
    }
    if (native && !recomp_fits_cart()) {
        fprintf(stderr, "bench: this build has no native code for %s\n", image);
        exit(1);
    }
    sys.native = (uint8_t)native;
    auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
        nes_set_pad(0, scripted_pad(f));
        nes_set_vs_coin(f >= 60 && f < 64 ? 1 : 0);
        nes_run_frame();
        apu_flush_samples();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *picture = ppu_picture_hash();
    return frames / s;
}

int main(int argc, char** argv) {
    long frames = 3000;
    const char* image = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--frames") && i + 1 < argc) frames = atol(argv[++i]);
        else if (argv[i][0] != '-' && !image) image = argv[i];
        else {
            fprintf(stderr, "usage: quill-recomp-bench [--frames N] [IMAGE]\n");
            return 2;
        }
    }
    if (frames <= 0) return 2;
    if (!image) {
        image = testcart_rom_path();
        testcart_native_install();
    }
    uint64_t pic_i = 0, pic_n = 0;
    double interp = run(image, 0, frames, &pic_i);
    double native = run(image, 1, frames, &pic_n);
    printf("image: %s, %ld frames\n", image, frames);
    printf("interpreter: %.1f fps\n", interp);
    printf("native:      %.1f fps (%" PRIu64 " routine calls)\n", native, sys.native_calls);
    printf("ratio: %.2f (goal 1.50)\n", native / interp);
    if (pic_i != pic_n) {
        printf("the last pictures differ: %016" PRIx64 " vs %016" PRIx64 "\n", pic_i, pic_n);
        return 1;
    }
    return 0;
}
