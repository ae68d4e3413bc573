// The machine's glue record, the 2 KiB RAM, the hooks and the machine operations.
#pragma once
#include <cstdint>

typedef void (*pc_hook_fn)(uint16_t pc);

struct sys_state {
    uint8_t pad[2];              // button bytes of ports 1 and 2 (pad_mask)
    uint8_t shift[2];            // controller shift registers, bit 0 read next
    uint8_t strobe;
    uint8_t vs_coin;             // bit 0 coin 1, bit 1 coin 2, bit 2 service
    uint8_t dip;                 // bit k = DIP switch k+1
    uint32_t coin_counter;       // bits 0-30 rising edges of $4020 bit 0, bit 31 the level
    uint8_t native;              // run native routines where they exist
    pc_hook_fn pc_hook;          // exec hook
    uint16_t watch_pc[3];        // PCs at which the interpreter calls pc_hook
    pc_hook_fn patch_hook;       // band-walk patch hook
    uint8_t sandbox;             // a sandboxed subroutine run is in progress
    uint8_t sandbox_fault;       // that run touched a forbidden address
    uint64_t instructions;       // instructions executed (interpreter and native)
    uint64_t native_calls;       // routine calls made by the dispatcher
};

extern sys_state sys;
extern uint8_t ram[2048];
extern uint8_t sys_patch_map[8192];

// pad_mask bits
enum : uint8_t {
    PAD_A = 1, PAD_B = 2, PAD_COIN = 4, PAD_START = 8,
    PAD_UP = 16, PAD_DOWN = 32, PAD_LEFT = 64, PAD_RIGHT = 128,
};

void nes_power();
void nes_reset();
void nes_set_pad(int port, uint8_t buttons);
void nes_set_vs_coin(uint8_t bits);
void nes_run_frame();
