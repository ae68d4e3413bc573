// Idle loops: the short loops in which programs wait (for an interrupt, a RAM flag or a
// PPUSTATUS flag) or count out a delay, and an IRQ storm whose handler is a lone RTI.
// While no device moves, such a loop's passes are all alike, so the interpreter's frame run
// and the native routines count the passes that end before the next device event at once
// instead of running them; the machine comes out as if every pass had run.
//
// The shapes, read from the loop's code:
//   wait   a pass reads only RAM, ROM, work RAM or PPUSTATUS, writes nothing, and every
//          register or flag it reads it either leaves alone or wrote earlier in the same
//          pass (JMP *; LDA cell, BEQ/BNE/BMI/BPL; CMP cell, BEQ; BIT $2002, BVC;
//          LDA $2002, BPL; LDA cell, AND #, BNE ...), so a pass that ran from its first
//          instruction leaves what the next one leaves;
//   count  DEX, DEY, INX or INY and a BNE, BPL or BMI back to it, a delay whose passes
//          differ only in the register.
// The translator reads the shapes from the dump with the same function (tools/recomp/).
#pragma once
#include <cstdint>
#include "core/cpu_map.h"
#include "core/mapper.h"

enum idle_kind : uint8_t { IDLE_NONE, IDLE_WAIT, IDLE_COUNT };

inline constexpr int idle_max_insns = 6;  // a loop's instructions, its branch included

struct idle_loop {
    idle_kind kind;
    uint8_t count;                       // instructions a pass
    uint8_t status_read;                 // 1 + the index of the instruction that reads PPUSTATUS, or 0
    uint16_t head;                       // the first instruction, the branch's target
    uint16_t addr[idle_max_insns];
    uint8_t op[idle_max_insns];
    uint16_t operand[idle_max_insns];    // the operand byte or word
};

namespace idle_detail {

using namespace cpu_map;

// Registers and flags as sets, for the rule that makes the passes alike.
enum : uint8_t { R_A = 1, R_X = 2, R_Y = 4, R_C = 8, R_Z = 16, R_N = 32, R_V = 64 };

struct effect {
    bool ok;                             // an instruction a waiting pass may hold
    uint8_t in, out;
};

constexpr effect effect_of(uint8_t op) {
    const operation k = (operation)operations[op];
    const address_mode m = (address_mode)modes[op];
    uint8_t idx = m == ZPX || m == ABX ? R_X : m == ZPY || m == ABY ? R_Y : 0;
    const bool mem_mode = m == IMM || m == ZP0 || m == ZPX || m == ZPY || m == ABS || m == ABX || m == ABY;
    const uint8_t zn = R_Z | R_N;
    switch (k) {
    case LDA: return {mem_mode, idx, (uint8_t)(R_A | zn)};
    case LDX: return {mem_mode, idx, (uint8_t)(R_X | zn)};
    case LDY: return {mem_mode, idx, (uint8_t)(R_Y | zn)};
    case AND: case ORA: case EOR: return {mem_mode, (uint8_t)(R_A | idx), (uint8_t)(R_A | zn)};
    case ADC: case SBC: return {mem_mode && op != 0xEB, (uint8_t)(R_A | R_C | idx), (uint8_t)(R_A | R_C | R_V | zn)};
    case CMP: return {mem_mode, (uint8_t)(R_A | idx), (uint8_t)(R_C | zn)};
    case CPX: return {mem_mode, (uint8_t)(R_X | idx), (uint8_t)(R_C | zn)};
    case CPY: return {mem_mode, (uint8_t)(R_Y | idx), (uint8_t)(R_C | zn)};
    case BIT: return {mem_mode, R_A, (uint8_t)(R_Z | R_N | R_V)};
    case ASL: case LSR: return {m == ACC, R_A, (uint8_t)(R_A | R_C | zn)};
    case ROL: case ROR: return {m == ACC, (uint8_t)(R_A | R_C), (uint8_t)(R_A | R_C | zn)};
    case TAX: return {true, R_A, (uint8_t)(R_X | zn)};
    case TAY: return {true, R_A, (uint8_t)(R_Y | zn)};
    case TXA: return {true, R_X, (uint8_t)(R_A | zn)};
    case TYA: return {true, R_Y, (uint8_t)(R_A | zn)};
    case CLC: case SEC: return {true, 0, R_C};
    case CLV: return {true, 0, R_V};
    case NOP: return {op == 0xEA, 0, 0};
    default: return {false, 0, 0};
    }
}

constexpr uint8_t branch_flag(operation k) {
    return k == BPL || k == BMI ? R_N : k == BVC || k == BVS ? R_V : k == BCC || k == BCS ? R_C : R_Z;
}

// The byte the reading instructions of a waiting pass may read: RAM, work RAM and ROM have
// no side effects and change only when the CPU writes them, which a waiting pass never does.
constexpr bool quiet_range(uint32_t lo, uint32_t hi) {
    return hi < 0x2000 || (lo >= 0x6000 && hi < 0x8000) || (lo >= 0x8000 && hi <= 0xFFFF);
}
constexpr bool status_register(uint16_t a) { return (a & 0xE007) == 0x2002; }

}  // namespace idle_detail

