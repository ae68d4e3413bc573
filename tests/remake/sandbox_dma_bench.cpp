// Developer benchmark (not part of the test run): what one sandbox call costs at a given
// step limit, for a routine that keeps the DMA busy against one that does not. A DMA byte
// counts as an eighth of a step, so at the same limit both should take about as long.
//
//   cmake --build build --target sandbox_dma_bench && build/tests/remake/sandbox_dma_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "remake_fixture.h"
#include "dumps/recstore.h"

namespace {

constexpr uint32_t code_at = 0x7E2000;   // the routines run from work RAM
constexpr int limit = 400000;

// An endless loop of plain instructions (loads and stores in work RAM).
const std::vector<uint8_t> plain = {0xE2, 0x30, 0xAD, 0x00, 0x01, 0x8D, 0x01, 0x01, 0xE8, 0x80, 0xF7};

// An endless loop of DMAs on channel 0: control, B register, source address, bytes (a ROM
// source moves its bank's 32 KiB, the rest 65,536 bytes).
std::vector<uint8_t> dma_loop(uint8_t ctrl, uint8_t reg, uint32_t src) {
    uint16_t count = (src & 0x8000) ? 0x8000 : 0;
    std::vector<uint8_t> c = {0xE2, 0x30, 0xA9, 0x00, 0x48, 0xAB};   // sep #$30, data bank 0
    auto put = [&](uint16_t at, uint8_t v) {
        for (uint8_t b : {(uint8_t)0xA9, v, (uint8_t)0x8D, (uint8_t)at, (uint8_t)(at >> 8)}) c.push_back(b);
    };
    size_t loop = c.size();
    put(0x2181, 0);   // the WRAM port into bank $7F, away from the code
    put(0x2182, 0);
    put(0x2183, 1);
    put(0x4300, ctrl);
    put(0x4301, reg);
    put(0x4302, (uint8_t)src);
    put(0x4303, (uint8_t)(src >> 8));
    put(0x4304, (uint8_t)(src >> 16));
    put(0x4305, (uint8_t)count);
    put(0x4306, (uint8_t)(count >> 8));
    put(0x420B, 1);
    c.push_back(0x80);
    c.push_back((uint8_t)(loop - (c.size() + 1)));
    return c;
}

double time_call(const std::vector<uint8_t>& code, int64_t* dma_bytes) {
    snes_sandbox* s = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    std::vector<double> ms;
    for (int round = 0; round < 25; round++) {
        memcpy(s, sb_base, sizeof *s);
        memcpy(s->wram + (code_at & 0xFFFF), code.data(), code.size());
        int64_t before = snes_dma_bytes;
        auto t0 = std::chrono::steady_clock::now();
        snes_call(s, code_at, 1, limit);
        auto t1 = std::chrono::steady_clock::now();
        *dma_bytes = snes_dma_bytes - before;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    free(s);
    return *std::min_element(ms.begin(), ms.end());   // the least disturbed by other work
}

} // namespace

int main() {
    recstore_open(nullptr, nullptr, 0);
    std::vector<uint8_t> image = remake_image();
    if (image.size() != 0x100000 || load_synthetic(image) != 0) {
        fprintf(stderr, "cannot load the synthetic remake image\n");
        return 1;
    }
    struct row { const char* what; std::vector<uint8_t> code; };
    const row rows[] = {
        {"no DMA", plain},
        {"ROM to VRAM, word pattern", dma_loop(0x01, 0x18, 0x038000)},
        {"WRAM to VRAM, word pattern", dma_loop(0x01, 0x18, 0x7F0000)},
        {"ROM to VRAM low bytes", dma_loop(0x00, 0x18, 0x038000)},
        {"fixed byte to VRAM (clear)", dma_loop(0x09, 0x18, 0x038000)},
        {"ROM to CGRAM", dma_loop(0x00, 0x22, 0x038000)},
        {"ROM to OAM", dma_loop(0x00, 0x04, 0x038000)},
        {"ROM to WRAM port", dma_loop(0x00, 0x80, 0x038000)},
        {"WRAM port to WRAM", dma_loop(0x80, 0x80, 0x7F0000)},
        {"ROM to the sound ports", dma_loop(0x04, 0x40, 0x038000)},
        {"ROM to a scroll register", dma_loop(0x00, 0x0D, 0x038000)},
        {"I/O registers to VRAM", dma_loop(0x01, 0x18, 0x002100)},
    };
    printf("%-30s %10s %12s %12s\n", "routine", "ms", "DMA bytes", "ns/byte");
    for (const row& r : rows) {
        int64_t bytes = 0;
        double ms = time_call(r.code, &bytes);
        printf("%-30s %10.2f %12lld %12.2f\n", r.what, ms, (long long)bytes, bytes ? ms * 1e6 / (double)bytes : 0.0);
    }
    velmora_unload();
    return 0;
}
