// The C++ source of a unit: one function per routine (split into parts when it is large),
// one resumption point per instruction, the instruction's exact timing and bus accesses,
// and the sync after each; then the routine table, the entry table and the identity.
#include "tools/recomp/recomp_tool.h"
#include "core/cpu_idle.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

namespace {

using namespace cpu_map;

std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string h4(uint32_t a) { return fmt("0x%04X", a & 0xFFFF); }
std::string h2(uint32_t a) { return fmt("0x%02X", a & 0xFF); }

enum region { R_RAM, R_SLOW, R_PRG, R_MIXED };

region classify(uint32_t lo, uint32_t hi) {
    if (hi > 0xFFFF) return R_MIXED;  // the sum wraps to zero page
    if (hi < 0x2000) return R_RAM;
    if (lo >= 0x8000) return R_PRG;
    if (lo >= 0x2000 && hi < 0x8000) return R_SLOW;
    return R_MIXED;
}

std::string read_at(region r, const std::string& e) {
    switch (r) {
    case R_RAM: return "ram[(" + e + ") & 0x7FF]";
    case R_PRG: return "recomp_prg(" + e + ")";
    case R_SLOW: return "mem_read_slow(" + e + ")";
    default: return "mem_read(" + e + ")";
    }
}

std::string write_at(region r, const std::string& e, const std::string& v) {
    switch (r) {
    case R_RAM: return "ram[(" + e + ") & 0x7FF] = " + v + ";";
    case R_SLOW: case R_PRG: return "mem_write_slow(" + e + ", " + v + ");";
    default: return "mem_write(" + e + ", " + v + ");";
    }
}

std::string const_read(uint16_t a) {
    if (a < 0x2000) return fmt("ram[0x%03X]", a & 0x7FF);
    if (a >= 0x8000) return "recomp_prg(" + h4(a) + ")";
    return "mem_read_slow(" + h4(a) + ")";
}

bool in_io(uint16_t page_base) { return page_base >= 0x2000 && page_base < 0x8000; }

// The operation's function in core/cpu_ops.h, which the interpreter calls too.
std::string op_fn(operation k) {
    std::string f = "op_";
    for (const char* c = operation_names[k]; *c; c++) f += (char)(*c - 'A' + 'a');
    return f;
}

struct emitter {
    const rt_rom& rom;
    const rt_map& map;
    const rt_program& prog;
    std::set<uint16_t> operand_sites;
    std::map<uint16_t, std::vector<const rt_hook*>> hooks;
    std::vector<std::string>& warnings;

    // the routine being written
    const rt_routine* r = nullptr;
    std::vector<uint16_t> part_lo;
    int part = 0;
    bool multi = false;
    std::string out;

    emitter(const rt_rom& ro, const rt_map& m, const rt_program& p, std::vector<std::string>& w)
        : rom(ro), map(m), prog(p), warnings(w) {
        for (uint16_t a : m.operands) operand_sites.insert(a);
        for (const rt_hook& h : m.hooks) hooks[h.addr].push_back(&h);
    }

    void line(const std::string& s) { out += "    " + s + "\n"; }

    const char* leave() const { return multi ? "return 1;" : "return;"; }

    int part_of(uint16_t a) const {
        auto it = std::upper_bound(part_lo.begin(), part_lo.end(), a);
        return (int)(it - part_lo.begin()) - 1;
    }

    bool owned(uint32_t a) const {
        return a >= 0x8000 && a <= 0xFFFF && prog.owner[a] >= 0 && &prog.routines[prog.owner[a]] == r;
    }

    // Control moves to t after the sync; `next` is the instruction written after this one.
    void transfer(uint32_t t, int next, const std::string& ind) {
        t &= 0xFFFF;
        if (owned(t)) {
            if (part_of((uint16_t)t) == part) {
                out += ind + "if (sys_sync()) { cpu.pc = " + h4(t) + "; " + leave() + " }\n";
                if ((int)t != next) out += ind + fmt("goto L_%04X;\n", t);
            } else {
                out += ind + "cpu.pc = " + h4(t) + ";\n";
                out += ind + "return sys_sync();\n";
            }
        } else {
            // Not translated (below $8000, or an instruction the CPU fetches past $FFFF):
            // the interpreter takes it.
            out += ind + "sys_sync();\n";
            out += ind + "cpu.pc = " + h4(t) + ";\n";
            out += ind + leave() + "\n";
        }
    }

