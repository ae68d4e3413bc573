// The 6502 interpreter: every official and unofficial opcode, NES flavour (no decimal mode).
//
// The instructions are templates (core/cpu_exec.h) instantiated here for the machine's two
// buses: the plain one of `cpu_step`, which brings the devices up after every instruction,
// and the frame run's, which brings them up only where the CPU could tell the difference.
// The test bus (a recording 64 KiB memory) instantiates them in core/cpu_testbus.cpp.
#include "core/cpu.h"
#include "core/apu.h"
#include "core/cpu_exec.h"
#include "core/cpu_idle.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

cpu_state cpu;

namespace {

using namespace cpu_exec;

// The machine's bus: RAM and the PRG windows inline, the rest through the slow path; the
// registers are the record `cpu` itself.
struct machine_bus {
    struct state {
        cpu_state& r;
    };
    static CPU_INLINE const uint8_t* window(state&) { return nullptr; }
    static CPU_INLINE uint8_t read(state&, uint16_t a) {
        if (a < 0x2000) return ram[a & 0x7FF];
        if (a & 0x8000) return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
        return mem_read_slow(a);
    }
    // Dummy reads are made only in $2000-$7FFF, so they always take the slow path.
    static CPU_INLINE void dummy_read(state&, uint16_t a) { mem_read_slow(a); }
    static CPU_INLINE void write(state&, uint16_t a, uint8_t v) {
        if (a < 0x2000) ram[a & 0x7FF] = v;
        else mem_write_slow(a, v);
    }
    static CPU_INLINE uint8_t zp_read(state&, uint8_t a) { return ram[a]; }
    static CPU_INLINE void zp_write(state&, uint8_t a, uint8_t v) { ram[a] = v; }
    static CPU_INLINE uint8_t stack_read(state&, uint8_t s) { return ram[0x100 | s]; }
    static CPU_INLINE void stack_write(state&, uint8_t s, uint8_t v) { ram[0x100 | s] = v; }
    static CPU_INLINE uint8_t vector(state&, uint16_t a) { return mapper.prg_ptr[3][a & 0x1FFF]; }
    static CPU_INLINE void begin(state&) {}
    static CPU_INLINE bool unusual(state&) { return sys.pc_hook || sys.patch_hook || cpu.jammed; }
    static CPU_INLINE void run_hooks(state&) { call_hooks(); }
    static CPU_INLINE void jammed(state&) {}
    static CPU_INLINE void count(state&) { sys.instructions++; }
    // A sandboxed run moves neither the devices nor the interrupt state.
    static CPU_INLINE void sync(state&) {
        if (sys.sandbox) return;
        ppu_run_to(3 * cpu.cycles);
        apu_run_to(cpu.cycles);
        cpu_poll_inline();
    }
};

// The frame run's bus. The devices stand where the last catch-up left them
// until the CPU could notice: a bus access to a device first brings it to the
// start of the instruction (where cpu_step's catch-ups would have it), and the
// end of an instruction brings the devices reached to the clock, and all of
// them before a hook or once the clock has passed the next device event
// (catching up early is always exact; only late would not be). A device's
// state depends only on its own registers and the clock, so one left behind
// while the CPU reaches the other comes out the same. PPUSTATUS reads bring
// the PPU only as far as the flags need (ppu_reg_read).
enum : uint8_t { LAZY_PPU = 1, LAZY_APU = 2, LAZY_ALL = 3 };
uint64_t lazy_deadline;          // the devices are due once cpu.cycles passes this
uint64_t lazy_ppu_due, lazy_apu_due;  // each device's part of it
uint64_t lazy_start;             // cpu.cycles when the instruction began
uint8_t lazy_touched;            // devices reached this instruction (LAZY_*)

// A device not reached keeps its part: only its own registers move it.
void lazy_plan(uint8_t devices) {
    if (devices & LAZY_PPU) lazy_ppu_due = ppu_next_event_dot() / 3;
    if (devices & LAZY_APU) lazy_apu_due = apu_next_event_cycle();
    lazy_deadline = lazy_ppu_due < lazy_apu_due ? lazy_ppu_due : lazy_apu_due;
}

void touch(uint8_t devices) {
    uint8_t now = devices & (uint8_t)~lazy_touched;
    if (!now) return;
    lazy_touched |= now;
    if (now & LAZY_PPU) ppu_run_to(3 * lazy_start);
    if (now & LAZY_APU) apu_run_to(lazy_start);
}

// The devices an access reaches: the PPU's registers, the APU's (the $4014 DMA
// reads through the bus and the VS. board's $4016 latch switches CHR, so those
// and the boards' registers from $8000 on reach both). Work RAM and the rest of
// $4020-$7FFF (the VS. coin meter, open bus) reach none: neither device reads
// them while deferred (a DMC sample below $8000 keeps the APU from being
// deferred at all).
uint8_t reached(uint16_t a) {
    if (a < 0x4000) return LAZY_PPU;
    if (a <= 0x4017 && a != 0x4014 && a != 0x4016) return LAZY_APU;
    if ((uint16_t)(a - 0x4020) < 0x3FE0) return 0;
    return LAZY_ALL;
}

bool status_read(uint16_t a) { return (a & 0xE007) == 0x2002; }

// The frame bus's accesses beyond RAM and ROM, on the record `cpu`.
__attribute__((noinline)) uint8_t frame_read_slow(uint16_t a) {
    if (!status_read(a)) touch(reached(a));
    return mem_read_slow(a);
}

__attribute__((noinline)) void frame_write_slow(uint16_t a, uint8_t v) {
    if (a < 0x4000) {
        // A PPU register: the PPU keeps a write the CPU cannot notice at once
        // for its dot (no catch-up, the deadline stands), or else catches up to
        // it itself.
        mem_write_slow(a, v);
        if (sys.sandbox || !ppu_writes_kept()) lazy_touched |= LAZY_PPU;
    } else {
        touch(reached(a));
        mem_write_slow(a, v);
    }
}

__attribute__((noinline)) void frame_catch_up() {
    uint8_t due = cpu.cycles > lazy_deadline ? (uint8_t)LAZY_ALL : lazy_touched;
    lazy_touched = 0;
    if (due & LAZY_PPU) ppu_run_to(3 * cpu.cycles);
    if (due & LAZY_APU) apu_run_to(cpu.cycles);
    lazy_plan(due);
}

// A hook sees the machine as cpu_step leaves it, and may change it.
__attribute__((noinline)) void frame_hooks() {
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
    lazy_touched = LAZY_ALL;
    call_hooks();
}

// The registers the frame run keeps in locals while it runs: those every instruction reads
// or writes. The interrupt lines, their stamps and the poll's state stay in the record `cpu`,
// where the devices set them.
struct frame_regs {
    uint8_t a, x, y, s;
    uint16_t pc;
    uint8_t c, z, i, d, v, n;
    uint64_t cycles;
    uint8_t& nmi = cpu.nmi;
    uint8_t& nmi_line = cpu.nmi_line;
    uint8_t& irq = cpu.irq;
    uint8_t& jammed = cpu.jammed;
    uint8_t& open_bus = cpu.open_bus;
    uint8_t& i_before = cpu.i_before;
    uint8_t& i_delay = cpu.i_delay;
    uint8_t& pending = cpu.pending;
    uint64_t& nmi_cycle = cpu.nmi_cycle;
    uint64_t& irq_cycle = cpu.irq_cycle;
};

template <class To, class From> CPU_INLINE void copy_registers(To& to, const From& from) {
    to.a = from.a;
    to.x = from.x;
    to.y = from.y;
    to.s = from.s;
    to.pc = from.pc;
    to.c = from.c;
    to.z = from.z;
    to.i = from.i;
    to.d = from.d;
    to.v = from.v;
    to.n = from.n;
    to.cycles = from.cycles;
}

// The frame run's bus. The registers are a copy of the record `cpu` the run keeps in locals
// (so no store to RAM makes the compiler read them again): every call out of the hot loop
// (a device's register, a catch-up, a hook, an idle skip) gets `cpu` written from the copy
// first and the copy read back after, for devices and hooks read and change the record.
// What the loop also looks at is kept in locals: the window its code runs in (RAM's 2 KiB
// or the PRG bank of the PC), the instructions not yet counted into sys.instructions, and
// whether a hook slot is set or the CPU jammed, looked at again only where that can change
// (after any call out, and after a JAM).
struct frame_bus {
    struct state {
        frame_regs& r;           // the registers in locals
        const uint8_t* code;     // the window, seen from `base` on
        uint16_t base;
        int last;                // the last offset at which a whole instruction lies in it, -1 none
        uint64_t count;          // instructions not yet in sys.instructions
        bool unusual;            // a hook slot is set, or the CPU is jammed
    };
    static CPU_INLINE bool unusual_now() { return sys.pc_hook || sys.patch_hook || cpu.jammed; }
    // Around a call out: the record as the instruction has it so far, then the copy as the
    // call left the record.
    static CPU_INLINE void leave(state& s) { copy_registers(cpu, s.r); }
    static CPU_INLINE void enter(state& s) {
        copy_registers(s.r, cpu);
        s.unusual = unusual_now();
    }
    static CPU_INLINE const uint8_t* window(state& s) {
        int off = (uint16_t)(s.r.pc - s.base);
        if (__builtin_expect(off <= s.last, 1)) return s.code + off;
        const uint16_t pc = s.r.pc;
        if (pc < 0x2000) {
            s.code = ram;
            s.base = pc & 0x1800;
            s.last = 0x800 - 3;
        } else if (pc & 0x8000) {
            s.code = mapper.prg_ptr[(pc >> 13) & 3];
            s.base = pc & 0xE000;
            s.last = 0x2000 - 3;
        } else {
            s.last = -1;             // code in work RAM or the registers: through the bus
            return nullptr;
        }
        off = (uint16_t)(pc - s.base);
        return off <= s.last ? s.code + off : nullptr;
    }
    static CPU_INLINE uint8_t read(state& s, uint16_t a) {
        if (a < 0x2000) return ram[a & 0x7FF];
        if (a & 0x8000) return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
        leave(s);
        const uint8_t v = frame_read_slow(a);
        enter(s);
        return v;
    }
    static CPU_INLINE void dummy_read(state& s, uint16_t a) {
        leave(s);
        frame_read_slow(a);
        enter(s);
    }
    static CPU_INLINE void write(state& s, uint16_t a, uint8_t v) {
        if (a < 0x2000) {
            ram[a & 0x7FF] = v;
            return;
        }
        leave(s);
        frame_write_slow(a, v);
        enter(s);
        if (a >= 0x4000) s.last = -1;  // the write may have switched the bank under the code
    }
    static CPU_INLINE uint8_t zp_read(state&, uint8_t a) { return ram[a]; }
    static CPU_INLINE void zp_write(state&, uint8_t a, uint8_t v) { ram[a] = v; }
    static CPU_INLINE uint8_t stack_read(state&, uint8_t s) { return ram[0x100 | s]; }
    static CPU_INLINE void stack_write(state&, uint8_t s, uint8_t v) { ram[0x100 | s] = v; }
    static CPU_INLINE uint8_t vector(state&, uint16_t a) { return mapper.prg_ptr[3][a & 0x1FFF]; }
    static CPU_INLINE void begin(state& s) { lazy_start = s.r.cycles; }
    static CPU_INLINE bool unusual(state& s) { return s.unusual; }
    static CPU_INLINE void run_hooks(state& s) {
        if (!hook_due(s.r.pc)) return;
        sys.instructions += s.count;
        s.count = 0;
        leave(s);
        frame_hooks();
        enter(s);
        s.last = -1;
    }
    static CPU_INLINE void jammed(state& s) { s.unusual = true; }
    static CPU_INLINE void count(state& s) { s.count++; }
    static CPU_INLINE void sync(state& s) {
        if (__builtin_expect(lazy_touched || s.r.cycles > lazy_deadline, 0)) {
            leave(s);
            frame_catch_up();
            enter(s);
        }
        cpu_poll_inline(s.r);
    }
};

uint16_t reset_vector() {
    const uint8_t* w = mapper.prg_ptr[3];
    return w ? (uint16_t)(w[0x1FFC] | w[0x1FFD] << 8) : 0;
}

}  // namespace

