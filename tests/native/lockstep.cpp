/*
 * Runs a frame twice from one snapshot, first through the native routines and then through the
 * interpreter, and reports the first difference as text. The native pass records a digest of the
 * machine with its step count after every dispatch; the interpreter pass takes its own digest when
 * its count reaches a recorded one and compares the two. If all of them agree, full images of both
 * end states are compared. Both passes work on the same global machine (cpu, ppu, apu, ram, sys),
 * so capture and restore must bracket them. The single-instruction entry uses the same way of
 * stopping a routine but compares nothing.
 */
#include "lockstep.h"
#include "core/apu.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"
#include <cstdio>
#include <cstring>
#include <vector>

// The header spells the array size as a plain number, while machine_diff walks nes_state_bytes of
// it; a state format that grows must change both.
static_assert(sizeof(machine_image::state) == nes_state_bytes);

void machine_capture(machine_image& m) {
    nes_state_save(m.state, sizeof m.state);
    memcpy(m.picture, ppu.framebuffer, sizeof m.picture);
    m.instructions = sys.instructions;
}

// Must put back exactly what machine_capture took, since the second pass has to start from the
// very machine the first one had.
void machine_restore(const machine_image& m) {
    nes_state_load(m.state, sizeof m.state);
    memcpy(ppu.framebuffer, m.picture, sizeof m.picture);
    sys.instructions = m.instructions;
}

std::string machine_diff(const machine_image& a, const machine_image& b) {
    // The last entry starting at or below the byte wins, so the list has to stay in ascending
    // order of offset. Bytes before the first entry are reported as "header".
    static const struct { uint32_t at; const char* name; } blocks[] = {
        {STATE_CPU, "cpu"}, {STATE_RAM, "ram"}, {STATE_PPU, "ppu"}, {STATE_APU, "apu"},
        {STATE_MAPPER, "mapper"}, {STATE_WRAM, "work ram"}, {STATE_CHR_RAM, "chr ram"}, {STATE_PAD, "inputs"},
    };
    char buf[160];
    for (uint32_t i = 0; i < nes_state_bytes; i++) {
        if (a.state[i] == b.state[i]) continue;
        const char* name = "header";
        uint32_t base = 0;
        for (const auto& bl : blocks)
            if (i >= bl.at) { name = bl.name; base = bl.at; }
        snprintf(buf, sizeof buf, "%s byte %u: %02X vs %02X", name, i - base, a.state[i], b.state[i]);
        return buf;
    }
    // Rows are 256 bytes wide: index 1000 is reported as 232,3.
    for (uint32_t i = 0; i < sizeof a.picture; i++)
        if (a.picture[i] != b.picture[i]) {
            snprintf(buf, sizeof buf, "picture at %u,%u: %02X vs %02X", i % 256, i / 256, a.picture[i], b.picture[i]);
            return buf;
        }
    if (a.instructions != b.instructions) {
        snprintf(buf, sizeof buf, "instruction count %llu vs %llu", (unsigned long long)a.instructions,
                 (unsigned long long)b.instructions);
        return buf;
    }
    return "";
}