    void leave_after_sync(const std::string& pc_expr) {
        line("sys_sync();");
        if (!pc_expr.empty()) line("cpu.pc = " + pc_expr + ";");
        line(leave());
    }

    // What a routine with deferred catch-up owes the devices before this instruction: the
    // catch-up when it may reach a device (the PPU, APU and I/O registers at $2000-$401F, a
    // dummy read among them, the mapper's writes at $8000 and above), or the check of its
    // run-time address. RAM, work RAM and ROM reach none.
    std::string settle_line(const rt_insn& in, bool dyn, const std::string& b1, const std::string& W,
                            const char* idx) {
        const opcode op = at(in.op);
        operation k = op.kind;
        uint16_t w = (uint16_t)(in.b1 | in.b2 << 8);
        const std::string always = "recomp_settle();";
        if (class_of(k) == SH) return always;  // the high byte of the address is a register value
        if (k == JMP && op.mode == IND) {
            uint16_t hi = (uint16_t)((w & 0xFF00) | ((w + 1) & 0xFF));
            return device(w) || device(hi) ? always : "";
        }
        bool rd = class_of(k) == READ, wr = class_of(k) == WRITE || class_of(k) == RMW;
        if (!rd && !wr) return "";
        auto beyond = [&](uint32_t x) { return device(x) || (wr && x >= 0x8000); };
        // Whether [lo, hi] holds an address that reaches a device, and whether all of it does.
        auto any_beyond = [&](uint32_t lo, uint32_t hi) { return (lo <= 0x401F && hi >= 0x2000) || (wr && hi >= 0x8000); };
        auto all_beyond = [&](uint32_t lo, uint32_t hi) { return (lo >= 0x2000 && hi <= 0x401F) || (wr && lo >= 0x8000); };
        auto beyond_expr = [&](const std::string& e) {
            return std::string(wr ? "recomp_device_write" : "recomp_device_read") + "((uint16_t)(" + e + "))";
        };
        switch (op.mode) {
        case ABS:
            if (dyn) return "recomp_settle_if(" + beyond_expr(W) + ");";
            if (!beyond(w)) return "";
            if (class_of(k) == RMW) return always;
            return settle_at(w, rd);
        case ABX: case ABY: {
            if (dyn)
                return "recomp_settle_if(recomp_device_page(" + W + ") || " + beyond_expr(W + " + " + idx) + ");";
            // a dummy read among the registers
            if (device_page(w) && (wr || (w & 0xFF))) return always;
            uint32_t top = w + 255u;
            if (top > 0xFFFF) return "recomp_settle_if(" + beyond_expr(h4(w) + " + " + idx) + ");";
            if (!any_beyond(w, top)) return "";
            if (all_beyond(w, top)) return always;
            return "recomp_settle_if(" + beyond_expr(h4(w) + " + " + idx) + ");";
        }
        case IZX:
            return "recomp_settle_if(" + beyond_expr("recomp_zp_ptr((uint8_t)(" + b1 + " + cpu.x))") + ");";
        case IZY:
            return "{ uint16_t p = recomp_zp_ptr(" + b1 + "); recomp_settle_if(recomp_device_page(p) || " +
                   beyond_expr("p + cpu.y") + "); }";
        default:
            return "";
        }
    }

    // The devices a plain read or write at a fixed address reaches, as the interpreter's frame
    // run has them: a PPU register read brings up the PPU (PPUSTATUS only as far as its flags
    // need, which the PPU sees to itself); a PPU register write is the PPU's to keep for its
    // dot or to catch up to (recomp_ppu_written after it); an APU register the APU; the
    // sprite DMA at $4014, the VS. latch at $4016, $4018-$401F and the mapper's registers both.
    static std::string settle_at(uint16_t w, bool rd) {
        if (w < 0x4000) {
            if (!rd) return "";
            return (w & 0xE007) == 0x2002 ? "" : "recomp_settle_ppu();";
        }
        if (w <= 0x4017 && w != 0x4014 && w != 0x4016) return "recomp_settle_apu();";
        return "recomp_settle();";
    }
    static bool ppu_register(uint16_t w) { return w >= 0x2000 && w < 0x4000; }