void cpu_poll() { cpu_poll_inline(); }

void cpu_step() {
    machine_bus::state s{cpu};
    step<machine_bus>(s);
}

void cpu_take_interrupt() {
    machine_bus::state s{cpu};
    take_interrupt<machine_bus>(s);
}

void cpu_run_frame() {
    // On entry the devices stand wherever they are: the first instruction
    // leaves them there, as cpu_step would, and its end brings them up.
    lazy_touched = LAZY_ALL;
    lazy_deadline = 0;
    frame_regs r;
    copy_registers(r, cpu);
    frame_bus::state s{r, nullptr, 0, -1, 0, frame_bus::unusual_now()};
    do {
        int ret = -1;
        if (__builtin_expect(r.pending, 0)) {
            ret = r.pc;
            take_interrupt<frame_bus>(s);
        }
        const uint16_t from = r.pc;
        step<frame_bus>(s);
        // Back to an earlier address (or a JMP to itself), or the end of an interrupt's
        // first instruction: maybe a pass of an idle loop or a round of an IRQ storm.
        if (__builtin_expect(r.pc <= from || ret >= 0, 0)) {
            const bool storm = ret >= 0 && r.pending && r.pc == ret;
            const idle_loop* l = !storm && r.pc <= from ? idle_loop_at(r.pc, from) : nullptr;
            if (storm || l) {
                sys.instructions += s.count;
                s.count = 0;
                frame_bus::leave(s);
                if (storm) idle_storm_skip((uint16_t)ret, lazy_deadline);
                else idle_skip(*l, lazy_deadline);
                frame_bus::enter(s);
            }
        }
    } while (!ppu.frame_done);
    sys.instructions += s.count;
    copy_registers(cpu, r);
    // The instruction that saw the picture end brought up only the devices it
    // reached, or none when an interrupt entry's catch-up ended the picture
    // just before it: the machine leaves as cpu_step leaves it, all caught up.
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
}

void cpu_power() {
    cpu = cpu_state{};
    cpu.s = 0xFD;
    cpu.i = 1;
    cpu.cycles = 7;
    cpu.pc = reset_vector();
}

void cpu_reset() {
    cpu.s -= 3;
    cpu.cycles += 7;
    cpu.i = 1;
    cpu.nmi = 0;
    cpu.nmi_line = 0;
    cpu.irq = 0;
    cpu.jammed = 0;
    cpu.i_delay = 0;
    cpu.pending = 0;
    cpu.pc = reset_vector();
}
