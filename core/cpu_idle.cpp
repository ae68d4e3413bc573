// Idle loops counted instead of run (core/cpu_idle.h): the loops read from the PRG windows
// and remembered, and the passes counted for the interpreter's frame run and the native
// routines.
#include "core/cpu_idle.h"
#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"

idle_site idle_sites[idle_site_count];
uint64_t idle_passes;

namespace {

using namespace cpu_map;

// Whether the instruction ends a loop for some target: a branch or a JMP.
bool ends_loop(uint8_t op) { return op == 0x4C || class_of((operation)operations[op]) == BRANCH; }

bool watched(const idle_loop& l) {
    for (int i = 0; i < l.count; i++) {
        const uint16_t pc = l.addr[i];
        if (sys.pc_hook && (pc == sys.watch_pc[0] || pc == sys.watch_pc[1] || pc == sys.watch_pc[2])) return true;
        if (sys.patch_hook && ((sys_patch_map[pc >> 3] >> (pc & 7)) & 1)) return true;
    }
    return false;
}

// Nothing may be due: an interrupt taken, latched or about to be polled due, the poll's
// delayed I, the end of the picture.
bool machine_quiet() {
    return !sys.sandbox && !ppu.frame_done && !cpu.pending && !cpu.nmi && !(cpu.irq && !cpu.i) && !cpu.i_delay &&
           !cpu.jammed;
}

uint8_t quiet_read(uint16_t a) {
    if (a < 0x2000) return ram[a & 0x7FF];
    if (a & 0x8000) return mapper.prg_ptr[(a >> 13) & 3][a & 0x1FFF];
    return mapper_read_wram(a);
}

bool taken(operation k) {
    switch (k) {
    case BPL: return op_bpl();
    case BMI: return op_bmi();
    case BVC: return op_bvc();
    case BVS: return op_bvs();
    case BCC: return op_bcc();
    case BCS: return op_bcs();
    case BNE: return op_bne();
    default: return op_beq();
    }
}

// The register and flag effect of one instruction of a waiting pass on `cpu`, with its
// operand byte m.
void apply(operation k, uint8_t m) {
    switch (k) {
    case LDA: op_lda(m); break;
    case LDX: op_ldx(m); break;
    case LDY: op_ldy(m); break;
    case AND: op_and(m); break;
    case ORA: op_ora(m); break;
    case EOR: op_eor(m); break;
    case ADC: op_adc(m); break;
    case SBC: op_sbc(m); break;
    case CMP: op_cmp(m); break;
    case CPX: op_cpx(m); break;
    case CPY: op_cpy(m); break;
    case BIT: op_bit(m); break;
    case ASL: cpu.a = op_asl(cpu.a); break;
    case LSR: cpu.a = op_lsr(cpu.a); break;
    case ROL: cpu.a = op_rol(cpu.a); break;
    case ROR: cpu.a = op_ror(cpu.a); break;
    case TAX: op_tax(); break;
    case TAY: op_tay(); break;
    case TXA: op_txa(); break;
    case TYA: op_tya(); break;
    case CLC: op_clc(); break;
    case SEC: op_sec(); break;
    case CLV: op_clv(); break;
    default: break;
    }
}

bool same_registers(const cpu_state& a, const cpu_state& b) {
    return a.a == b.a && a.x == b.x && a.y == b.y && a.c == b.c && a.z == b.z && a.n == b.n && a.v == b.v;
}

// A waiting pass from the machine as it stands, on a copy of the registers: its cycles
// and those up to the end of its PPUSTATUS read; false unless it takes the branch back and
// leaves every register, flag and the PPU's read state as they are.
bool dry_pass(const idle_loop& l, uint32_t& per, uint32_t& status_at) {
    const cpu_state saved = cpu;
    bool same = true;
    per = 0;
    status_at = 0;
    const int n = l.count - 1;
    for (int i = 0; i < n; i++) {
        const uint8_t op = l.op[i];
        const operation k = (operation)operations[op];
        const address_mode m = (address_mode)modes[op];
        const uint16_t w = l.operand[i];
        per += base_cycles[op];
        uint8_t v = 0;
        switch (m) {
        case IMM: v = (uint8_t)w; break;
        case ZP0: v = ram[w & 0xFF]; break;
        case ZPX: v = ram[(uint8_t)(w + cpu.x)]; break;
        case ZPY: v = ram[(uint8_t)(w + cpu.y)]; break;
        case ABS:
            if (l.status_read == i + 1) {
                // The read clears the blank flag, the write toggle and the NMI output, and
                // leaves its value on the PPU's data bus: already so, or the next read differs.
                v = (uint8_t)((ppu.status & 0xE0) | (ppu.io_latch & 0x1F));
                if ((ppu.status & PPUSTATUS_VBLANK) || ppu.w || cpu.nmi_line || v != ppu.io_latch) same = false;
                status_at = per;
            } else {
                v = quiet_read(w);
            }
            break;
        case ABX: case ABY: {
            const uint16_t e = (uint16_t)(w + (m == ABX ? cpu.x : cpu.y));
            if ((w ^ e) & 0x100) per++;
            v = quiet_read(e);
            break;
        }
        default: break;
        }
        apply(k, v);
    }
    const uint8_t last = l.op[n];
    if (last == 0x4C) {
        per += 3;
    } else {
        const uint16_t next = (uint16_t)(l.addr[n] + 2);
        per += base_cycles[last] + 1 + (((next ^ l.head) & 0xFF00) != 0);
        if (!taken((operation)operations[last])) same = false;
    }
    if (!same_registers(cpu, saved)) same = false;
    cpu = saved;
    return same;
}

void skip_count(const idle_loop& l, uint64_t deadline) {
    const operation k = (operation)operations[l.op[0]];
    const operation br = (operation)operations[l.op[1]];
    uint8_t& r = k == DEX || k == INX ? cpu.x : cpu.y;
    const int step = k == DEX || k == DEY ? -1 : 1;
    const uint16_t next = (uint16_t)(l.addr[1] + 2);
    const uint64_t per = base_cycles[l.op[0]] + base_cycles[l.op[1]] + 1 + (((next ^ l.head) & 0xFF00) != 0);
    uint64_t room = (deadline - cpu.cycles) / per;
    // The passes whose branch is taken again; the first that falls through runs as usual.
    uint32_t k_taken = 0;
    for (uint8_t v = r; k_taken < room && k_taken < 256; k_taken++) {
        v = (uint8_t)(v + step);
        bool on = br == BNE ? v != 0 : br == BPL ? v < 0x80 : v >= 0x80;
        if (!on) break;
    }
    if (!k_taken) return;
    r = (uint8_t)(r + step * (int)k_taken);
    op_zn(r);
    cpu.cycles += k_taken * per;
    sys.instructions += 2 * (uint64_t)k_taken;
    idle_passes += k_taken;
}

}  // namespace

