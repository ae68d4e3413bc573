// The native routine runtime: the installed unit, the dispatcher and the fit test.
#include "core/recomp.h"
#include "core/cart.h"
#include "core/digest.h"
#include <cstdlib>
#include <cstring>

static const recomp_unit* recomp_unit_now = nullptr;

void recomp_install_unit(const recomp_unit* unit) { recomp_unit_now = unit; }

const recomp_unit* recomp_installed_unit() { return recomp_unit_now; }

int recomp_run() {
    const recomp_unit* u = recomp_unit_now;
    if (cpu.pc < 0x8000 || cpu.jammed || !u) return 0;
    uint16_t k = u->entry[cpu.pc - 0x8000];
    if (k == 0 || k > u->count) return 0;
    recomp_plan();
    // Where the frame run would call the dispatcher again right away (nothing pending, the
    // picture not complete, the next instruction owned by a routine), the next routine runs
    // from here, with the devices still deferred.
    for (;;) {
        sys.native_calls++;
        u->funcs[k - 1]();
        if (recomp_single_dispatch || ppu.frame_done || cpu.pending || cpu.jammed || cpu.pc < 0x8000) break;
        k = u->entry[cpu.pc - 0x8000];
        if (k == 0 || k > u->count) break;
    }
    recomp_settle();
    return 1;
}

uint8_t recomp_single_dispatch;

uint64_t recomp_deadline;

void recomp_plan() {
    // The channel-mask hook is asked after every catch-up, so its answers depend on how
    // often they come: with it nothing is deferred.
    if (apu_mask_hook || sys.sandbox || ppu.frame_done || ppu.dot_clock != 3 * cpu.cycles || apu.clock != cpu.cycles) {
        recomp_deadline = 0;
        return;
    }
    uint64_t p = ppu_next_event_dot() / 3, a = apu_next_event_cycle();
    recomp_deadline = p < a ? p : a;
}

void recomp_idle_storm(uint16_t ret) {
    recomp_plan();
    if (!recomp_deadline) return;
    idle_storm_skip(ret, recomp_deadline);
    recomp_settle();
}

int recomp_sync_full() {
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
    cpu_poll();
    recomp_plan();
    return ppu.frame_done | cpu.pending;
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
    return strcmp(text, u->sha1_masked) == 0 || (u->sha1_masked_swapped && strcmp(text, u->sha1_masked_swapped) == 0);
}
