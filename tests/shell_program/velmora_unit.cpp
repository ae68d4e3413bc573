// The test cartridge, natively built, with the synthetic remake image known as an edition
// (what a builder's editions file does for the real ROMs), so the remake rows of the menu
// can be seen with a remake image loaded.
#include "core/digest.h"
#include "native/testcart.h"
#include "remake/velmora_rom.h"
#include <cstdio>
#include <vector>

void shell2_install_unit() {
    testcart_native_install();
    std::vector<uint8_t> image;
    if (FILE* f = fopen(SHELL2_VELMORA, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
        fclose(f);
    }
    uint8_t d[20];
    char hex[41];
    rom_sha1(image.data(), image.size(), d);
    rom_hex(d, 20, hex);
    if (image.empty() || velmora_add_edition(hex, "Velmora (test)", nullptr) != 0)
        fprintf(stderr, "shell2: cannot make %s a known edition\n", SHELL2_VELMORA);
}