const idle_loop* idle_learn(uint16_t head, uint16_t branch) {
    if (!(head & 0x8000) || ((head ^ branch) & 0xE000) || (branch & 0x1FFF) > 0x1FFD) return nullptr;
    const uint8_t* w = mapper.prg_ptr[(branch >> 13) & 3];
    if (!w) return nullptr;
    idle_site& s = idle_sites[branch & (idle_site_count - 1)];
    s.window = w;
    s.branch = branch;
    s.head = head;
    s.loop = idle_read(head, branch, [w](uint16_t a) { return w[a & 0x1FFF]; });
    s.any_head = !ends_loop(w[branch & 0x1FFF]);
    return s.loop.kind != IDLE_NONE ? &s.loop : nullptr;
}

void idle_forget() {
    for (idle_site& s : idle_sites) s = idle_site{};
}

void idle_skip(const idle_loop& l, uint64_t deadline) {
    if (cpu.pc != l.head || deadline <= cpu.cycles || !machine_quiet()) return;
    if ((sys.pc_hook || sys.patch_hook) && watched(l)) return;
    if (l.kind == IDLE_COUNT) {
        skip_count(l, deadline);
        return;
    }
    uint32_t per, status_at;
    if (!dry_pass(l, per, status_at)) return;
    uint64_t k = (deadline - cpu.cycles) / per;
    if (l.status_read) {
        // Every pass's read must come while the flags stand as the record holds them.
        const uint64_t last = ppu_status_steady_dot() / 3, first = cpu.cycles + status_at;
        if (last < first) return;
        const uint64_t reads = (last - first) / per + 1;
        if (reads < k) k = reads;
    }
    cpu.cycles += k * per;
    sys.instructions += k * l.count;
    idle_passes += k;
}

void idle_storm_skip(uint16_t ret, uint64_t deadline) {
    if (!cpu.pending || cpu.nmi || cpu.i || cpu.i_delay || !cpu.irq || cpu.jammed || sys.sandbox || ppu.frame_done ||
        cpu.pc != ret || deadline <= cpu.cycles)
        return;
    const uint8_t* top = mapper.prg_ptr[3];
    const uint16_t t = (uint16_t)(top[0x1FFE] | top[0x1FFF] << 8);
    if (!(t & 0x8000) || mapper.prg_ptr[(t >> 13) & 3][t & 0x1FFF] != 0x40) return;
    idle_loop rti{};
    rti.count = 1;
    rti.addr[0] = t;
    if ((sys.pc_hook || sys.patch_hook) && watched(rti)) return;
    // The next entry pushes what the last one left there, and the RTI pulls it back.
    const uint8_t s = cpu.s;
    if (ram[0x100 | s] != (ret >> 8) || ram[0x100 | (uint8_t)(s - 1)] != (uint8_t)ret ||
        ram[0x100 | (uint8_t)(s - 2)] != cpu_pack_p(0))
        return;
    const uint64_t per = 7 + base_cycles[0x40];
    const uint64_t k = (deadline - cpu.cycles) / per;
    cpu.cycles += k * per;
    sys.instructions += k;
    idle_passes += k;
}
