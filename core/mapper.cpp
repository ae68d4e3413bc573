// Placeholder until the boards land: NROM only.
#include "core/mapper.h"
#include "core/cart.h"
#include "core/ppu.h"
mapper_state mapper;
static uint8_t empty_bank[8192];
void mapper_init() { mapper = mapper_state{}; mapper_reset(); }
void mapper_reset() { mapper_update_pointers(); }
void mapper_update_pointers() {
    uint32_t p = cart.prg_size / 8192;
    for (int i = 0; i < 4; i++) mapper.prg_ptr[i] = p ? cart.prg + (i % p) * 8192 : empty_bank;
    for (int i = 0; i < 8; i++) mapper.chr_ptr[i] = cart.chr_size ? cart.chr + (i % (cart.chr_size / 1024)) * 1024 : cart.chr_ram + i * 1024;
}
void mapper_write_rom(uint16_t, uint8_t) {}
uint8_t mapper_read_wram(uint16_t addr) { return addr >= 0x6000 ? cart.wram[addr & 0x1FFF] : 0; }
void mapper_write_wram(uint16_t addr, uint8_t v) { if (addr >= 0x6000) cart.wram[addr & 0x1FFF] = v; }
void mapper_ppu_addr(uint16_t) {}
uint8_t* mapper_chr_bank_ptr(int n) { return cart.chr_size ? cart.chr + (n % (cart.chr_size / 1024)) * 1024 : cart.chr_ram + (n & 7) * 1024; }
void mapper_set_mirroring(int) {}