    // The PPU, APU and I/O registers; a page that holds some of them.
    static bool device(uint32_t x) { return x >= 0x2000 && x <= 0x401F; }
    static bool device_page(uint16_t base) { return (base & 0xFF00) >= 0x2000 && (base & 0xFF00) <= 0x4000; }

    // One instruction as the handlers below see it.
    struct site {
        rt_insn in;
        opcode op;
        uint16_t a;                  // its address
        uint32_t nx;                 // the next instruction's address
        int next;                    // the instruction written after this one, or -1
        uint16_t w;                  // the 16-bit operand as in the dump
        bool dyn;                    // an operand byte is read from the dump at run time
        std::string b1, W;           // the operand byte and word as expressions
        const char* idx;             // the index register of the mode
    };

    // The instruction's label, hooks, catch-up and cycles, then its class's handler (the
    // interpreter's handlers in core/cpu.cpp are split the same way).
    void insn(const rt_insn& in, int next) {
        site s;
        s.in = in;
        s.op = at(in.op);
        s.a = in.addr;
        s.nx = s.a + in.len;
        s.next = next;
        std::string bytes = fmt("%02X", in.op);
        for (int i = 1; i < in.len; i++) bytes += fmt(" %02X", i == 1 ? in.b1 : in.b2);
        out += fmt("L_%04X: {  // $%04X  %-8s  %s\n", s.a, s.a, bytes.c_str(), rt_disasm(rom, in).c_str());

        auto hk = hooks.find(s.a);
        if (hk != hooks.end()) {
            line("recomp_settle();");
            for (const rt_hook* h : hk->second)
                if (h->exec) line("if (sys.pc_hook) sys.pc_hook(" + h4(s.a) + ");");
            for (const rt_hook* h : hk->second)
                if (!h->exec) line("if (sys.patch_hook) sys.patch_hook(" + h4(s.a) + ");");
        }
        // Operand bytes the routine reads from the dump at run time.
        bool dyn1 = in.len > 1 && operand_sites.count((uint16_t)(s.a + 1));
        bool dyn2 = in.len > 2 && operand_sites.count((uint16_t)(s.a + 2));
        s.dyn = dyn1 || dyn2;
        s.w = (uint16_t)(in.b1 | in.b2 << 8);
        if (s.dyn && (s.op.mode == REL || s.op.mode == IND || s.op.kind == JSR || s.op.kind == JMP)) {
            warnings.push_back(fmt("$%04X: a run-time operand of a jump or branch is kept constant", s.a));
            s.dyn = dyn1 = dyn2 = false;
        }
        s.b1 = dyn1 ? "recomp_prg(" + h4(s.a + 1) + ")" : h2(in.b1);
        std::string b2 = dyn2 ? "recomp_prg(" + h4(s.a + 2) + ")" : h2(in.b2);
        s.W = s.dyn ? "(uint16_t)(" + s.b1 + " | " + b2 + " << 8)" : h4(s.w);
        s.idx = s.op.mode == ABX || s.op.mode == ZPX || s.op.mode == IZX ? "cpu.x" : "cpu.y";
        std::string settle = settle_line(in, s.dyn, s.b1, s.W, s.idx);
        if (!settle.empty()) line(settle);
        line(fmt("sys.instructions++; cpu.cycles += %d;", s.op.cycles));

        switch (class_of(s.op.kind)) {
        case READ: emit_read(s); break;
        case WRITE: emit_write(s); break;
        case RMW: emit_rmw(s); break;
        case SH: emit_sh(s); break;
        case BRANCH: emit_branch(s); break;
        case OTHER: emit_other(s); break;
        }
        out += "}\n";
    }

