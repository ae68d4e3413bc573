// The cartridge record the boards read, its battery RAM's file, and the UTF-8 file opening
// both use; a dump is loaded into the record above the machine.
#include "core/cart.h"
#include "platform/files.h"
#include <cerrno>
#include <cstdio>

cart_state cart;

namespace {

// UTF-16 units of a UTF-8 text including its terminator, or -1 when it is not valid
// UTF-8 (overlong forms, surrogates and code points above U+10FFFF included).
long utf16_units(const char* s, long limit) {
    long units = 1;
    const uint8_t* p = (const uint8_t*)s;
    while (*p) {
        uint32_t c = *p;
        int more;
        uint32_t min;
        if (c < 0x80) { more = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { more = 1; c &= 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { more = 2; c &= 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { more = 3; c &= 0x07; min = 0x10000; }
        else return -1;
        p++;
        for (int k = 0; k < more; k++, p++) {
            if ((*p & 0xC0) != 0x80) return -1;
            c = c << 6 | (*p & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
        units += c >= 0x10000 ? 2 : 1;
        if (units > limit) return -1;
    }
    return units;
}

} // namespace

FILE* nes_fopen(const char* path, const char* mode) {
    if (!path || !mode || utf16_units(path, 4096) < 0 || utf16_units(mode, 16) < 0) {
        errno = EILSEQ;
        return nullptr;
    }
    return plat_fopen(path, mode);
}

int cart_battery_size() { return cart.mmc6 ? 1024 : 8192; }

int cart_load_battery(const char* path) {
    FILE* f = nes_fopen(path, "rb");
    if (!f) return -1;
    size_t want = (size_t)cart_battery_size();
    size_t got = fread(cart.wram, 1, want, f);
    fclose(f);
    return got == want ? 0 : -1;
}

int cart_save_battery(const char* path) {
    if (!cart.battery) return 0;
    // Battery RAM is the player's data: a crash or a full disk must never leave a
    // truncated file.
    return plat_write_file_atomic(path, cart.wram, (size_t)cart_battery_size());
}

