// The machine's hook slots: the exec hook (with the three PCs at which the interpreter
// calls it), the band-walk patch hook and the APU's channel-mask hook. Units outside the
// core hook in through the one writer below; the slots themselves live in sys and apu.
#pragma once
#include <cstdint>
#include "core/apu.h"
#include "core/sys.h"

enum hook_slot : uint8_t { HOOK_EXEC, HOOK_PATCH, HOOK_CHANNEL_MASK };

struct machine_hook {
    hook_slot slot;
    pc_hook_fn pc;               // HOOK_EXEC and HOOK_PATCH
    apu_mask_fn mask;            // HOOK_CHANNEL_MASK
    uint16_t watch[3];           // HOOK_EXEC: the PCs the interpreter stops at
};

// on 1: the slot takes the hook. on 0: the slot is cleared when it holds this hook, so
// another unit's hook stays.
void machine_hook_set(const machine_hook& hook, int on);