    void emit_read(const site& s) {
        operation k = s.op.kind;
        const std::string &b1 = s.b1, &W = s.W, idx = s.idx;
        uint16_t w = s.w;
        size_t mark = out.size();
        std::string m = "m";
        switch (s.op.mode) {
        case IMM: m = b1; break;
        case ZP0: m = "ram[" + b1 + "]"; break;
        case ZPX: case ZPY: m = "ram[(uint8_t)(" + b1 + " + " + idx + ")]"; break;
        case ABS:
            if (s.dyn) line("uint8_t m = mem_read(" + W + ");");
            else if (k != NOR || in_io(w)) line("uint8_t m = " + const_read(w) + ";");
            break;
        case ABX: case ABY:
            if (s.dyn) {
                line("uint8_t m = rd_idx(" + W + ", " + idx + ");");
            } else {
                uint8_t lo = w & 0xFF;
                line("uint16_t e = (uint16_t)(" + h4(w) + " + " + idx + ");");
                if (lo) {
                    std::string t = "if (" + idx + " >= " + h2(0x100 - lo) + ") { cpu.cycles++;";
                    if (in_io(w & 0xFF00)) t += " mem_read_slow((uint16_t)(" + h4(w & 0xFF00) + " | (e & 0xFF)));";
                    line(t + " }");
                }
                region rg = classify(w, w + 255u);
                if (k != NOR || rg == R_SLOW || rg == R_MIXED) line("uint8_t m = " + read_at(rg, "e") + ";");
            }
            break;
        case IZX: line("uint8_t m = mem_read(recomp_zp_ptr((uint8_t)(" + b1 + " + cpu.x)));"); break;
        case IZY: line("uint8_t m = rd_idx(recomp_zp_ptr(" + b1 + "), cpu.y);"); break;
        default: break;
        }
        if (k == NOR) {
            // the read is made for its side effects only
            if (out.find("uint8_t m = ", mark) != std::string::npos) line("(void)m;");
            else if (out.find("uint16_t e = ", mark) != std::string::npos) line("(void)e;");
        } else {
            line(op_fn(k) + "(" + m + ");");
        }
        transfer(s.nx, s.next, "    ");
    }

    void emit_write(const site& s) {
        const std::string &b1 = s.b1, &W = s.W, idx = s.idx;
        uint16_t w = s.w;
        std::string v = op_fn(s.op.kind) + "()";
        switch (s.op.mode) {
        case ZP0: line("ram[" + b1 + "] = " + v + ";"); break;
        case ZPX: case ZPY: line("ram[(uint8_t)(" + b1 + " + " + idx + ")] = " + v + ";"); break;
        case ABS:
            if (s.dyn) line("mem_write(" + W + ", " + v + ");");
            else if (w < 0x2000) line(fmt("ram[0x%03X] = ", w & 0x7FF) + v + ";");
            else line("mem_write_slow(" + h4(w) + ", " + v + ");");
            if (!s.dyn && ppu_register(w)) line("recomp_ppu_written();");
            break;
        case ABX: case ABY:
            if (s.dyn) {
                line("uint16_t e = recomp_wr_idx(" + W + ", " + idx + ");");
                line("mem_write(e, " + v + ");");
            } else {
                line("uint16_t e = (uint16_t)(" + h4(w) + " + " + idx + ");");
                if (in_io(w & 0xFF00)) line("mem_read_slow((uint16_t)(" + h4(w & 0xFF00) + " | (e & 0xFF)));");
                line(write_at(classify(w, w + 255u), "e", v));
            }
            break;
        case IZX: line("mem_write(recomp_zp_ptr((uint8_t)(" + b1 + " + cpu.x)), " + v + ");"); break;
        case IZY:
            line("uint16_t e = recomp_wr_idx(recomp_zp_ptr(" + b1 + "), cpu.y);");
            line("mem_write(e, " + v + ");");
            break;
        default: break;
        }
        transfer(s.nx, s.next, "    ");
    }

