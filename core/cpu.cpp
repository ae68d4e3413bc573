// The 6502 interpreter: every official and unofficial opcode, NES flavour (no decimal mode).
//
// The opcode map is data (core/cpu_map.h): it gives each opcode its addressing mode and
// operation, and one template per instruction class is instantiated for all 256 opcodes, so the
// switch below decodes nothing at run time. The core is also templated on the bus, so the same
// code runs against the machine (`cpu_step`) and against a recording 64 KiB test memory
// (`cpu_step_testbus`, core/cpu_testbus.h) without a cost on the machine's path.
#include "core/cpu.h"
#include "core/cpu_idle.h"
#include "core/cpu_map.h"
#include "core/cpu_ops.h"
#include "core/cpu_testbus.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/apu.h"
#include "core/sys.h"

cpu_state cpu;

namespace {

using namespace cpu_map;

CPU_INLINE void poll() { cpu_poll_inline(); }

// The machine's bus: RAM and the PRG windows inline, the rest through the slow path.
struct machine_bus {
    static CPU_INLINE uint8_t read(uint16_t a) {
        if (a < 0x2000) return ram[a & 0x7FF];
        if (a & 0x8000) return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
        return mem_read_slow(a);
    }
    // Dummy reads are made only in $2000-$7FFF, so they always take the slow path.
    static CPU_INLINE void dummy_read(uint16_t a) { mem_read_slow(a); }
    static CPU_INLINE void write(uint16_t a, uint8_t v) {
        if (a < 0x2000) ram[a & 0x7FF] = v;
        else mem_write_slow(a, v);
    }
    static CPU_INLINE uint8_t zp_read(uint8_t a) { return ram[a]; }
    static CPU_INLINE void zp_write(uint8_t a, uint8_t v) { ram[a] = v; }
    static CPU_INLINE uint8_t stack_read(uint8_t s) { return ram[0x100 | s]; }
    static CPU_INLINE void stack_write(uint8_t s, uint8_t v) { ram[0x100 | s] = v; }
    static CPU_INLINE uint8_t vector(uint16_t a) { return mapper.prg_ptr[3][a & 0x1FFF]; }
    // A sandboxed run moves neither the devices nor the interrupt state.
    static CPU_INLINE void sync() {
        if (sys.sandbox) return;
        ppu_run_to(3 * cpu.cycles);
        apu_run_to(cpu.cycles);
        poll();
    }
    static CPU_INLINE void begin() {}
    static constexpr bool lazy = false;
    static void before_hook() {}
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

struct frame_bus {
    static void touch(uint8_t devices) {
        uint8_t now = devices & (uint8_t)~lazy_touched;
        if (!now) return;
        lazy_touched |= now;
        if (now & LAZY_PPU) ppu_run_to(3 * lazy_start);
        if (now & LAZY_APU) apu_run_to(lazy_start);
    }
    // The devices an access reaches: the PPU's registers, the APU's (the
    // $4014 DMA reads through the bus and the VS. board's $4016 latch switches
    // CHR, so those and the boards' registers from $8000 on reach both). Work
    // RAM and the rest of $4020-$7FFF (the VS. coin meter, open bus) reach none:
    // neither device reads them while deferred (a DMC sample below $8000 keeps
    // the APU from being deferred at all).
    static CPU_INLINE uint8_t reached(uint16_t a) {
        if (a < 0x4000) return LAZY_PPU;
        if (a <= 0x4017 && a != 0x4014 && a != 0x4016) return LAZY_APU;
        if ((uint16_t)(a - 0x4020) < 0x3FE0) return 0;
        return LAZY_ALL;
    }
    static CPU_INLINE bool status_read(uint16_t a) { return (a & 0xE007) == 0x2002; }
    static CPU_INLINE uint8_t read(uint16_t a) {
        if (a < 0x2000) return ram[a & 0x7FF];
        if (a & 0x8000) return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
        if (!status_read(a)) touch(reached(a));
        return mem_read_slow(a);
    }
    static CPU_INLINE void dummy_read(uint16_t a) {
        if (!status_read(a)) touch(reached(a));
        mem_read_slow(a);
    }
    static CPU_INLINE void write(uint16_t a, uint8_t v) {
        if (a < 0x2000) {
            ram[a & 0x7FF] = v;
        } else if (a < 0x4000) {
            // A PPU register: the PPU keeps a write the CPU cannot notice at
            // once for its dot (no catch-up, the deadline stands), or else
            // catches up to it itself.
            mem_write_slow(a, v);
            if (sys.sandbox || !ppu_writes_kept()) lazy_touched |= LAZY_PPU;
        } else {
            touch(reached(a));
            mem_write_slow(a, v);
        }
    }
    static CPU_INLINE uint8_t zp_read(uint8_t a) { return ram[a]; }
    static CPU_INLINE void zp_write(uint8_t a, uint8_t v) { ram[a] = v; }
    static CPU_INLINE uint8_t stack_read(uint8_t s) { return ram[0x100 | s]; }
    static CPU_INLINE void stack_write(uint8_t s, uint8_t v) { ram[0x100 | s] = v; }
    static CPU_INLINE uint8_t vector(uint16_t a) { return mapper.prg_ptr[3][a & 0x1FFF]; }
    static CPU_INLINE void sync() {
        if (__builtin_expect(lazy_touched || cpu.cycles > lazy_deadline, 0)) {
            uint8_t due = cpu.cycles > lazy_deadline ? (uint8_t)LAZY_ALL : lazy_touched;
            lazy_touched = 0;
            if (due & LAZY_PPU) ppu_run_to(3 * cpu.cycles);
            if (due & LAZY_APU) apu_run_to(cpu.cycles);
            lazy_plan(due);
        }
        poll();
    }
    static CPU_INLINE void begin() { lazy_start = cpu.cycles; }
    static constexpr bool lazy = true;
    // A hook sees the machine as cpu_step leaves it, and may change it.
    static void before_hook() {
        ppu_run_to(3 * cpu.cycles);
        apu_run_to(cpu.cycles);
        lazy_touched = LAZY_ALL;
    }
};

}  // namespace

uint8_t cpu_test_mem[65536];
cpu_test_access cpu_test_log[CPU_TEST_LOG_MAX];
int cpu_test_log_len;

void cpu_test_log_clear() { cpu_test_log_len = 0; }

namespace {

CPU_INLINE void test_log(uint16_t a, uint8_t v, uint8_t write) {
    if (cpu_test_log_len < CPU_TEST_LOG_MAX) cpu_test_log[cpu_test_log_len] = {a, v, write};
    cpu_test_log_len++;
}

// The test bus: one flat 64 KiB memory, every access recorded in order.
struct test_bus {
    static uint8_t read(uint16_t a) { uint8_t v = cpu_test_mem[a]; test_log(a, v, 0); return v; }
    static void dummy_read(uint16_t a) { read(a); }
    static void write(uint16_t a, uint8_t v) { cpu_test_mem[a] = v; test_log(a, v, 1); }
    static uint8_t zp_read(uint8_t a) { return read(a); }
    static void zp_write(uint8_t a, uint8_t v) { write(a, v); }
    static uint8_t stack_read(uint8_t s) { return read(0x100 | s); }
    static void stack_write(uint8_t s, uint8_t v) { write(0x100 | s, v); }
    static uint8_t vector(uint16_t a) { return read(a); }
    static void sync() { poll(); }
    static void begin() {}
    static constexpr bool lazy = false;
    static void before_hook() {}
};

template <class B> CPU_INLINE uint8_t fetch() { return B::read(cpu.pc++); }
template <class B> CPU_INLINE uint16_t fetch16() {
    uint8_t lo = fetch<B>();
    return (uint16_t)(lo | fetch<B>() << 8);
}
template <class B> CPU_INLINE void push(uint8_t v) { B::stack_write(cpu.s--, v); }
template <class B> CPU_INLINE uint8_t pull() { return B::stack_read(++cpu.s); }

// Effective address of an indexed or indirect mode; `write` selects the store/RMW timing
// (dummy read always, no penalty) over the read timing (penalty and dummy read on a carry).
template <class B, int M, bool write> CPU_INLINE uint16_t effective_address() {
    if constexpr (M == ZP0) {
        return fetch<B>();
    } else if constexpr (M == ZPX) {
        return (uint8_t)(fetch<B>() + cpu.x);
    } else if constexpr (M == ZPY) {
        return (uint8_t)(fetch<B>() + cpu.y);
    } else if constexpr (M == ABS) {
        return fetch16<B>();
    } else if constexpr (M == IZX) {
        uint8_t zp = (uint8_t)(fetch<B>() + cpu.x);
        uint8_t lo = B::zp_read(zp);
        return (uint16_t)(lo | B::zp_read((uint8_t)(zp + 1)) << 8);
    } else {
        static_assert(M == ABX || M == ABY || M == IZY);
        uint16_t base;
        if constexpr (M == IZY) {
            uint8_t zp = fetch<B>();
            uint8_t lo = B::zp_read(zp);
            base = (uint16_t)(lo | B::zp_read((uint8_t)(zp + 1)) << 8);
        } else {
            base = fetch16<B>();
        }
        uint16_t ea = (uint16_t)(base + (M == ABX ? cpu.x : cpu.y));
        if constexpr (write) {
            uint16_t u = cpu_uncarried(base, ea);
            if (cpu_io_range(u)) B::dummy_read(u);
        } else if ((base ^ ea) & 0x100) {
            cpu.cycles++;
            uint16_t u = cpu_uncarried(base, ea);
            if (cpu_io_range(u)) B::dummy_read(u);
        }
        return ea;
    }
}

constexpr bool zero_page_mode(int m) { return m == ZP0 || m == ZPX || m == ZPY; }

// The operation of each kind (core/cpu_ops.h), chosen at compile time.
template <int K> CPU_INLINE void read_op(uint8_t m) {
    if constexpr (K == LDA) op_lda(m);
    else if constexpr (K == LDX) op_ldx(m);
    else if constexpr (K == LDY) op_ldy(m);
    else if constexpr (K == LAX) op_lax(m);
    else if constexpr (K == LAS) op_las(m);
    else if constexpr (K == ADC) op_adc(m);
    else if constexpr (K == SBC) op_sbc(m);
    else if constexpr (K == AND) op_and(m);
    else if constexpr (K == ORA) op_ora(m);
    else if constexpr (K == EOR) op_eor(m);
    else if constexpr (K == CMP) op_cmp(m);
    else if constexpr (K == CPX) op_cpx(m);
    else if constexpr (K == CPY) op_cpy(m);
    else if constexpr (K == BIT) op_bit(m);
    else if constexpr (K == ANC) op_anc(m);
    else if constexpr (K == ALR) op_alr(m);
    else if constexpr (K == ARR) op_arr(m);
    else if constexpr (K == ANE) op_ane(m);
    else if constexpr (K == LXA) op_lxa(m);
    else if constexpr (K == SBX) op_sbx(m);
    else static_assert(K == NOR);
}

// The modify step of a read-modify-write; sets the flags and returns the byte to store.
template <int K> CPU_INLINE uint8_t modify_op(uint8_t v) {
    if constexpr (K == ASL) return op_asl(v);
    else if constexpr (K == LSR) return op_lsr(v);
    else if constexpr (K == ROL) return op_rol(v);
    else if constexpr (K == ROR) return op_ror(v);
    else if constexpr (K == INC) return op_inc(v);
    else if constexpr (K == DEC) return op_dec(v);
    else if constexpr (K == SLO) return op_slo(v);
    else if constexpr (K == RLA) return op_rla(v);
    else if constexpr (K == SRE) return op_sre(v);
    else if constexpr (K == RRA) return op_rra(v);
    else if constexpr (K == DCP) return op_dcp(v);
    else {
        static_assert(K == ISC);
        return op_isc(v);
    }
}

template <class B, int M, int K> CPU_INLINE void exec_read() {
    uint8_t m;
    if constexpr (M == IMM) {
        m = fetch<B>();
    } else if constexpr (zero_page_mode(M)) {
        m = B::zp_read((uint8_t)effective_address<B, M, false>());
    } else {
        m = B::read(effective_address<B, M, false>());
    }
    read_op<K>(m);
}

template <class B, int M, int K> CPU_INLINE void exec_write() {
    uint8_t v;
    if constexpr (K == STA) v = op_sta();
    else if constexpr (K == STX) v = op_stx();
    else if constexpr (K == STY) v = op_sty();
    else v = op_sax();
    if constexpr (zero_page_mode(M)) B::zp_write((uint8_t)effective_address<B, M, true>(), v);
    else B::write(effective_address<B, M, true>(), v);
}

template <class B, int M, int K> CPU_INLINE void exec_rmw() {
    if constexpr (M == ACC) {
        cpu.a = modify_op<K>(cpu.a);
    } else if constexpr (zero_page_mode(M)) {
        uint8_t a = (uint8_t)effective_address<B, M, true>();
        B::zp_write(a, modify_op<K>(B::zp_read(a)));
    } else {
        uint16_t a = effective_address<B, M, true>();
        uint8_t v = B::read(a);
        // Registers, work RAM and the mapper see the unmodified byte written back first.
        if (a >= 0x2000) B::write(a, v);
        B::write(a, modify_op<K>(v));
    }
}

// SHA, SHX, SHY, TAS: the stored value is ANDed with (base high byte + 1), and a carried
// index sum puts that value on the high address lines. No dummy read.
template <class B, int M, int K> CPU_INLINE void exec_sh() {
    uint16_t base;
    if constexpr (M == IZY) {
        uint8_t zp = fetch<B>();
        uint8_t lo = B::zp_read(zp);
        base = (uint16_t)(lo | B::zp_read((uint8_t)(zp + 1)) << 8);
    } else {
        base = fetch16<B>();
    }
    uint16_t ea = (uint16_t)(base + (M == ABX ? cpu.x : cpu.y));
    uint8_t h1 = (uint8_t)((base >> 8) + 1);
    uint8_t v;
    if constexpr (K == SHA) v = op_sha(h1);
    else if constexpr (K == SHX) v = op_shx(h1);
    else if constexpr (K == SHY) v = op_shy(h1);
    else v = op_tas(h1);
    B::write(op_sh_address(base, ea, v), v);
}

template <class B, int K> CPU_INLINE void exec_branch() {
    uint8_t off = fetch<B>();
    bool taken;
    if constexpr (K == BPL) taken = op_bpl();
    else if constexpr (K == BMI) taken = op_bmi();
    else if constexpr (K == BVC) taken = op_bvc();
    else if constexpr (K == BVS) taken = op_bvs();
    else if constexpr (K == BCC) taken = op_bcc();
    else if constexpr (K == BCS) taken = op_bcs();
    else if constexpr (K == BNE) taken = op_bne();
    else taken = op_beq();
    if (taken) {
        uint16_t target = (uint16_t)(cpu.pc + (int8_t)off);
        cpu.cycles += 1 + (((target ^ cpu.pc) & 0xFF00) != 0);
        cpu.pc = target;
    }
}

template <class B, int M, int K> CPU_INLINE void exec_other() {
    if constexpr (K == NOP) {
    } else if constexpr (K == NOF) {
        fetch<B>();
    } else if constexpr (K == NOI) {
        cpu.pc++;
    } else if constexpr (K == TAX) op_tax();
    else if constexpr (K == TAY) op_tay();
    else if constexpr (K == TXA) op_txa();
    else if constexpr (K == TYA) op_tya();
    else if constexpr (K == TSX) op_tsx();
    else if constexpr (K == TXS) op_txs();
    else if constexpr (K == INX) op_inx();
    else if constexpr (K == INY) op_iny();
    else if constexpr (K == DEX) op_dex();
    else if constexpr (K == DEY) op_dey();
    else if constexpr (K == CLC) op_clc();
    else if constexpr (K == SEC) op_sec();
    else if constexpr (K == CLV) op_clv();
    else if constexpr (K == CLD) op_cld();
    else if constexpr (K == SED) op_sed();
    else if constexpr (K == CLI) op_cli();
    else if constexpr (K == SEI) op_sei();
    else if constexpr (K == PHA) push<B>(op_pha());
    else if constexpr (K == PHP) push<B>(op_php());
    else if constexpr (K == PLA) op_pla(pull<B>());
    else if constexpr (K == PLP) op_plp(pull<B>());
    else if constexpr (K == JSR) {
        uint16_t target = fetch16<B>();
        uint16_t ret = (uint16_t)(cpu.pc - 1);
        push<B>((uint8_t)(ret >> 8));
        push<B>((uint8_t)ret);
        cpu.pc = target;
    } else if constexpr (K == RTS) {
        uint8_t lo = pull<B>();
        uint8_t hi = pull<B>();
        cpu.pc = (uint16_t)((lo | hi << 8) + 1);
    } else if constexpr (K == RTI) {
        cpu_unpack_p(pull<B>());
        uint8_t lo = pull<B>();
        uint8_t hi = pull<B>();
        cpu.pc = (uint16_t)(lo | hi << 8);
    } else if constexpr (K == BRK) {
        cpu.pc++;
        push<B>((uint8_t)(cpu.pc >> 8));
        push<B>((uint8_t)cpu.pc);
        push<B>(op_php());
        uint16_t vec = op_brk();
        uint8_t lo = B::vector(vec);
        cpu.pc = (uint16_t)(lo | B::vector((uint16_t)(vec + 1)) << 8);
    } else if constexpr (K == JMP && M == ABS) {
        cpu.pc = fetch16<B>();
    } else if constexpr (K == JMP) {
        static_assert(M == IND);
        uint16_t ptr = fetch16<B>();
        uint8_t lo = B::read(ptr);
        // The pointer's high byte comes from the same page.
        uint8_t hi = B::read((uint16_t)((ptr & 0xFF00) | ((ptr + 1) & 0xFF)));
        cpu.pc = (uint16_t)(lo | hi << 8);
    } else {
        static_assert(K == JAM);
        cpu.pc--;
        op_jam();
    }
}

template <class B, int OP> CPU_INLINE void exec() {
    constexpr int M = modes[OP];
    constexpr operation K = (operation)operations[OP];
    constexpr handler_class C = class_of(K);
    if constexpr (C == READ) exec_read<B, M, K>();
    else if constexpr (C == WRITE) exec_write<B, M, K>();
    else if constexpr (C == RMW) exec_rmw<B, M, K>();
    else if constexpr (C == SH) exec_sh<B, M, K>();
    else if constexpr (C == BRANCH) exec_branch<B, K>();
    else exec_other<B, M, K>();
}

CPU_INLINE bool hook_due() {
    uint16_t pc = cpu.pc;
    if (sys.pc_hook && (pc == sys.watch_pc[0] || pc == sys.watch_pc[1] || pc == sys.watch_pc[2])) return true;
    return sys.patch_hook && ((sys_patch_map[pc >> 3] >> (pc & 7)) & 1);
}

CPU_INLINE void run_hooks() {
    if (sys.pc_hook) {
        uint16_t pc = cpu.pc;
        if (pc == sys.watch_pc[0] || pc == sys.watch_pc[1] || pc == sys.watch_pc[2]) sys.pc_hook(pc);
    }
    if (sys.patch_hook) {
        uint16_t pc = cpu.pc;
        if ((sys_patch_map[pc >> 3] >> (pc & 7)) & 1) sys.patch_hook(pc);
    }
}

template <class B> CPU_INLINE void step() {
    B::begin();
    if (__builtin_expect(sys.pc_hook != nullptr || sys.patch_hook != nullptr, 0)) {
        if (B::lazy && hook_due()) B::before_hook();
        run_hooks();
    }
    if (__builtin_expect(cpu.jammed, 0)) {
        cpu.cycles += 2;
        B::sync();
        return;
    }
    uint8_t op = fetch<B>();
    cpu.cycles += base_cycles[op];
    sys.instructions++;
#define CPU_OP(n) case (n): exec<B, (n)>(); break;
#define CPU_ROW(r) CPU_OP(r + 0x0) CPU_OP(r + 0x1) CPU_OP(r + 0x2) CPU_OP(r + 0x3) \
    CPU_OP(r + 0x4) CPU_OP(r + 0x5) CPU_OP(r + 0x6) CPU_OP(r + 0x7) \
    CPU_OP(r + 0x8) CPU_OP(r + 0x9) CPU_OP(r + 0xA) CPU_OP(r + 0xB) \
    CPU_OP(r + 0xC) CPU_OP(r + 0xD) CPU_OP(r + 0xE) CPU_OP(r + 0xF)
    switch (op) {
        CPU_ROW(0x00) CPU_ROW(0x10) CPU_ROW(0x20) CPU_ROW(0x30)
        CPU_ROW(0x40) CPU_ROW(0x50) CPU_ROW(0x60) CPU_ROW(0x70)
        CPU_ROW(0x80) CPU_ROW(0x90) CPU_ROW(0xA0) CPU_ROW(0xB0)
        CPU_ROW(0xC0) CPU_ROW(0xD0) CPU_ROW(0xE0) CPU_ROW(0xF0)
    }
#undef CPU_ROW
#undef CPU_OP
    B::sync();
}

template <class B> CPU_INLINE void take_interrupt() {
    if (!cpu.pending) return;
    cpu.pending = 0;
    uint8_t p = cpu_pack_p(0);
    uint16_t vec = 0xFFFE;
    if (cpu.nmi && cpu.nmi_cycle < cpu.cycles - 1) {
        cpu.nmi = 0;
        vec = 0xFFFA;
    }
    push<B>((uint8_t)(cpu.pc >> 8));
    push<B>((uint8_t)cpu.pc);
    push<B>(p);
    cpu.i = 1;
    uint8_t lo = B::vector(vec);
    cpu.pc = (uint16_t)(lo | B::vector((uint16_t)(vec + 1)) << 8);
    cpu.cycles += 7;
    B::sync();
}

uint16_t reset_vector() {
    const uint8_t* w = mapper.prg_ptr[3];
    return w ? (uint16_t)(w[0x1FFC] | w[0x1FFD] << 8) : 0;
}

}  // namespace

void cpu_poll() { poll(); }

void cpu_step() { step<machine_bus>(); }

// After a backward transfer from `from`, or the handler's first instruction after an
// interrupt entry from `ret` (-1 when there was none).
static __attribute__((noinline)) void after_back(uint16_t from, int ret) {
    if (ret >= 0 && cpu.pending && cpu.pc == ret) {
        idle_storm_skip((uint16_t)ret, lazy_deadline);
    } else if (cpu.pc <= from) {
        if (const idle_loop* l = idle_loop_at(cpu.pc, from)) idle_skip(*l, lazy_deadline);
    }
}

void cpu_run_frame() {
    // On entry the devices stand wherever they are: the first instruction
    // leaves them there, as cpu_step would, and its end brings them up.
    lazy_touched = LAZY_ALL;
    lazy_deadline = 0;
    do {
        uint16_t ret = 0;
        bool entered = false;
        if (__builtin_expect(cpu.pending, 0)) {
            ret = cpu.pc;
            take_interrupt<frame_bus>();
            entered = true;
        }
        const uint16_t from = cpu.pc;
        step<frame_bus>();
        // Back to an earlier address (or a JMP to itself), or the end of an interrupt's
        // first instruction: maybe a pass of an idle loop or a round of an IRQ storm.
        if (__builtin_expect(cpu.pc <= from || entered, 0)) after_back(from, entered ? ret : -1);
    } while (!ppu.frame_done);
    // The instruction that saw the picture end brought up only the devices it
    // reached, or none when an interrupt entry's catch-up ended the picture
    // just before it: the machine leaves as cpu_step leaves it, all caught up.
    ppu_run_to(3 * cpu.cycles);
    apu_run_to(cpu.cycles);
}
void cpu_take_interrupt() { take_interrupt<machine_bus>(); }
void cpu_step_testbus() { step<test_bus>(); }
void cpu_take_interrupt_testbus() { take_interrupt<test_bus>(); }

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
