// The picture processing unit. (Record completed by the PPU's own code.)
#pragma once
#include <cstdint>

struct ppu_state {
    uint8_t ctrl;
    uint8_t mask;
    uint8_t status;
    uint8_t oam_addr;
    uint16_t v;
    uint16_t t;
    uint8_t fine_x;
    uint8_t w;
    uint8_t read_buffer;
    uint8_t io_latch;
    uint8_t oam[256];
    uint8_t palette[32];
    uint8_t nt_ram[4096];
    uint16_t nt_map[4];
    int32_t scanline;
    int32_t dot;
    uint64_t dot_clock;
    uint64_t frame;
    uint8_t odd;
    uint8_t frame_done;
    uint8_t line_mask[240];
    uint8_t framebuffer[256 * 240];
};

extern ppu_state ppu;

void ppu_power();
void ppu_reset();
void ppu_run_to(uint64_t target_dot);
uint8_t ppu_reg_read(int reg);
void ppu_reg_write(int reg, uint8_t value);
void ppu_oam_dma(uint8_t page);