    // The value read is written back first at $2000 and above; the flags are set between.
    void emit_rmw(const site& s) {
        const std::string &b1 = s.b1, &W = s.W, idx = s.idx;
        uint16_t w = s.w;
        std::string mod = "uint8_t r = " + op_fn(s.op.kind) + "(m);";
        switch (s.op.mode) {
        case ACC: line("cpu.a = " + op_fn(s.op.kind) + "(cpu.a);"); break;
        case ZP0: case ZPX: case ZPY:
            if (s.op.mode == ZP0) line("uint8_t z = " + b1 + ";");
            else line("uint8_t z = (uint8_t)(" + b1 + " + " + idx + ");");
            line("uint8_t m = ram[z];");
            line(mod);
            line("ram[z] = r;");
            break;
        case ABS:
            if (!s.dyn && w < 0x2000) {
                line(fmt("uint8_t m = ram[0x%03X];", w & 0x7FF));
                line(mod);
                line(fmt("ram[0x%03X] = r;", w & 0x7FF));
            } else if (!s.dyn) {
                line("uint8_t m = " + const_read(w) + ";");
                line("mem_write_slow(" + h4(w) + ", m);");
                line(mod);
                line("mem_write_slow(" + h4(w) + ", r);");
            } else {
                line("uint16_t e = " + W + ";");
                rmw_generic(mod);
            }
            break;
        case ABX: case ABY:
            if (!s.dyn) {
                line("uint16_t e = (uint16_t)(" + h4(w) + " + " + idx + ");");
                if (in_io(w & 0xFF00)) line("mem_read_slow((uint16_t)(" + h4(w & 0xFF00) + " | (e & 0xFF)));");
                region rg = classify(w, w + 255u);
                line("uint8_t m = " + read_at(rg, "e") + ";");
                if (rg == R_RAM) {
                    line(mod);
                    line("ram[e & 0x7FF] = r;");
                } else if (rg == R_MIXED) {
                    line("if (e >= 0x2000) mem_write_slow(e, m);");
                    line(mod);
                    line("mem_write(e, r);");
                } else {
                    line("mem_write_slow(e, m);");
                    line(mod);
                    line("mem_write_slow(e, r);");
                }
            } else {
                line("uint16_t e = recomp_wr_idx(" + W + ", " + idx + ");");
                rmw_generic(mod);
            }
            break;
        case IZX:
            line("uint16_t e = recomp_zp_ptr((uint8_t)(" + b1 + " + cpu.x));");
            rmw_generic(mod);
            break;
        case IZY:
            line("uint16_t e = recomp_wr_idx(recomp_zp_ptr(" + b1 + "), cpu.y);");
            rmw_generic(mod);
            break;
        default: break;
        }
        transfer(s.nx, s.next, "    ");
    }

    void rmw_generic(const std::string& mod) {
        line("uint8_t m = mem_read(e);");
        line("if (e >= 0x2000) mem_write_slow(e, m);");
        line(mod);
        line("mem_write(e, r);");
    }

    // SHA, SHX, SHY, TAS: no dummy read; the stored byte may become the high address byte.
    void emit_sh(const site& s) {
        if (s.op.mode == IZY) line("uint16_t b = recomp_zp_ptr(" + s.b1 + ");");
        else line("uint16_t b = " + s.W + ";");
        line(std::string("uint16_t e = (uint16_t)(b + ") + s.idx + ");");
        line("uint8_t h1 = (uint8_t)((b >> 8) + 1);");
        line("uint8_t v = " + op_fn(s.op.kind) + "(h1);");
        line("mem_write(op_sh_address(b, e, v), v);");
        transfer(s.nx, s.next, "    ");
    }

    // Whether the branch or JMP at `branch` back to `head` closes an idle loop that runs
    // inside this part of the routine, with no hook among its instructions: such a loop
    // counts its further passes after each pass (core/cpu_idle.h).
    bool idle_loop_site(uint16_t head, uint16_t branch) const {
        idle_loop l = idle_read(head, branch, [this](uint16_t a) { return rom.byte(a); });
        if (l.kind == IDLE_NONE) return false;
        for (int i = 0; i < l.count; i++)
            if (!owned(l.addr[i]) || part_of(l.addr[i]) != part || hooks.count(l.addr[i])) return false;
        return true;
    }

    // The pass ended back at the head without a stop: count the passes that follow.
    void idle_back(uint16_t head, uint16_t branch, const std::string& ind) {
        out += ind + "if (sys_sync()) { cpu.pc = " + h4(head) + "; " + leave() + " }\n";
        out += ind + "recomp_idle_loop(" + h4(head) + ", " + h4(branch) + ");\n";
        out += ind + fmt("goto L_%04X;\n", head);
    }

    // The target and its page are known here, so the penalty is a constant.
    void emit_branch(const site& s) {
        uint32_t t = (s.nx + (int8_t)s.in.b1) & 0xFFFF;
        int pen = 1 + (((t ^ s.nx) & 0xFF00) != 0);
        line("if (" + op_fn(s.op.kind) + "()) {");
        line(fmt("    cpu.cycles += %d;", pen));
        if (t < s.a && idle_loop_site((uint16_t)t, s.a)) idle_back((uint16_t)t, s.a, "        ");
        else transfer(t, -1, "        ");
        line("}");
        transfer(s.nx, s.next, "    ");
    }

