// The interpreter and the opcode map against the written-out 6502 reference
// (opcode_facts.h): cycles, operand forms and flags of every opcode, by table and by run.
#include <gtest/gtest.h>
#include "cpu/opcode_facts.h"
#include "cpu_testbus_util.h"
#include "core/cpu_map.h"
#include <set>
#include <string>

namespace {

// The strings have to match opcode_fact::form character for character, because the map test
// compares them with EXPECT_STREQ and the run test branches on the same spellings. A mode with no
// case here comes back as "?".
const char* form_of(cpu_map::address_mode m) {
    switch (m) {
    case cpu_map::IMP: return "";
    case cpu_map::ACC: return "A";
    case cpu_map::IMM: return "#";
    case cpu_map::ZP0: return "zp";
    case cpu_map::ZPX: return "zp,X";
    case cpu_map::ZPY: return "zp,Y";
    case cpu_map::ABS: return "abs";
    case cpu_map::ABX: return "abs,X";
    case cpu_map::ABY: return "abs,Y";
    case cpu_map::IZX: return "(zp,X)";
    case cpu_map::IZY: return "(zp),Y";
    case cpu_map::REL: return "rel";
    case cpu_map::IND: return "(abs)";
    }
    return "?";
}

// Two digits at least, so 0x0A prints as "$0A". The eight bytes hold the sign, up to six digits
// and the terminator.
std::string hex(int op) {
    char b[8];
    snprintf(b, sizeof b, "$%02X", op);
    return b;
}

TEST(OpcodeFacts, EveryOpcodeOnceOfficialFirst) {
    ASSERT_EQ(opcode_facts_count, 256);
    std::set<int> seen;
    // A count of 256 with no repeat means that every byte value has its entry, so the later tests,
    // which loop over this table, reach the whole opcode space.
    for (const opcode_fact& f : opcode_facts) EXPECT_TRUE(seen.insert(f.op).second) << hex(f.op) << " twice";
    // The official set: 56 mnemonics.
    std::set<std::string> official;
    // Relies on the official opcodes filling the first official_opcode_count entries. The set
    // folds the several operand forms of one mnemonic into a single name.
    for (int i = 0; i < official_opcode_count; i++) official.insert(opcode_facts[i].name);
    EXPECT_EQ(official.size(), 56u);
}

TEST(OpcodeFacts, InterpreterCycleTable) {
    for (const opcode_fact& f : opcode_facts)
        EXPECT_EQ(base_cycles[f.op], f.cycles) << hex(f.op) << " " << f.name << " " << f.form;
}

// The one opcode map, which the translator decodes and times with.
TEST(OpcodeFacts, OpcodeMapNamesFormsCycles) {
    for (const opcode_fact& f : opcode_facts) {
        cpu_map::opcode o = cpu_map::at(f.op);
        std::string what = hex(f.op) + " " + f.name + " " + f.form;
        EXPECT_STREQ(o.name, f.name) << what;
        EXPECT_STREQ(form_of(o.mode), f.form) << what;
        EXPECT_EQ(o.cycles, f.cycles) << what;
        EXPECT_EQ(cpu_map::length(o.mode), fact_length(f.form)) << what;
    }
}

// Edge values half of the time: zero, one, the sign bits, all ones.
struct edgy {
    uint32_t s;
    uint8_t next() {
        s = s * 1103515245u + 12345u;
        // Taken from bit 16 upward, because the low bits of a generator modulo a power of two
        // repeat after very short periods.
        uint8_t r = (uint8_t)(s >> 16);
        static const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x40, 0xFE, 0x3F};
        s = s * 1103515245u + 12345u;
        // The second step supplies a separate bit for the choice. With r = 0xDC, r & 7 is 4, so a
        // set bit returns edges[4] = 0xFF and a clear one returns 0xDC itself.
        return (s >> 16) & 1 ? edges[r & 7] : r;
    }
};

