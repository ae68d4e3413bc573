// The machine: its records, power, reset and the frame run.
#include "core/sys.h"
#include "core/hooks.h"
#include "core/apu.h"
#include "core/cpu.h"
#include "core/cpu_idle.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include <cstring>

sys_state sys;
uint8_t ram[2048];
uint8_t sys_patch_map[8192];

static void sys_catch_up_and_poll() {
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
    cpu_poll();
}

void nes_power() {
    idle_forget();  // a new dump's code may lie where the last one's lay
    memset(ram, 0, sizeof ram);
    sys.shift[0] = sys.shift[1] = 0;
    sys.strobe = 0;
    mapper_init();
    ppu_power();
    apu_reset();
    cpu_power();
    sys_catch_up_and_poll();
}

void nes_reset() {
    mapper_reset();
    ppu_reset();
    uint8_t frame_counter = apu.last_4017;
    apu_write(0x4015, 0);
    apu_write(0x4017, frame_counter);
    // The console clears the frame IRQ flag too: cpu_reset drops the line, and
    // a flag left standing would show in $4015 an interrupt the CPU never gets.
    apu.frame_irq = 0;
    cpu_reset();
    sys_catch_up_and_poll();
}

void nes_set_pad(int port, uint8_t buttons) { sys.pad[port & 1] = buttons; }

void nes_set_vs_coin(uint8_t bits) { sys.vs_coin = bits & 7; }

void nes_run_frame() {
    ppu.frame_done = 0;
    // The channel-mask hook is asked after every catch-up, so its answers
    // depend on how often they come: only without it are catch-ups deferred.
    if (!sys.native && !sys.sandbox && !apu_mask_hook) {
        cpu_run_frame();
        return;
    }
    do {
        if (cpu.pending) {
            const uint16_t ret = cpu.pc;
            cpu_take_interrupt();
            if (!sys.native || !recomp_run()) cpu_step();
            if (cpu.pending && cpu.pc == ret) recomp_idle_storm(ret);
            continue;
        }
        if (!sys.native || !recomp_run()) cpu_step();
    } while (!ppu.frame_done);
}

void machine_hook_set(const machine_hook& h, int on) {
    switch (h.slot) {
    case HOOK_EXEC:
        if (on) {
            sys.pc_hook = h.pc;
            for (int i = 0; i < 3; i++) sys.watch_pc[i] = h.watch[i];
        } else if (sys.pc_hook == h.pc) {
            sys.pc_hook = nullptr;
        }
        break;
    case HOOK_PATCH:
        if (on) sys.patch_hook = h.pc;
        else if (sys.patch_hook == h.pc) sys.patch_hook = nullptr;
        break;
    case HOOK_CHANNEL_MASK:
        if (on) apu_mask_hook = h.mask;
        else if (apu_mask_hook == h.mask) apu_mask_hook = nullptr;
        break;
    }
}