namespace {

// What is compared after every instruction: the registers and clocks, RAM, the APU and
// the PPU's registers and position. The rest of the machine is compared at the frame's end.
struct step_digest {
    cpu_state cpu;
    uint64_t instructions;
    uint8_t frame_done;
    uint8_t strobe;
    uint8_t shift[2];
    // Copied as one run from the start of ppu_state up to oam, so a field moved across that
    // boundary enters or leaves the comparison.
    uint8_t ppu_regs[offsetof(ppu_state, oam)];
    uint8_t ppu_pos[offsetof(ppu_state, vbl_suppress) - offsetof(ppu_state, scanline)];
    uint8_t ram[2048];
    uint8_t apu[sizeof(apu_state)];
};

step_digest take_digest() {
    step_digest d;
    d.cpu = cpu;
    d.instructions = sys.instructions;
    d.frame_done = ppu.frame_done;
    d.strobe = sys.strobe;
    memcpy(d.shift, sys.shift, 2);
    memcpy(d.ppu_regs, &ppu, sizeof d.ppu_regs);
    memcpy(d.ppu_pos, &ppu.scanline, sizeof d.ppu_pos);
    memcpy(d.ram, ram, sizeof d.ram);
    memcpy(d.apu, &apu, sizeof d.apu);
    return d;
}

std::string describe(const char* what, uint64_t frame, size_t step, const step_digest& want, const step_digest& got) {
    char buf[640];
    const cpu_state &a = want.cpu, &b = got.cpu;
    std::string where;
    // Fills `where` once: after a block has differed, the later calls do nothing, so the order of
    // the calls decides which difference is shown. It stays empty when all four blocks match.
    auto first_diff = [&](const char* name, const uint8_t* x, const uint8_t* y, size_t n) {
        for (size_t i = 0; i < n && where.empty(); i++)
            if (x[i] != y[i]) {
                char t[96];
                snprintf(t, sizeof t, "; %s byte $%03zX: %02X vs %02X", name, i, x[i], y[i]);
                where = t;
            }
    };
    first_diff("ram", want.ram, got.ram, sizeof want.ram);
    first_diff("apu", want.apu, got.apu, sizeof want.apu);
    first_diff("ppu register", want.ppu_regs, got.ppu_regs, sizeof want.ppu_regs);
    first_diff("ppu position", want.ppu_pos, got.ppu_pos, sizeof want.ppu_pos);
    snprintf(buf, sizeof buf,
             "%s: frame %llu, step %zu: interpreter pc=%04X a=%02X x=%02X y=%02X s=%02X czidvn=%d%d%d%d%d%d "
             "cycles=%llu instr=%llu done=%d | native pc=%04X a=%02X x=%02X y=%02X s=%02X "
             "czidvn=%d%d%d%d%d%d cycles=%llu instr=%llu done=%d%s",
             what, (unsigned long long)frame, step, a.pc, a.a, a.x, a.y, a.s, a.c, a.z, a.i, a.d, a.v, a.n,
             (unsigned long long)a.cycles, (unsigned long long)want.instructions, want.frame_done, b.pc, b.a, b.x,
             b.y, b.s, b.c, b.z, b.i, b.d, b.v, b.n, (unsigned long long)b.cycles,
             (unsigned long long)got.instructions, got.frame_done, where.c_str());
    return buf;
}

bool same_cpu(const cpu_state& a, const cpu_state& b) {
    return a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s && a.pc == b.pc && a.c == b.c && a.z == b.z &&
           a.i == b.i && a.d == b.d && a.v == b.v && a.n == b.n && a.cycles == b.cycles && a.nmi == b.nmi &&
           a.nmi_line == b.nmi_line && a.irq == b.irq && a.jammed == b.jammed && a.open_bus == b.open_bus &&
           a.i_before == b.i_before && a.i_delay == b.i_delay && a.pending == b.pending &&
           a.nmi_cycle == b.nmi_cycle && a.irq_cycle == b.irq_cycle;
}

// Field by field: no padding byte takes part.
bool same(const step_digest& a, const step_digest& b) {
    return same_cpu(a.cpu, b.cpu) && a.instructions == b.instructions && a.frame_done == b.frame_done &&
           a.strobe == b.strobe && memcmp(a.shift, b.shift, sizeof a.shift) == 0 &&
           memcmp(a.ppu_regs, b.ppu_regs, sizeof a.ppu_regs) == 0 &&
           memcmp(a.ppu_pos, b.ppu_pos, sizeof a.ppu_pos) == 0 && memcmp(a.ram, b.ram, sizeof a.ram) == 0 &&
           memcmp(a.apu, b.apu, sizeof a.apu) == 0;
}

// Whether the catch-up from position (f0, l0, d0) ran the dot at line 240, dot 0, which
// is where the PPU raises frame_done.
bool ran_frame_end(uint64_t f0, int l0, int d0) {
    // The position is that of the dot still to run, so 240,0 counts as before: going from 239,300
    // to 240,2 gives true, from 240,1 to 240,4 false. A changed ppu.frame counts as after even
    // though the line is small again.
    bool before = l0 < 240 || (l0 == 240 && d0 == 0);
    bool after = ppu.frame != f0 || ppu.scanline > 240 || (ppu.scanline == 240 && ppu.dot > 0);
    return before && after;
}

}  // namespace

