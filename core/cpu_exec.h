// The interpreter's instructions, one template per instruction class instantiated for all
// 256 opcodes from the opcode map (core/cpu_map.h), so the switch in cpu_exec_step decodes
// nothing at run time. They run on a bus B, a policy of static members, and on the state
// B::state its run keeps: `s.r` is the register file (the record `cpu` itself, or a copy the
// frame run keeps in locals and writes back around every call out), and the bus serves the
// memory: RAM and the PRG windows inline, the rest through its own slow path.
//
// A bus has: state; window(s) → the instruction's bytes when the code window holds them
// whole, else null; read, dummy_read, write (of any address); zp_read, zp_write,
// stack_read, stack_write, vector; begin(s) before an instruction, sync(s) after one;
// count(s) for each instruction run; unusual(s), whether a hook slot is set or the CPU is
// jammed; run_hooks(s), before the instruction; jammed(s), after a JAM.
// Included by core/cpu.cpp (the machine's buses) and core/cpu_testbus.cpp (the test bus).
#pragma once
#include "core/cpu.h"
#include "core/cpu_map.h"
#include "core/cpu_ops.h"
#include "core/sys.h"

namespace cpu_exec {

using namespace cpu_map;

// The bytes each opcode fetches, itself included: its length, but for the NOPs that skip
// their operand unread.
inline constexpr auto fetched = [] {
    struct table { uint8_t v[256]; } t{};
    for (int op = 0; op < 256; op++)
        t.v[op] = operations[op] == NOI ? 1 : (uint8_t)length((address_mode)modes[op]);
    return t;
}();

template <class B, class S> CPU_INLINE void push(S& s, uint8_t v) { B::stack_write(s, s.r.s--, v); }
template <class B, class S> CPU_INLINE uint8_t pull(S& s) { return B::stack_read(s, ++s.r.s); }

CPU_INLINE uint16_t word(const uint8_t* ip) { return (uint16_t)(ip[1] | ip[2] << 8); }

// The base an indexed mode adds its index to: the operand word, or for (zp),Y the pointer
// read from the zero page.
template <class B, int M, class S> CPU_INLINE uint16_t indexed_base(S& s, const uint8_t* ip) {
    if constexpr (M == IZY) {
        uint8_t zp = ip[1];
        uint8_t lo = B::zp_read(s, zp);
        return (uint16_t)(lo | B::zp_read(s, (uint8_t)(zp + 1)) << 8);
    } else {
        return word(ip);
    }
}

// Effective address of an indexed or indirect mode; `write` selects the store/RMW timing
// (dummy read always, no penalty) over the read timing (penalty and dummy read on a carry).
template <class B, int M, bool write, class S> CPU_INLINE uint16_t effective_address(S& s, const uint8_t* ip) {
    if constexpr (M == ZP0) {
        return ip[1];
    } else if constexpr (M == ZPX) {
        return (uint8_t)(ip[1] + s.r.x);
    } else if constexpr (M == ZPY) {
        return (uint8_t)(ip[1] + s.r.y);
    } else if constexpr (M == ABS) {
        return word(ip);
    } else if constexpr (M == IZX) {
        uint8_t zp = (uint8_t)(ip[1] + s.r.x);
        uint8_t lo = B::zp_read(s, zp);
        return (uint16_t)(lo | B::zp_read(s, (uint8_t)(zp + 1)) << 8);
    } else {
        static_assert(M == ABX || M == ABY || M == IZY);
        const uint16_t base = indexed_base<B, M>(s, ip);
        uint16_t ea = (uint16_t)(base + (M == ABX ? s.r.x : s.r.y));
        if constexpr (write) {
            uint16_t u = cpu_uncarried(base, ea);
            if (cpu_io_range(u)) B::dummy_read(s, u);
        } else if ((base ^ ea) & 0x100) {
            s.r.cycles++;
            uint16_t u = cpu_uncarried(base, ea);
            if (cpu_io_range(u)) B::dummy_read(s, u);
        }
        return ea;
    }
}

constexpr bool zero_page_mode(int m) { return m == ZP0 || m == ZPX || m == ZPY; }

// The operation of each kind (core/cpu_ops.h), chosen at compile time.
template <int K, class R> CPU_INLINE void read_op(uint8_t m, R& r) {
    if constexpr (K == LDA) op_lda(m, r);
    else if constexpr (K == LDX) op_ldx(m, r);
    else if constexpr (K == LDY) op_ldy(m, r);
    else if constexpr (K == LAX) op_lax(m, r);
    else if constexpr (K == LAS) op_las(m, r);
    else if constexpr (K == ADC) op_adc(m, r);
    else if constexpr (K == SBC) op_sbc(m, r);
    else if constexpr (K == AND) op_and(m, r);
    else if constexpr (K == ORA) op_ora(m, r);
    else if constexpr (K == EOR) op_eor(m, r);
    else if constexpr (K == CMP) op_cmp(m, r);
    else if constexpr (K == CPX) op_cpx(m, r);
    else if constexpr (K == CPY) op_cpy(m, r);
    else if constexpr (K == BIT) op_bit(m, r);
    else if constexpr (K == ANC) op_anc(m, r);
    else if constexpr (K == ALR) op_alr(m, r);
    else if constexpr (K == ARR) op_arr(m, r);
    else if constexpr (K == ANE) op_ane(m, r);
    else if constexpr (K == LXA) op_lxa(m, r);
    else if constexpr (K == SBX) op_sbx(m, r);
    else static_assert(K == NOR);
}

// The modify step of a read-modify-write; sets the flags and returns the byte to store.
template <int K, class R> CPU_INLINE uint8_t modify_op(uint8_t v, R& r) {
    if constexpr (K == ASL) return op_asl(v, r);
    else if constexpr (K == LSR) return op_lsr(v, r);
    else if constexpr (K == ROL) return op_rol(v, r);
    else if constexpr (K == ROR) return op_ror(v, r);
    else if constexpr (K == INC) return op_inc(v, r);
    else if constexpr (K == DEC) return op_dec(v, r);
    else if constexpr (K == SLO) return op_slo(v, r);
    else if constexpr (K == RLA) return op_rla(v, r);
    else if constexpr (K == SRE) return op_sre(v, r);
    else if constexpr (K == RRA) return op_rra(v, r);
    else if constexpr (K == DCP) return op_dcp(v, r);
    else {
        static_assert(K == ISC);
        return op_isc(v, r);
    }
}

template <class B, int M, int K, class S> CPU_INLINE void exec_read(S& s, const uint8_t* ip) {
    uint8_t m;
    if constexpr (M == IMM) {
        m = ip[1];
    } else if constexpr (zero_page_mode(M)) {
        m = B::zp_read(s, (uint8_t)effective_address<B, M, false>(s, ip));
    } else {
        m = B::read(s, effective_address<B, M, false>(s, ip));
    }
    read_op<K>(m, s.r);
}

template <class B, int M, int K, class S> CPU_INLINE void exec_write(S& s, const uint8_t* ip) {
    uint8_t v;
    if constexpr (K == STA) v = op_sta(s.r);
    else if constexpr (K == STX) v = op_stx(s.r);
    else if constexpr (K == STY) v = op_sty(s.r);
    else v = op_sax(s.r);
    if constexpr (zero_page_mode(M)) B::zp_write(s, (uint8_t)effective_address<B, M, true>(s, ip), v);
    else B::write(s, effective_address<B, M, true>(s, ip), v);
}

template <class B, int M, int K, class S> CPU_INLINE void exec_rmw(S& s, const uint8_t* ip) {
    if constexpr (M == ACC) {
        s.r.a = modify_op<K>(s.r.a, s.r);
    } else if constexpr (zero_page_mode(M)) {
        uint8_t a = (uint8_t)effective_address<B, M, true>(s, ip);
        B::zp_write(s, a, modify_op<K>(B::zp_read(s, a), s.r));
    } else {
        uint16_t a = effective_address<B, M, true>(s, ip);
        uint8_t v = B::read(s, a);
        // Registers, work RAM and the mapper see the unmodified byte written back first.
        if (a >= 0x2000) B::write(s, a, v);
        B::write(s, a, modify_op<K>(v, s.r));
    }
}

// SHA, SHX, SHY, TAS: the stored value is ANDed with (base high byte + 1), and a carried
// index sum puts that value on the high address lines. No dummy read.
template <class B, int M, int K, class S> CPU_INLINE void exec_sh(S& s, const uint8_t* ip) {
    const uint16_t base = indexed_base<B, M>(s, ip);
    uint16_t ea = (uint16_t)(base + (M == ABX ? s.r.x : s.r.y));
    uint8_t h1 = (uint8_t)((base >> 8) + 1);
    uint8_t v;
    if constexpr (K == SHA) v = op_sha(h1, s.r);
    else if constexpr (K == SHX) v = op_shx(h1, s.r);
    else if constexpr (K == SHY) v = op_shy(h1, s.r);
    else v = op_tas(h1, s.r);
    B::write(s, op_sh_address(base, ea, v), v);
}

template <class B, int K, class S> CPU_INLINE void exec_branch(S& s, const uint8_t* ip) {
    auto& r = s.r;
    bool taken;
    if constexpr (K == BPL) taken = op_bpl(r);
    else if constexpr (K == BMI) taken = op_bmi(r);
    else if constexpr (K == BVC) taken = op_bvc(r);
    else if constexpr (K == BVS) taken = op_bvs(r);
    else if constexpr (K == BCC) taken = op_bcc(r);
    else if constexpr (K == BCS) taken = op_bcs(r);
    else if constexpr (K == BNE) taken = op_bne(r);
    else taken = op_beq(r);
    if (taken) {
        uint16_t target = (uint16_t)(s.r.pc + (int8_t)ip[1]);
        s.r.cycles += 1 + (((target ^ s.r.pc) & 0xFF00) != 0);
        s.r.pc = target;
    }
}

template <class B, int M, int K, class S> CPU_INLINE void exec_other(S& s, const uint8_t* ip) {
    auto& r = s.r;
    if constexpr (K == NOP || K == NOF || K == NOI) {
        // NOF's operand byte was fetched with the opcode; NOI's is skipped unread
    } else if constexpr (K == TAX) op_tax(r);
    else if constexpr (K == TAY) op_tay(r);
    else if constexpr (K == TXA) op_txa(r);
    else if constexpr (K == TYA) op_tya(r);
    else if constexpr (K == TSX) op_tsx(r);
    else if constexpr (K == TXS) op_txs(r);
    else if constexpr (K == INX) op_inx(r);
    else if constexpr (K == INY) op_iny(r);
    else if constexpr (K == DEX) op_dex(r);
    else if constexpr (K == DEY) op_dey(r);
    else if constexpr (K == CLC) op_clc(r);
    else if constexpr (K == SEC) op_sec(r);
    else if constexpr (K == CLV) op_clv(r);
    else if constexpr (K == CLD) op_cld(r);
    else if constexpr (K == SED) op_sed(r);
    else if constexpr (K == CLI) op_cli(r);
    else if constexpr (K == SEI) op_sei(r);
    else if constexpr (K == PHA) push<B>(s, op_pha(r));
    else if constexpr (K == PHP) push<B>(s, op_php(r));
    else if constexpr (K == PLA) op_pla(pull<B>(s), r);
    else if constexpr (K == PLP) op_plp(pull<B>(s), r);
    else if constexpr (K == JSR) {
        // The target is taken before the pushes, which may overwrite it in the stack page.
        const uint16_t target = word(ip);
        uint16_t ret = (uint16_t)(r.pc - 1);
        push<B>(s, (uint8_t)(ret >> 8));
        push<B>(s, (uint8_t)ret);
        r.pc = target;
    } else if constexpr (K == RTS) {
        uint8_t lo = pull<B>(s);
        uint8_t hi = pull<B>(s);
        r.pc = (uint16_t)((lo | hi << 8) + 1);
    } else if constexpr (K == RTI) {
        cpu_unpack_p(pull<B>(s), r);
        uint8_t lo = pull<B>(s);
        uint8_t hi = pull<B>(s);
        r.pc = (uint16_t)(lo | hi << 8);
    } else if constexpr (K == BRK) {
        r.pc++;
        push<B>(s, (uint8_t)(r.pc >> 8));
        push<B>(s, (uint8_t)r.pc);
        push<B>(s, op_php(r));
        uint16_t vec = op_brk(r);
        uint8_t lo = B::vector(s, vec);
        r.pc = (uint16_t)(lo | B::vector(s, (uint16_t)(vec + 1)) << 8);
    } else if constexpr (K == JMP && M == ABS) {
        r.pc = word(ip);
    } else if constexpr (K == JMP) {
        static_assert(M == IND);
        uint16_t ptr = word(ip);
        uint8_t lo = B::read(s, ptr);
        // The pointer's high byte comes from the same page.
        uint8_t hi = B::read(s, (uint16_t)((ptr & 0xFF00) | ((ptr + 1) & 0xFF)));
        s.r.pc = (uint16_t)(lo | hi << 8);
    } else {
        static_assert(K == JAM);
        r.pc--;
        op_jam(r);
        B::jammed(s);
    }
}

template <class B, int OP, class S> CPU_INLINE void exec(S& s, const uint8_t* ip) {
    constexpr int M = modes[OP];
    constexpr operation K = (operation)operations[OP];
    constexpr handler_class C = class_of(K);
    // The operand bytes are in ip[1] and ip[2]; the PC moves past them first.
    if constexpr (length((address_mode)M) > 1) s.r.pc = (uint16_t)(s.r.pc + length((address_mode)M) - 1);
    if constexpr (C == READ) exec_read<B, M, K>(s, ip);
    else if constexpr (C == WRITE) exec_write<B, M, K>(s, ip);
    else if constexpr (C == RMW) exec_rmw<B, M, K>(s, ip);
    else if constexpr (C == SH) exec_sh<B, M, K>(s, ip);
    else if constexpr (C == BRANCH) exec_branch<B, K>(s, ip);
    else exec_other<B, M, K>(s, ip);
}

// One instruction (or one halted step of a jammed CPU) at s.r.pc.
template <class B, class S> CPU_INLINE void step(S& s) {
    B::begin(s);
    if (__builtin_expect(B::unusual(s), 0)) {
        B::run_hooks(s);
        if (s.r.jammed) {
            s.r.cycles += 2;
            B::sync(s);
            return;
        }
    }
    // The opcode, then its base cycles, then its operand bytes: from the code window at once,
    // or one by one through the bus (after the cycles, as a device reading them would see).
    uint8_t bytes[3];
    const uint8_t* ip = B::window(s);
    if (!ip) {
        bytes[0] = B::read(s, s.r.pc);
        ip = bytes;
    }
    const uint8_t op = ip[0];
    s.r.pc++;
    s.r.cycles += base_cycles[op];
    if (ip == bytes)
        for (int k = 1; k < fetched.v[op]; k++) bytes[k] = B::read(s, (uint16_t)(s.r.pc + k - 1));
    B::count(s);
#define CPU_OP(n) case (n): exec<B, (n)>(s, ip); break;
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
    B::sync(s);
}

// The interrupt entry the last poll found due.
template <class B, class S> CPU_INLINE void take_interrupt(S& s) {
    auto& r = s.r;
    if (!r.pending) return;
    r.pending = 0;
    uint8_t p = cpu_pack_p(0, r);
    uint16_t vec = 0xFFFE;
    if (r.nmi && r.nmi_cycle < r.cycles - 1) {
        r.nmi = 0;
        vec = 0xFFFA;
    }
    push<B>(s, (uint8_t)(r.pc >> 8));
    push<B>(s, (uint8_t)r.pc);
    push<B>(s, p);
    r.i = 1;
    uint8_t lo = B::vector(s, vec);
    r.pc = (uint16_t)(lo | B::vector(s, (uint16_t)(vec + 1)) << 8);
    r.cycles += 7;
    B::sync(s);
}

// The hooks of the interpreter: the exec hook at its three PCs, then the patch hook at the
// PCs of its map (the PC read again after the first).
inline bool hook_due(uint16_t pc) {
    if (sys.pc_hook && (pc == sys.watch_pc[0] || pc == sys.watch_pc[1] || pc == sys.watch_pc[2])) return true;
    return sys.patch_hook && ((sys_patch_map[pc >> 3] >> (pc & 7)) & 1);
}

inline void call_hooks() {
    if (sys.pc_hook) {
        uint16_t pc = cpu.pc;
        if (pc == sys.watch_pc[0] || pc == sys.watch_pc[1] || pc == sys.watch_pc[2]) sys.pc_hook(pc);
    }
    if (sys.patch_hook) {
        uint16_t pc = cpu.pc;
        if ((sys_patch_map[pc >> 3] >> (pc & 7)) & 1) sys.patch_hook(pc);
    }
}

}  // namespace cpu_exec