    void emit_other(const site& s) {
        operation k = s.op.kind;
        uint16_t a = s.a, w = s.w;
        switch (k) {
        case NOP: case NOF: case NOI: break;
        case TAX: case TAY: case TXA: case TYA: case TSX: case TXS: case INX: case INY: case DEX: case DEY:
        case CLC: case SEC: case CLV: case CLD: case SED: case CLI: case SEI:
            line(op_fn(k) + "();");
            break;
        case PHA: case PHP: line("recomp_push8(" + op_fn(k) + "());"); break;
        case PLA: case PLP: line(op_fn(k) + "(recomp_pop8());"); break;
        case JSR:
            line("push16(" + h4(a + 2) + ");");
            leave_after_sync(h4(w));
            return;
        case RTS:
            line("cpu.pc = (uint16_t)(pop16() + 1);");
            leave_after_sync("");
            return;
        case RTI:
            line("cpu_unpack_p(recomp_pop8());");
            line("cpu.pc = pop16();");
            leave_after_sync("");
            return;
        case BRK:
            line("push16(" + h4(a + 2) + ");");
            line("recomp_push8(op_php());");
            line("uint16_t vec = op_brk();");
            line("cpu.pc = (uint16_t)(recomp_prg(vec) | recomp_prg((uint16_t)(vec + 1)) << 8);");
            leave_after_sync("");
            return;
        case JAM:
            line("op_jam();");
            leave_after_sync(h4(a));
            return;
        case JMP:
            if (s.op.mode == IND) {
                uint16_t hi = (uint16_t)((w & 0xFF00) | ((w + 1) & 0xFF));
                line("uint8_t lo = " + const_read(w) + ";");
                line("uint8_t hi = " + const_read(hi) + ";");
                line("cpu.pc = (uint16_t)(lo | hi << 8);");
                leave_after_sync("");
            } else if (w == a && idle_loop_site(a, a)) {
                // A JMP to itself, the idle loop: it repeats here until the sync reports.
                idle_back(a, a, "    ");
            } else {
                transfer(w, s.next, "    ");
            }
            return;
        default: break;
        }
        transfer(s.nx, s.next, "    ");
    }

    void routine(const rt_routine& rt, int part_size) {
        r = &rt;
        part_lo.clear();
        for (size_t i = 0; i < rt.addrs.size(); i += part_size) part_lo.push_back(rt.addrs[i]);
        multi = part_lo.size() > 1;
        int nparts = (int)part_lo.size();
        for (part = 0; part < nparts; part++) {
            size_t b = part * (size_t)part_size, e = std::min(rt.addrs.size(), b + part_size);
            if (multi) out += fmt("static int %s_p%d() {\n", rt.name.c_str(), part);
            else out += fmt("void %s() {\n", rt.name.c_str());
            out += "    switch (cpu.pc) {\n";
            for (size_t i = b; i < e; i++) out += fmt("    case 0x%04X: goto L_%04X;\n", rt.addrs[i], rt.addrs[i]);
            out += std::string("    default: ") + leave() + "\n    }\n";
            for (size_t i = b; i < e; i++) {
                rt_insn in;
                rt_decode(rom, rt.addrs[i], in);
                insn(in, i + 1 < e ? rt.addrs[i + 1] : -1);
            }
            out += "}\n\n";
        }
        if (multi) {
            out += fmt("void %s() {\n", rt.name.c_str());
            out += "    for (;;) {\n        uint16_t pc = cpu.pc;\n        int stop;\n";
            for (int p = 0; p < nparts; p++) {
                if (p == 0) out += "        if (";
                else if (p + 1 < nparts) out += "        else if (";
                else out += "        else ";
                if (p + 1 < nparts) out += fmt("pc < 0x%04X) ", part_lo[p + 1]);
                out += fmt("stop = %s_p%d();\n", rt.name.c_str(), p);
            }
            out += "        if (stop) return;\n    }\n}\n\n";
        }
    }
};

}  // namespace

bool rt_write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
        std::string old;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
        fclose(f);
        if (old == text) return true;
    }
    std::string tmp = path + ".tmp";
    f = fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "recomp: cannot write %s\n", tmp.c_str());
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "recomp: cannot write %s\n", path.c_str());
        remove(tmp.c_str());
        return false;
    }
    return true;
}

