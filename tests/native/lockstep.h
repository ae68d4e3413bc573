// Lockstep of native routines against the interpreter: each frame runs twice from the
// same snapshot, first interpreted (recording the machine after every instruction), then
// native, compared after every instruction or at every return of a routine, and the whole
// machine compared at the end of the frame.
#pragma once
#include <cstdint>
#include <string>

enum lockstep_mode {
    LOCKSTEP_FREE,   // routines run until they stop; compared at every return of one
    LOCKSTEP_STEP,   // one native instruction per dispatch; compared after each
    LOCKSTEP_CHAIN,  // the dispatcher runs routine after routine; compared at its returns
};

struct lockstep_stats {
    uint64_t frames = 0;
    uint64_t instructions = 0;          // in the native runs
    uint64_t native_instructions = 0;   // of those, run by routines
    uint64_t routine_calls = 0;
    uint64_t checks = 0;
};

// Runs one frame in lockstep; "" when native and interpreted agree, else the first
// difference. The machine is left at the end of the frame.
std::string lockstep_frame(lockstep_mode mode, lockstep_stats& st);

// One instruction: by the routine that owns cpu.pc when sys.native is set and one does,
// else by the interpreter (interrupt entries are left to the caller). 1 when native code
// ran it.
int lockstep_one_instruction();

// The machine as the frame run leaves it: snapshot image, picture, counters.
struct machine_image {
    uint8_t state[24096];
    uint8_t picture[256 * 240];
    uint64_t instructions;
};
void machine_capture(machine_image& m);
void machine_restore(const machine_image& m);
// "" when equal, else what differs.
std::string machine_diff(const machine_image& a, const machine_image& b);
