// Fuzz target for the snapshot loader: a state file is outside input. Inputs
// of a whole image or more are loaded as they are (the run is seeded with real
// snapshots, so mutations of whole images reach every check); shorter ones are
// patches (offset low, offset high, byte) over a valid image of a running
// program, where an offset with bit 15 set falls in the device fields the
// loader checks rather than anywhere in the image (mostly memory). An accepted
// image must run a frame cleanly; a refused one must leave the machine exactly
// as it was.
//   QUILL_STATE_SEEDS=DIR fuzz_state   writes the seed snapshots into DIR and ends.
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "dumps/cart_load.h"
#include "tests/fuzz/fuzz_reach.h"
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static uint8_t base[nes_state_bytes];
static uint8_t img[nes_state_bytes];
static uint8_t before[nes_state_bytes];
static uint8_t after[nes_state_bytes];

// The image's device fields: CPU, PPU registers with OAM and palette, the PPU's
// name-table map, position, clocks and sprite units, APU, board.
static const uint32_t fields[][2] = {
    {STATE_CPU, STATE_RAM},
    {STATE_PPU, STATE_PPU + offsetof(ppu_state, nt_ram)},
    {STATE_PPU + offsetof(ppu_state, nt_map), STATE_APU},
    {STATE_APU, STATE_WRAM},
};

static uint32_t patch_offset(uint32_t k) {
    if (!(k & 0x8000)) return k % nes_state_bytes;
    uint32_t total = 0;
    for (const auto& f : fields) total += f[1] - f[0];
    k = (k & 0x7FFF) % total;
    for (const auto& f : fields) {
        if (k < f[1] - f[0]) return f[0] + k;
        k -= f[1] - f[0];
    }
    return 0;
}

// Snapshots of the program at moments that differ in every device: frame ends,
// mid-picture, in the vertical blank, with pads held; each one a file. And a
// few patch inputs, so that short inputs keep their share of the run.
static void write_seeds(const char* dir) {
    int n = 0;
    auto write = [&](const char* what, const uint8_t* data, size_t size) {
        std::string path = std::string(dir) + "/" + std::to_string(n++) + "-" + what;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
            fprintf(stderr, "fuzz_state: cannot write %s\n", path.c_str());
            exit(1);
        }
    };
    auto save = [&](const char* what) {
        nes_state_save(img, sizeof img);
        write(what, img, sizeof img);
    };
    const uint8_t patches[][9] = {
        {0x10, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x34, 0x92, 0xFF, 0x01, 0x81, 0x07, 0xA0, 0x84, 0x40},
        {0x00, 0x00, 0x51, 0x3A, 0x85, 0x02, 0x77, 0xC3, 0x10},
    };
    for (const auto& p : patches) write("patch", p, sizeof p);
    nes_power();
    for (int i = 0; i < 20; i++) nes_run_frame();
    save("frame20");
    for (int i = 0; i < 3000; i++) cpu_step();
    save("picture");
    while (ppu.scanline < 245) cpu_step();
    save("vblank");
    while (ppu.scanline != 261 || ppu.dot < 280) cpu_step();
    save("prerender");
    nes_set_pad(0, 0x81);
    nes_set_pad(1, 0x0C);
    for (int i = 0; i < 40; i++) nes_run_frame();
    for (int i = 0; i < 777; i++) cpu_step();
    save("pads");
    exit(0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (nes_load(QUILL_ROM_DIR "/state_render.nes") != 0) {
        fprintf(stderr, "fuzz_state: cannot load the test program\n");
        abort();
    }
    if (const char* dir = getenv("QUILL_STATE_SEEDS")) write_seeds(dir);
    for (int i = 0; i < 20; i++) nes_run_frame();
    nes_state_save(base, sizeof base);
    fuzz_reach_init("fuzz_state", "the bank-window check of a whole image");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* in = img;
    size_t len = sizeof img;
    bool whole = size >= nes_state_bytes;
    if (whole) {
        in = data;
        len = size;
    } else {
        memcpy(img, base, sizeof img);
        for (size_t i = 0; i + 3 <= size; i += 3) img[patch_offset(data[i] | data[i + 1] << 8)] = data[i + 2];
    }
    nes_state_save(before, sizeof before);
    int r = nes_state_load(in, len);
    // The window check comes after every field check: reaching it means the
    // image got through all of them.
    const char* why = nes_state_error();
    fuzz_reach(whole && (r == 0 || (why && strcmp(why, "bank window outside the image") == 0)));
    if (r == 0) {
        nes_run_frame();
        if (nes_state_load(base, sizeof base) != 0) abort();
    } else {
        nes_state_save(after, sizeof after);
        if (memcmp(before, after, sizeof before) != 0) {
            fprintf(stderr, "fuzz_state: a refused image changed the machine (%s)\n", why);
            abort();
        }
    }
    return 0;
}