// Each opcode from random registers, flags, operands and memory: the cycles are the base
// count plus the stated extra ones, only the stated flags change, each of them does, and
// the instruction is as long as its form says.
TEST(OpcodeFacts, InterpreterRunsEveryOpcodeAsStated) {
    const uint16_t org = 0x06F0;   // branches from here reach both neighbouring pages
    const int trials = 600;
    edgy r{12345};
    for (const opcode_fact& f : opcode_facts) {
        std::string what = hex(f.op) + " " + f.name + " " + f.form;
        std::string form = f.form, name = f.name;
        std::string changed;
        int carried = 0, uncarried = 0;
        testbus_reset(org);
        for (int i = 0; i < 65536; i++) cpu_test_mem[i] = r.next();
        for (int t = 0; t < trials; t++) {
            uint8_t b1 = r.next(), b2 = r.next();
            if (b2 >= 0x06 && b2 <= 0x07) b2 = 0x40;  // keep the instruction where it is
            // Starts from a cleared state, so a jam or a pending interrupt left by the last trial
            // cannot leak into this one. Memory is filled only once per opcode and keeps what
            // earlier trials stored.
            cpu = cpu_state{};
            cpu.pc = org;
            cpu.cycles = 100;
            cpu.a = r.next();
            cpu.x = r.next();
            cpu.y = r.next();
            cpu.s = r.next();
            uint8_t p = r.next();
            cpu_unpack_p(p);
            cpu_test_mem[org] = f.op;
            cpu_test_mem[org + 1] = b1;
            cpu_test_mem[org + 2] = b2;
            const cpu_state before = cpu;

            // The expected cycles and the next pc are worked out before the step, since the
            // instruction may change the very registers and memory they depend on.
            int extra = 0;
            uint16_t next = (uint16_t)(org + fact_length(f.form));
            if (f.extra == 'p') {
                // Only the low-byte sum decides the page crossing: b1 = 0xF0 with X = 0x10 gives
                // 0x100, one extra cycle. For (zp),Y the low byte is the one the zero page pointer
                // holds.
                int lo = form == "abs,X" ? b1 + cpu.x : form == "abs,Y" ? b1 + cpu.y : cpu_test_mem[b1] + cpu.y;
                extra = lo > 0xFF;
            }
            // Counted for every opcode of these forms, also those without the 'p' mark, so that a
            // fixed cycle count is shown to hold with and without a carry.
            if (form == "abs,X" || form == "abs,Y" || form == "(zp),Y") {
                int lo = form == "abs,X" ? b1 + cpu.x : form == "abs,Y" ? b1 + cpu.y : cpu_test_mem[b1] + cpu.y;
                (lo > 0xFF ? carried : uncarried)++;
            }
            if (f.extra == 'b' && fact_branch_taken(f.name, cpu.n, cpu.v, cpu.z, cpu.c)) {
                uint16_t target = (uint16_t)(next + (int8_t)b1);
                // One cycle for taking the branch and another if the target's page differs from
                // that of the following instruction. From $06F2, offset 0x7F leads to $0771 and
                // costs 2; offset 0x80 leads to $0672 and costs 1.
                extra = 1 + (((target ^ next) & 0xFF00) != 0);
                next = target;
            }
            if (name == "JMP" && form == "abs") next = (uint16_t)(b1 | b2 << 8);
            if (name == "JMP" && form == "(abs)") {
                uint16_t w = (uint16_t)(b1 | b2 << 8);
                // The pointer's high byte is fetched without a carry into the page: a pointer at
                // $40FF takes its low byte from $40FF and its high byte from $4000.
                next = (uint16_t)(cpu_test_mem[w] | cpu_test_mem[(w & 0xFF00) | ((w + 1) & 0xFF)] << 8);
            }
            if (name == "JSR") next = (uint16_t)(b1 | b2 << 8);
            if (name == "JAM") next = org;

            uint64_t took = step_cycles();
            ASSERT_EQ(took, (uint64_t)f.cycles + extra) << what << ", trial " << t;
            // These three take their target from the stack or a vector, which is not modelled
            // here; their cycles and flags are still checked.
            if (name != "RTS" && name != "RTI" && name != "BRK") {
                ASSERT_EQ(cpu.pc, next) << what << ", trial " << t;
            }
            struct { char letter; uint8_t was, now; } flags[] = {
                {'N', before.n, cpu.n}, {'V', before.v, cpu.v}, {'D', before.d, cpu.d},
                {'I', before.i, cpu.i}, {'Z', before.z, cpu.z}, {'C', before.c, cpu.c},
            };
            for (auto& fl : flags) {
                if (fl.was == fl.now) continue;
                ASSERT_NE(strchr(f.flags, fl.letter), nullptr) << what << " changed " << fl.letter << ", trial " << t;
                // Gathers the letters over all trials, because one trial may leave a stated flag
                // at its old value, as CLC does when C is already clear. The loop after the trials
                // demands that each stated letter turned up at least once.
                if (changed.find(fl.letter) == std::string::npos) changed += fl.letter;
            }
        }
        for (const char* p = f.flags; *p; p++)
            EXPECT_NE(changed.find(*p), std::string::npos) << what << " never changed " << *p;
        if (form == "abs,X" || form == "abs,Y" || form == "(zp),Y") {
            EXPECT_GT(carried, 0) << what;
            EXPECT_GT(uncarried, 0) << what;
        }
    }
}

}  // namespace
