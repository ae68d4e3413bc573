// Placeholder until the loader lands: plain iNES, no checks beyond the header.
#include "core/cart.h"
#include <cstdlib>
#include <cstring>
cart_state cart;
FILE* nes_fopen(const char* path, const char* mode) { return fopen(path, mode); }
int cart_load(const char* path) {
    FILE* f = nes_fopen(path, "rb");
    if (!f) return -1;
    uint8_t h[16];
    if (fread(h, 1, 16, f) != 16 || memcmp(h, "NES\x1A", 4)) { fclose(f); return -1; }
    free(cart.prg); free(cart.chr);
    memset(&cart, 0, sizeof cart);
    cart.prg_size = h[4] * 16384; cart.chr_size = h[5] * 8192;
    cart.prg = (uint8_t*)malloc(cart.prg_size ? cart.prg_size : 1);
    cart.chr = cart.chr_size ? (uint8_t*)malloc(cart.chr_size) : nullptr;
    size_t got = fread(cart.prg, 1, cart.prg_size, f);
    if (cart.chr) got += fread(cart.chr, 1, cart.chr_size, f);
    fclose(f);
    cart.mapper = (h[6] >> 4) | (h[7] & 0xF0);
    cart.vs = h[7] & 1; cart.vs_ppu = cart.vs ? 0 : -1; cart.vertical = h[6] & 1;
    return got == cart.prg_size + cart.chr_size ? 0 : -1;
}
const char* cart_known_name() { return nullptr; }
int cart_battery_size() { return cart.mmc6 ? 1024 : 8192; }
int cart_load_battery(const char*) { return -1; }
int cart_save_battery(const char*) { return 0; }
