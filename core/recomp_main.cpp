// The native routine runtime: the installed unit, the dispatcher and the fit test.
#include "core/recomp.h"
#include "core/cart.h"
#include "core/digest.h"
#include <cstdlib>
#include <cstring>

#ifdef QUILL_NATIVE_GAME
static const recomp_unit* recomp_unit_now = &unit_prg_8000;
#else
static const recomp_unit* recomp_unit_now = nullptr;
#endif

void recomp_install_unit(const recomp_unit* unit) { recomp_unit_now = unit; }

const recomp_unit* recomp_installed_unit() { return recomp_unit_now; }

int recomp_run() {
    const recomp_unit* u = recomp_unit_now;
    if (cpu.pc < 0x8000 || cpu.jammed || !u) return 0;
    uint16_t k = u->entry[cpu.pc - 0x8000];
    if (k == 0 || k > u->count) return 0;
    sys.native_calls++;
    u->funcs[k - 1]();
    return 1;
}

int recomp_fits_cart() {
    const recomp_unit* u = recomp_unit_now;
    if (!u || !u->sha1 || !cart.prg || cart.prg_size == 0) return 0;
    if (strcmp(cart.sha1_hex, u->sha1) == 0) return 1;
    if (!u->sha1_masked || cart.prg_size != 0x8000) return 0;
    uint32_t chr = cart.chr ? cart.chr_size : 0;
    uint8_t* buf = (uint8_t*)malloc(0x8000 + (size_t)chr);
    if (!buf) return 0;
    memcpy(buf, cart.prg, 0x8000);
    if (chr) memcpy(buf + 0x8000, cart.chr, chr);
    if (u->operands)
        for (const uint16_t* op = u->operands; *op; op++)
            if (*op >= 0x8000) buf[*op - 0x8000] = 0;
    uint8_t digest[20];
    char text[41];
    rom_sha1(buf, 0x8000 + (uint64_t)chr, digest);
    free(buf);
    rom_hex(digest, 20, text);
    return strcmp(text, u->sha1_masked) == 0;
}

void recomp_idle(uint32_t per_pass) {
    if (cpu.nmi || !cpu.i || cpu.i_delay || cpu.pending || ppu.frame_done || apu_mask_hook || sys.sandbox) return;
    // Dots from the PPU's position (the next dot it runs) to the first that can stop the
    // loop: line 240 dot 0 ends the picture, line 241 dot 1 raises the NMI; from there on
    // the pre-render line's last dots are left to single passes (the odd frame's short dot).
    int64_t l = ppu.scanline, d = ppu.dot, dots;
    if (l < 240 || (l == 240 && d == 0)) dots = (240 - l) * 341 - d;
    else if (l == 240 || (l == 241 && d <= 1)) dots = (241 - l) * 341 + 1 - d;
    else dots = (261 - l) * 341 + 320 - d;
    int64_t pass = 3 * (int64_t)per_pass;
    if (dots <= pass) return;
    uint64_t k = (uint64_t)((dots - pass) / pass);
    if (k == 0) return;
    cpu.cycles += k * per_pass;
    sys.instructions += k;
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
    cpu_poll();
}
