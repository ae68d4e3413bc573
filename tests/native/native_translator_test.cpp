// The translator: its opcode table against the interpreter's and the written-out 6502
// reference, its partition of the project's programs against their maps, and the
// cross-check's warnings.
#include <gtest/gtest.h>
#include "core/cpu.h"
#include "core/recomp.h"
#include "dumps/routine_map.h"
#include "cpu/opcode_facts.h"
#include "native_unit_lockstep/prg_8000_routines.h"
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string read_text(const std::string& path) {
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

TEST(NativeTranslator, CyclesAsTheInterpreter) {
    for (int op = 0; op < 256; op++) EXPECT_EQ(cpu_map::at((uint8_t)op).cycles, base_cycles[op]) << "opcode " << op;
}

// The maps of the project's programs hold their partition; a change of the translation
// shows here.
TEST(NativeTranslator, ProgramsMatchTheirMaps) {
    for (const char* r : {QUILL_NATIVE_BUILD_DIR "/native_unit_lockstep/crosscheck.txt",
                          QUILL_NATIVE_BUILD_DIR "/native_unit_fit32/crosscheck.txt", QUILL_TESTCART_REPORT}) {
        std::string t = read_text(r);
        ASSERT_FALSE(t.empty()) << r;
        EXPECT_NE(t.find("\n0 warnings\n"), std::string::npos) << r << ":\n" << t;
    }
}

TEST(NativeTranslator, UnitTables) {
    const recomp_unit& u = lockstep::unit_prg_8000;
    ASSERT_GT(u.count, 10u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(u.funcs[u.count + i], nullptr);
    uint32_t owned = 0;
    for (int i = 0; i < 32768; i++) {
        ASSERT_LE(u.entry[i], u.count);
        owned += u.entry[i] != 0;
    }
    // as many as the map states
    std::string map = read_text(QUILL_SOURCE_DIR "/tests/native/lockstep.map");
    size_t at = map.find("\ninstructions ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(owned, (uint32_t)atoi(map.c_str() + at + 14));
    EXPECT_NE(u.entry[0xC01D - 0x8000], 0);   // the jump engine
    EXPECT_EQ(u.entry[0xC01E - 0x8000], u.entry[0xC01D - 0x8000]);
    EXPECT_EQ(u.entry[0xC021 - 0x8000], 0);   // an operand byte
    EXPECT_EQ(strlen(u.sha1), 40u);
    EXPECT_EQ(u.operands[4], 0);
}

// Every difference between the dump's partition and the map is a warning in the report;
// the translation goes on.
TEST(NativeTranslator, CrossCheckReportsDifferences) {
    std::string dir = QUILL_BINARY_DIR "/native_crosscheck_test";
    std::string map = dir + "/wrong.map", report = dir + "/report.txt";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    FILE* f = fopen(map.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("engine $C01D\n"
          "label $8000 reset\n"
          "table $C001 3\n"                               // no JSR there
          "table $C000 13\n"
          "exec $C021\n"                                  // an operand byte
          "patch $C048 r_prg_8000_8000_reset\n"           // in another routine
          "operand $C069\n"
          "routines 5\n"
          "instructions 600\n"
          "routine r_prg_8000_C01D n=12 $C01D-$C031\n"    // right range (last byte), wrong count
          "routine r_prg_8000_C01E $C01E-$C020\n"         // no such routine
          "routine r_prg_8000_C032 $C032-$C041 $C039-?\n"  // past its end; a start in its table
          "routine r_prg_8000_C041 n=19 $C041-$C067 @$C048 @$C049\n",  // an entry inside an instruction
          f);
    fclose(f);
    std::string cmd = std::string("'") + QUILL_RECOMP_TOOL + "' --dump '" QUILL_ROM_DIR "/native_lockstep.nes' --map '" +
                      map + "' --out '" + dir + "' --report '" + report + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string t = read_text(report);
    for (const char* want : {
             "warning: the number of routines differs",
             "warning: missing: r_prg_8000_C01E, its entry lies in r_prg_8000_C01D",
             "warning: extra: r_prg_8000_C000",
             "warning: the number of instructions differs",
             "warning: r_prg_8000_C01D: 12 instructions stated, 13 found",
             "warning: r_prg_8000_C032 $C032-$C041: not covered, the end $C041 is neither an instruction nor the last "
             "byte of one",
             "warning: r_prg_8000_C032 $C039-?: not covered, $C039 is no instruction",
             "warning: r_prg_8000_C041: stated entry $C049 is no instruction",
             "warning: jump table at $C001: the site is no JSR $C01D",
             "warning: exec hook $C021 is no instruction",
             "warning: patch hook $C048 is in r_prg_8000_C041, stated r_prg_8000_8000_reset",
             "jump tables: 2 listed, 13 entries, 13 landing on instructions",
             "warning: JSR $C01D at $C036 has no table in the map",
             "operand $C069: byte 1 of LDA #$05 at $C068",
         })
        EXPECT_NE(t.find(want), std::string::npos) << "missing \"" << want << "\" in:\n" << t;
    // What the map states right is not reported; the program's own addresses are pinned in
    // its source (lockstep.s), so these stay put.
    EXPECT_NE(t.find("  r_prg_8000_C01D $C01D-$C031: covered\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  r_prg_8000_C041 $C041-$C067: covered\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  r_prg_8000_C041: 19 instructions, as stated\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  jump table at $C000: 13 entries, 13 landing on instructions\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("warning: r_prg_8000_C041"), t.find("warning: r_prg_8000_C041: stated entry $C049")) << t;
}

// The translator's decoding of every opcode: length and the assembler's text of its form.
TEST(NativeTranslator, DecodesEveryOpcodeAsTheReferenceStates) {
    rt_rom rom;
    rom.prg.assign(0x8000, 0xEA);
    for (const opcode_fact& f : opcode_facts) {
        rom.prg[0x1000] = f.op;
        rom.prg[0x1001] = 0x34;
        rom.prg[0x1002] = 0x12;
        rt_insn in;
        ASSERT_TRUE(rt_decode(rom, 0x9000, in));
        std::string form = f.form, want = f.name;
        if (form == "A") want += " A";
        else if (form == "#") want += " #$34";
        else if (form == "zp") want += " $34";
        else if (form == "zp,X") want += " $34,X";
        else if (form == "zp,Y") want += " $34,Y";
        else if (form == "abs") want += " $1234";
        else if (form == "abs,X") want += " $1234,X";
        else if (form == "abs,Y") want += " $1234,Y";
        else if (form == "(zp,X)") want += " ($34,X)";
        else if (form == "(zp),Y") want += " ($34),Y";
        else if (form == "rel") want += " $9036";
        else if (form == "(abs)") want += " ($1234)";
        EXPECT_EQ(in.len, fact_length(f.form)) << want;
        EXPECT_EQ(rt_disasm(rom, in), want);
    }
}

// The translated stress program holds every opcode; each instruction's routine adds the
// base cycles the reference gives.
TEST(NativeTranslator, EmittedCyclesAsTheReferenceStates) {
    std::string src = read_text(QUILL_NATIVE_BUILD_DIR "/native_unit_lockstep/prg_8000_code.cpp");
    ASSERT_FALSE(src.empty());
    bool seen[256] = {};
    int checked = 0;
    for (size_t at = src.find("\nL_"); at != std::string::npos; at = src.find("\nL_", at + 1)) {
        // L_8000: {  // $8000  78        SEI
        size_t c = src.find("// $", at);
        ASSERT_NE(c, std::string::npos);
        unsigned op = (unsigned)strtoul(src.c_str() + c + 10, nullptr, 16);
        ASSERT_LT(op, 256u);
        std::string line = src.substr(at + 1, src.find('\n', at + 1) - at - 1);
        size_t k = src.find("cpu.cycles += ", c);
        ASSERT_NE(k, std::string::npos) << line;
        int n = atoi(src.c_str() + k + 14);
        const opcode_fact& f = fact_of((uint8_t)op);
        EXPECT_EQ(n, f.cycles) << line;
        EXPECT_NE(line.find(std::string("  ") + f.name), std::string::npos) << line;
        seen[op] = true;
        checked++;
    }
    for (const opcode_fact& f : opcode_facts) EXPECT_TRUE(seen[f.op]) << "no " << f.name << " " << f.form << " (" << (int)f.op << ")";
    EXPECT_GT(checked, 1000);
}

}  // namespace
