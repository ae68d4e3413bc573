// The picture tests' world: the synthetic arcade dump on the interpreter, the synthetic
// remake image with this folder's additions loaded as a known edition, and the arcade
// PPU's state a scrolling level leaves.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_music.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "remake/velmora_track.h"
#include "remake/velmora_band.h"
#include "remake/velmora_decor.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_hud.h"
#include "remake/velmora_special.h"
#include "remake/velmora_sprites.h"
#include "remake/velmora_text.h"
#include "remake/velmora_title.h"
#include "widescreen/widescreen.h"

namespace render_world {

namespace gr = game_ram;

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> v;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
        fclose(f);
    }
    return v;
}

// The synthetic remake image with the picture tests' additions written in.
inline std::vector<uint8_t> patched_image() { return read_file(QUILL_ROM_DIR "/remake_look.sfc"); }

inline uint32_t argb_of(uint16_t bgr) {
    static snesppu_state* s = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    s->cgram[0] = bgr;
    s->inidisp = 15;
    uint32_t px;
    snesppu_line(s, 10, 0, 1, &px);
    return px;
}

struct world {
    bool ok = false;
    world() {
        std::vector<uint8_t> img = patched_image();
        if (img.size() < 0x100000) return;
        if (nes_load(QUILL_ROM_DIR "/remake_arcade.nes") != 0) return;
        uint8_t d[20];
        char hex[41];
        rom_sha1(img.data(), img.size(), d);
        rom_hex(d, 20, hex);
        velmora_add_edition(hex, "Velmora (picture test)", nullptr);
        std::string path = "/tmp/quill_render_" + std::to_string(getpid()) + ".sfc";
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(img.data(), 1, img.size(), f);
            fclose(f);
        }
        char msg[200] = "";
        int r = velmora_load(path.c_str(), msg, sizeof msg);
        unlink(path.c_str());
        if (r != 0) {
            fprintf(stderr, "velmora_load: %s\n", msg);
            return;
        }
        ok = true;
    }
};

inline world& the_world() {
    static world w;
    return w;
}

// The arcade's picture state as a scrolling level would leave it: every line shows the
// background and sprites, scrolled to the view's left edge.
inline void level_lines() {
    int vl = ram[gr::view_left_page] * 256 + ram[gr::view_left_x];
    for (int L = 0; L < 240; L++) {
        ppu.line_mask[L] = 0x1E;
        ppu.line_v[L] = (uint16_t)(((vl >> 3) & 31) | (((vl >> 8) & 1) << 10));
        ppu.line_fine_x[L] = (uint8_t)(vl & 7);
    }
}

// The arcade machine calls the remake's tracking at its three program addresses, as the
// shell has the widescreen view do for a known dump; off again with track_off.
inline void track_hook(uint16_t pc) { velmora_hook(pc); }
inline void track_on() {
    sys.native = 0;
    sys.pc_hook = track_hook;
    sys.watch_pc[0] = 0x965C;
    sys.watch_pc[1] = 0xA2D7;
    sys.watch_pc[2] = 0xADAB;
}
inline void track_off() { sys.pc_hook = nullptr; }

// As the shell has it: the widescreen view's hook, which hands every address to the
// remake's tracking first, and its page rebuilt at once. Off again with view_off.
inline void view_on() {
    widescreen_set_first_hook(track_hook);
    sys.native = 0;
    sys.pc_hook = engine_hook;
    sys.watch_pc[0] = 0xADAB;
    sys.watch_pc[1] = 0x965C;
    sys.watch_pc[2] = 0xA2D7;
    widescreen_fill_budget = 0;
}
inline void view_off() {
    sys.pc_hook = nullptr;
    widescreen_set_first_hook(nullptr);
}

struct frame_buf {
    int w, h;
    std::vector<uint32_t> px;
    frame_buf(int width, int height) : w(width), h(height), px((size_t)width * height, 0x12345678u) {}
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// The remake's registers as its own frame code would leave them: BG1 and sprites on,
// BG1 map at word 0 (64 x 32), characters at $3000 as the start-up has them; character n
// (0-63) in colour n % 15 + 1.
inline void picture_registers() {
    sb_base->snesppu.bgmode = 1;
    sb_base->snesppu.tm = 0x11;
    sb_base->snesppu.bgsc[0] = 0x01;
    sb_base->snesppu.bg12nba = 0x33;
    sb_base->snesppu.obsel = 0x03;
    snesppu_obsel(&sb_base->snesppu);
    for (int n = 0; n < 64; n++)
        for (int r = 0; r < 8; r++) {
            int c = n % 15 + 1;
            uint16_t w = (uint16_t)(0x3000 + n * 16 + r);
            vram_put(&sb_base->snesppu, w, (uint16_t)(((c & 1) ? 0xFF : 0) | ((c & 2) ? 0xFF00 : 0)));
            vram_put(&sb_base->snesppu, (uint16_t)(w + 8), (uint16_t)(((c & 4) ? 0xFF : 0) | ((c & 8) ? 0xFF00 : 0)));
        }
    for (int c = 0; c < 16; c++) sb_base->snesppu.cgram[c] = (uint16_t)(c * 0x0842 + 0x0400);
}

// Each test starts from the remake's state after its start-up (sb_base), whatever an
// earlier test of the binary changed in it.
class RemakeFrame : public ::testing::Test {
protected:
    void TearDown() override {
        if (sb_base && base_copy()) memcpy(sb_base, base_copy(), sizeof *sb_base);
    }
    static snes_sandbox* base_copy() {
        static snes_sandbox* keep = nullptr;
        if (!keep && sb_base) {
            keep = (snes_sandbox*)malloc(sizeof(snes_sandbox));
            if (keep) memcpy(keep, sb_base, sizeof *keep);
        }
        return keep;
    }
    void SetUp() override {
        ASSERT_TRUE(the_world().ok) << "the synthetic remake and arcade images could not be loaded";
        ASSERT_NE(base_copy(), nullptr);
        velmora_enabled = 1;
        memset(ram, 0, 2048);
        memset(ppu.nt_ram, 0x24, sizeof ppu.nt_ram);
        memset(ppu.palette, 0x0F, sizeof ppu.palette);
        memset(ppu.oam, 0xF8, sizeof ppu.oam);
        for (int L = 0; L < 240; L++) ppu.line_mask[L] = 0x1E, ppu.line_v[L] = 0, ppu.line_fine_x[L] = 0;
        ppu.nt_map[0] = 0;
        ppu.nt_map[1] = 0x400;
        ppu.nt_map[2] = 0;
        ppu.nt_map[3] = 0x400;
    }
};

} // namespace render_world