int rt_emit(const rt_rom& rom, const rt_map& map, const rt_program& prog, const rt_emit_options& opt) {
    std::vector<std::string> warnings;
    emitter em(rom, map, prog, warnings);
    const std::string& u = map.unit;
    std::string ns_open = opt.ns.empty() ? "" : "namespace " + opt.ns + " {\n\n";
    std::string ns_close = opt.ns.empty() ? "" : "}  // namespace " + opt.ns + "\n";
    std::string head = "// Generated by quill-recomp from " + rom.path + "; do not edit.\n";

    // Declarations shared by the files of the unit.
    std::string h = head + "#pragma once\n#include \"core/recomp.h\"\n\n" + ns_open;
    for (const rt_routine& r : prog.routines) h += "void " + r.name + "();\n";
    h += "\nextern const uint16_t entry_" + u + "[32768];\n";
    h += "extern const recomp_routine_fn funcs_" + u + "[];\n";
    h += "extern const recomp_unit unit_" + u + ";\n";
    h += "extern const char recomp_rom_sha1[];\nextern const char recomp_rom_sha1_masked[];\n";
    h += "extern const char recomp_rom_sha1_masked_swapped[];\n";
    h += "extern const uint16_t recomp_rom_operands[];\n\n" + ns_close;
    bool ok = rt_write_file(opt.out_dir + "/" + u + "_routines.h", h);

    std::vector<rt_file> files = map.files;
    if (files.empty()) files.push_back({"code", 0x8000});
    std::sort(files.begin(), files.end(), [](const rt_file& a, const rt_file& b) { return a.from < b.from; });
    for (size_t fi = 0; fi < files.size(); fi++) {
        uint32_t lo = fi == 0 ? 0 : files[fi].from;
        uint32_t hi = fi + 1 < files.size() ? files[fi + 1].from : 0x10000;
        em.out = head + "#include \"" + u + "_routines.h\"\n\n" + ns_open;
        for (const rt_routine& r : prog.routines)
            if (r.entry >= lo && r.entry < hi) em.routine(r, opt.part_size);
        em.out += ns_close;
        ok = rt_write_file(opt.out_dir + "/" + u + "_" + files[fi].name + ".cpp", em.out) && ok;
    }

    std::string t = head + "#include \"" + u + "_routines.h\"\n\n" + ns_open;
    t += "extern const char recomp_rom_sha1[] = \"" + rom.sha1_hex + "\";\n";
    t += "extern const char recomp_rom_sha1_masked[] = \"" + rom.sha1_masked_hex + "\";\n";
    t += "extern const char recomp_rom_sha1_masked_swapped[] = \"" + rom.sha1_masked_swapped_hex + "\";\n";
    t += "extern const uint16_t recomp_rom_operands[] = {";
    for (uint16_t a : map.operands) t += h4(a) + ", ";
    t += "0};\n\n";
    // The routines, then three empty slots.
    t += "extern const recomp_routine_fn funcs_" + u + "[] = {\n";
    for (const rt_routine& r : prog.routines) t += "    " + r.name + ",\n";
    t += "    nullptr,\n    nullptr,\n    nullptr,\n};\n\n";
    t += "extern const uint16_t entry_" + u + "[32768] = {\n";
    for (uint32_t a = 0x8000; a <= 0xFFFF; a += 16) {
        t += fmt("    /* %04X */", a);
        for (uint32_t i = a; i < a + 16; i++) t += fmt(" %d,", prog.owner[i] + 1);
        t += "\n";
    }
    t += "};\n\n";
    t += "extern const recomp_unit unit_" + u + " = {\n";
    t += "    entry_" + u + ", funcs_" + u + fmt(", %u,\n", (unsigned)prog.routines.size());
    t += std::string("    recomp_rom_sha1, ") + (rom.sha1_masked_hex.empty() ? "nullptr" : "recomp_rom_sha1_masked") +
         ", recomp_rom_operands,\n    " +
         (rom.sha1_masked_swapped_hex.empty() ? "nullptr" : "recomp_rom_sha1_masked_swapped") + ",\n};\n\n" + ns_close;
    ok = rt_write_file(opt.out_dir + "/" + u + "_tables.cpp", t) && ok;

    for (const std::string& w : warnings) fprintf(stderr, "recomp: warning: %s\n", w.c_str());
    return ok ? 0 : -1;
}
