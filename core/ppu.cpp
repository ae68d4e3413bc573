// Placeholder until the PPU lands: a frame is 89,342 dots, frame_done at line 240.
#include "core/ppu.h"
#include <cstring>
ppu_state ppu;
uint8_t ppu_no_sprite_limit;
void ppu_power() { memset(&ppu, 0, sizeof ppu); }
void ppu_reset() {}
void ppu_run_to(uint64_t target) {
    while (ppu.dot_clock < target) {
        ppu.dot_clock++;
        if (++ppu.dot > 340) { ppu.dot = 0; if (++ppu.scanline > 261) { ppu.scanline = 0; ppu.frame++; } if (ppu.scanline == 240) ppu.frame_done = 1; }
    }
}
uint8_t ppu_reg_read(int) { return 0; }
void ppu_reg_write(int, uint8_t) {}
void ppu_oam_dma(uint8_t) {}
uint64_t ppu_picture_hash() {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : ppu.framebuffer) { h ^= b; h *= 0x100000001b3ull; }
    return h;
}
