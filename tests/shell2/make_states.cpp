// Writes the save states the game-shot tests load: one good state of the cartridge after
// some frames, and damaged or foreign ones that must be refused.
#include "core/cart.h"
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
    return bad;
}
