// Writes the save states the game-shot tests load: one good state of the cartridge after
// some frames, and damaged or foreign ones that must be refused. With them the pictures a
// game shot of 10 frames must show: good-10.png after loading the good state, and
// poweron-10.png ten frames after power-on (which a shot of the state must not be), in the
// colours the program draws: the board's RGB palette on a VS. cartridge, else composite;
// and as *-known.png in the colours of a known arcade dump (the VS. board with PPU type 5),
// which is what the interpreted test programs take the cartridge for.
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/palette.h"
#include "core/png.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static int write(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 1;
    size_t n = fwrite(data.data(), 1, data.size(), f);
    return fclose(f) != 0 || n != data.size();
}

static int write_picture(const std::string& path, bool known) {
    static uint32_t table[palette_entries];
    if (known) nes_palette_build_rgb(table, 5);
    else if (cart.vs) nes_palette_build_rgb(table, cart.vs_ppu);
    else nes_palette_build(table);
    std::vector<uint8_t> rgb(256 * 240 * 3);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) {
            uint32_t c = table[(ppu.line_mask[y] >> 5) * 64 + (ppu.framebuffer[256 * y + x] & 63)];
            uint8_t* o = &rgb[(size_t)(256 * y + x) * 3];
            o[0] = (uint8_t)(c >> 16);
            o[1] = (uint8_t)(c >> 8);
            o[2] = (uint8_t)c;
        }
    return png_write_rgb(path.c_str(), 256, 240, rgb.data()) != 0;
}

static int run_and_write(const std::string& name) {
    for (int i = 0; i < 10; i++) nes_run_frame();
    return write_picture(name + ".png", false) | write_picture(name + "-known.png", true);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: shell2_make_states ROM OUT_DIR\n");
        return 2;
    }
    if (cart_load(argv[1]) != 0) return 1;
    nes_power();
    for (int i = 0; i < 200; i++) nes_run_frame();
    std::vector<uint8_t> good(nes_state_size());
    if (nes_state_save(good.data(), good.size()) != 0) return 1;
    std::string d = argv[2];
    int bad = write(d + "/good.state", good);
    std::vector<uint8_t> s(good.begin(), good.end() - 1);
    bad |= write(d + "/short.state", s);
    s = good;
    s.push_back(0);
    bad |= write(d + "/long.state", s);
    s = good;
    s[0] ^= 0xFF;
    bad |= write(d + "/foreign.state", s);
    s = good;
    s[STATE_VERSION] += 1;
    bad |= write(d + "/version.state", s);
    s.assign(good.size(), 0xA5);
    memcpy(s.data(), good.data(), 8);   // the right tag and version over garbage
    bad |= write(d + "/garbage.state", s);
    bad |= write(d + "/empty.state", {});
    if (nes_state_load(good.data(), good.size()) != 0) return 1;
    bad |= run_and_write(d + "/good-10");
    nes_power();
    bad |= run_and_write(d + "/poweron-10");
    return bad;
}
