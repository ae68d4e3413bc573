// The subroutine sandbox: runs some of the game's code on the interpreter
// against caller-supplied images of the registers, RAM and work RAM, and puts
// the live machine back exactly as it was.
#pragma once
#include <cstdint>
#include "core/cpu.h"

// The PPU ports as the sandboxed code sees them; kept between runs.
struct sandbox_ppu {
    uint16_t vram_addr;          // 14 bits
    uint8_t toggle;              // $2005/$2006 write toggle
    uint8_t read_buffer;         // $2007 read buffer
    uint8_t ctrl;                // last $2000 value; bit 2: increment 32
    uint8_t vs_latch;            // last $4016 value
};

// A run of a subroutine to its return: its RTS through the two $FF bytes pushed here lands
// at $0000, a run's stop.
inline constexpr uint16_t SANDBOX_RETURN_STOP = 0x0000;
inline void sandbox_push_return_stop(cpu_state& regs, uint8_t* ram_image) {
    ram_image[0x100 | regs.s] = 0xFF;
    ram_image[0x100 | (uint8_t)(regs.s - 1)] = 0xFF;
    regs.s = (uint8_t)(regs.s - 2);
}

// The record of callers that keep no ports of their own.
extern sandbox_ppu sbp;

// Seeds a port record from the live PPU and board.
void mem_sandbox_begin(sandbox_ppu* ports = &sbp);
// Runs from regs->pc until stop_pc: the instructions run, or -1 when the limit
// ran out, the CPU jammed or the code touched a port the sandbox does not
// serve. The images (2 KiB each), regs and the port record receive the final
// state either way.
int cpu_sandbox_run(cpu_state* regs, uint16_t stop_pc, uint8_t* ram_image, uint8_t* wram_image, int max_steps,
                    sandbox_ppu* ports = &sbp);
// The last run's instructions and whether it touched a port the sandbox does not serve: a
// run that gave -1 with all max_steps run, no fault and no jam only ran out of steps, and
// may go on from the registers and images it left.
struct sandbox_result {
    int steps;
    uint8_t fault;
};
extern sandbox_result sandbox_last;
// Instructions run in the sandbox since start-up.
extern int64_t sandbox_steps_run;
