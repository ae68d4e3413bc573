// Placeholder until the PPU lands: a frame is 89,342 dots, frame_done at line 240.
#include "core/ppu.h"
ppu_state ppu;
void ppu_power() { ppu = ppu_state{}; }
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