int lockstep_one_instruction() {
    uint8_t single = recomp_single_dispatch;
    recomp_single_dispatch = 1;
    uint8_t done = ppu.frame_done;
    uint64_t f0 = ppu.frame;
    int l0 = ppu.scanline, d0 = ppu.dot;
    ppu.frame_done = 1;  // every instruction's sync now stops its routine
    int ran = sys.native ? recomp_run() : 0;
    // The forced 1 hides whether the PPU raised the flag itself, so it is worked out from the
    // position. With no routine run, the old value goes back before cpu_step, which then starts
    // from the true flag.
    ppu.frame_done = ran ? (uint8_t)(done || ran_frame_end(f0, l0, d0)) : done;
    recomp_single_dispatch = single;
    if (!ran) cpu_step();
    return ran;
}

std::string lockstep_frame(lockstep_mode mode, lockstep_stats& st) {
    // Static, so calls share these buffers and must not overlap; an image takes over 85 KB.
    static machine_image start, interp_end, native_end;
    struct checkpoint {
        size_t step;  // steps run in the frame when it was taken
        step_digest d;
    };
    static std::vector<checkpoint> points;
    uint8_t native = sys.native;
    uint64_t frame = ppu.frame;
    machine_capture(start);

    // The frame natively, with the machine recorded whenever a routine returns (or after
    // every instruction when they stop at every sync) and after every interpreted step.
    points.clear();
    sys.native = 1;
    // Only LOCKSTEP_CHAIN lets the dispatcher go on from one routine to the next.
    recomp_single_dispatch = mode != LOCKSTEP_CHAIN;
    ppu.frame_done = 0;
    size_t steps = 0;
    std::string err;
    do {
        if (cpu.pending) cpu_take_interrupt();
        // Read after the interrupt entry, so that the entry is not counted as part of the step.
        // The interpreter pass leaves it out of its count too.
        uint64_t i0 = sys.instructions;
        int ran;
        if (mode == LOCKSTEP_STEP) {
            uint64_t f0 = ppu.frame;
            int l0 = ppu.scanline, d0 = ppu.dot;
            ppu.frame_done = 1;  // every instruction's sync now stops its routine
            ran = recomp_run();
            ppu.frame_done = ran ? ran_frame_end(f0, l0, d0) : 0;
            if (ran && sys.instructions != i0 + 1) {
                err = "a routine ran more than one instruction while stopped at every sync";
                break;
            }
        } else {
            ran = recomp_run();
        }
        if (!ran) cpu_step();
        size_t n = ran ? (size_t)(sys.instructions - i0) : 1;
        // Without this a routine that makes no progress could keep the loop going for ever. It
        // also keeps the recorded step counts strictly rising.
        if (ran && n == 0) {
            err = "a routine returned without running an instruction";
            break;
        }
        st.instructions += n;
        if (ran) {
            st.native_instructions += n;
            st.routine_calls++;
        }
        steps += n;
        // With 40 steps done and a routine that ran 12, the point is stored at 52 and met when the
        // interpreter has run 52.
        points.push_back({steps, take_digest()});
    } while (!ppu.frame_done);
    recomp_single_dispatch = 0;
    machine_capture(native_end);

    // The interpreter's frame from the same start, compared at the same points.
    machine_restore(start);
    sys.native = 0;
    ppu.frame_done = 0;
    size_t k = 0, next = 0;
    if (err.empty()) {
        do {
            if (cpu.pending) cpu_take_interrupt();
            cpu_step();
            k++;
            // One index is enough because the points are in rising order; steps between two points
            // run unchecked.
            if (next < points.size() && points[next].step == k) {
                step_digest want = take_digest();
                st.checks++;
                if (!same(want, points[next].d)) {
                    // k has already been advanced, so k - 1 is the step just run, counted from 0.
                    err = describe("divergence", frame, k - 1, want, points[next].d);
                    break;
                }
                next++;
            }
            if (k > steps) {
                err = "the interpreter's frame is longer than the native one (" + std::to_string(steps) + " steps)";
                break;
            }
        } while (!ppu.frame_done);
    }
    // Reached only by an interpreter frame that ended early, as a longer one has set err in the
    // loop.
    if (err.empty() && k != steps)
        err = "the native frame ran " + std::to_string(steps) + " steps, the interpreter's " + std::to_string(k);
    if (err.empty()) {
        // Covers what the digests leave out, such as work RAM and the picture. In the message the
        // interpreter's value comes first.
        machine_capture(interp_end);
        err = machine_diff(interp_end, native_end);
        if (!err.empty()) err = "at the end of frame " + std::to_string(frame) + ": " + err;
    }
    // Both runs ended in the same machine; go on from the native one.
    machine_restore(native_end);
    sys.native = native;
    st.frames++;
    return err;
}