// The loop whose last instruction, at `branch`, goes back to `head`: a branch to head, or at
// head == branch a JMP to itself. `byte(address)` gives the code's bytes.
template <class F> idle_loop idle_read(uint16_t head, uint16_t branch, F byte) {
    using namespace cpu_map;
    using namespace idle_detail;
    idle_loop loop{};
    loop.head = head;
    const uint8_t last = byte(branch);
    const operation lk = (operation)operations[last];
    auto word = [&](uint16_t a) { return (uint16_t)(byte((uint16_t)(a + 1)) | byte((uint16_t)(a + 2)) << 8); };
    if (last == 0x4C) {
        if (head != branch || word(branch) != branch) return loop;
        loop.kind = IDLE_WAIT;
        loop.count = 1;
        loop.addr[0] = branch;
        loop.op[0] = last;
        loop.operand[0] = branch;
        return loop;
    }
    if (class_of(lk) != BRANCH || head >= branch) return loop;
    if ((uint16_t)(branch + 2 + (int8_t)byte((uint16_t)(branch + 1))) != head) return loop;
    // The pass: straight-line code from head up to the branch.
    int n = 0;
    for (uint16_t a = head; a != branch; n++) {
        if (n == idle_max_insns - 1 || a > branch) return loop;
        const uint8_t op = byte(a);
        const int len = length((address_mode)modes[op]);
        loop.addr[n] = a;
        loop.op[n] = op;
        loop.operand[n] = len == 1 ? 0 : len == 2 ? byte((uint16_t)(a + 1)) : word(a);
        a = (uint16_t)(a + len);
    }
    loop.addr[n] = branch;
    loop.op[n] = last;
    loop.operand[n] = byte((uint16_t)(branch + 1));
    loop.count = (uint8_t)(n + 1);
    // A delay: one step of an index register and a branch on it.
    if (n == 1) {
        const operation k = (operation)operations[loop.op[0]];
        if ((k == DEX || k == DEY || k == INX || k == INY) && (lk == BNE || lk == BPL || lk == BMI)) {
            loop.kind = IDLE_COUNT;
            return loop;
        }
    }
    uint8_t outs = 0;
    for (int i = 0; i < n; i++) outs |= effect_of(loop.op[i]).out;
    uint8_t written = 0;                 // by the pass's instructions so far
    int status = 0;
    for (int i = 0; i <= n; i++) {
        effect e{true, branch_flag(lk), 0};
        if (i < n) {
            e = effect_of(loop.op[i]);
            if (!e.ok) return loop;
            const address_mode m = (address_mode)modes[loop.op[i]];
            const uint16_t w = loop.operand[i];
            if (m == ABS && status_register(w)) {
                if (status) return loop;   // one PPUSTATUS read a pass
                status = i + 1;
            } else if (m == ABS && !quiet_range(w, w)) {
                return loop;
            } else if ((m == ABX || m == ABY) && !quiet_range(w, w + 255u)) {
                return loop;
            }
        }
        // A register the pass writes, read before the pass has written it, would carry
        // the last pass into this one.
        if (e.in & outs & (uint8_t)~written) return loop;
        written |= e.out;
    }
    loop.status_read = (uint8_t)status;
    loop.kind = IDLE_WAIT;
    return loop;
}

// ---- the machine's side (core/cpu_idle.cpp) ----

// What the code at a backward transfer is, remembered per branch address and the PRG bank
// it was read from (ROM does not change under a bank); `any_head` when the instruction there
// ends no loop whatever its target.
struct idle_site {
    const uint8_t* window;
    uint16_t branch, head;
    bool any_head;
    idle_loop loop;
};
inline constexpr int idle_site_count = 64;
extern idle_site idle_sites[idle_site_count];

const idle_loop* idle_learn(uint16_t head, uint16_t branch);
// Forgets what was read (a new dump may lie where the last one lay).
void idle_forget();

// The loop whose last instruction at `branch` went back to `head`, as the PRG windows hold
// it now; null when that is no idle loop or lies outside them.
inline const idle_loop* idle_loop_at(uint16_t head, uint16_t branch) {
    if (!(branch & 0x8000)) return nullptr;
    const idle_site& s = idle_sites[branch & (idle_site_count - 1)];
    if (s.branch == branch && s.window == mapper.prg_ptr[(branch >> 13) & 3] && (s.any_head || s.head == head))
        return s.loop.kind != IDLE_NONE ? &s.loop : nullptr;
    return idle_learn(head, branch);
}

// After a pass of `loop` that ended back at its head (cpu.pc == loop.head): counts the
// further passes that end by `deadline` (a CPU cycle up to which no device can do anything
// the CPU notices, the devices deferred up to there), exactly as many as leave the machine
// as running them would. Nothing happens when an interrupt is due or about to be, a hook
// watches the loop, or the state is not one the next pass leaves as it is.
void idle_skip(const idle_loop& loop, uint64_t deadline);

// Passes counted instead of run since start-up (interrupt rounds of a storm included): the
// benchmark's and the tests' evidence that the loops were recognised.
extern uint64_t idle_passes;

// Right after an interrupt entry from `ret` and the handler's first instruction: when that
// was a lone RTI back to `ret` and the IRQ is due again at once, counts the further entries
// and RTIs that end by `deadline`.
void idle_storm_skip(uint16_t ret, uint64_t deadline);
