// The game-shape generator's assembler: the includes and macros by which its program shares
// code with a ca65 program, and ca65's form of .assert.
#include <gtest/gtest.h>
#include "tools/gameshape/asm.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The bytes of the instructions and data, in address order, as hex.
std::string bytes_of(const asm_result& r) {
    // The ordered map sorts by address whatever order the records come in, and gaps between
    // addresses leave no mark in the text.
    std::map<unsigned, unsigned> at;
    for (const asm_insn& in : r.insns)
        for (int i = 0; i < in.len; i++) at[in.addr + (unsigned)i] = in.bytes[i];
    // Data goes in after the instructions, so at an address both claim the data byte is the one
    // shown.
    for (const auto& d : r.data) at[d.first] = d.second;
    std::string s;
    char b[8];
    for (const auto& [a, v] : at) {
        snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
        s += b;
    }
    return s;
}

// The directory is named by process id, so concurrent test processes stay apart, but two objects
// alive at once in one process would share it and the first destroyed would delete it for both.
struct include_dir {
    std::filesystem::path dir;
    include_dir() {
        dir = std::filesystem::temp_directory_path() / ("quill-asm-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~include_dir() { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // assembler opens it.
    void write(const char* name, const std::string& text) const { std::ofstream(dir / name) << text; }
    // Nothing is written at this path; the program text is passed as a string.
    std::string main_file() const { return (dir / "main.asm").string(); }
};

TEST(ShapeAssembler, MacrosAndIncludes) {
    struct row {
        const char* what;
        const char* inc;        // level.inc beside the program
        const char* program;
        const char* bytes;      // "" : it must not assemble
    } rows[] = {
        {"a macro stands where its name is, each use with its own cheap locals",
         ".macro wait\n@loop:\n    dex\n    bne @loop\n.endmacro\n",
         ".include \"level.inc\"\n.org $8000\na:\n    wait\nb:\n    wait\n    bne @loop\n",
         "CA D0 FD CA D0 FD D0 FB"},
        {"an included file's symbols and code, in its place",
         "cell = $10\n    lda cell\n",
         "    nop\n.include \"level.inc\"\n    sta cell\n", "EA A5 10 85 10"},
        {"each use of a macro picks its own addressing: absolute before the cell is known, zero page after",
         ".macro load\n    lda late\n.endmacro\n",
         ".include \"level.inc\"\n.org $8000\n    load\nlate = $20\n    load\n", "AD 20 00 A5 20"},
        {"ca65's .assert form holds", "", ".org $8000\n    nop\n    .assert * = $8001, error, \"one byte\"\n", "EA"},
        {"ca65's .assert form fails", "", ".org $8000\n    nop\n    .assert * = $8002, error, \"two bytes\"\n", ""},
        {"a macro without .endmacro", ".macro open\n    nop\n", ".include \"level.inc\"\n", ""},
        {"a macro defined twice", ".macro twice\n.endmacro\n", ".include \"level.inc\"\n.macro twice\n.endmacro\n", ""},
        {"a file that is not there", "", ".include \"absent.inc\"\n", ""},
        {"an include of itself", ".include \"level.inc\"\n", ".include \"level.inc\"\n", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new directory for each row, removed at the end of the iteration, so no row sees
        // another's level.inc.
        include_dir d;
        d.write("level.inc", r.inc);
        asm_result out;
        int rc = asm_assemble(r.program, d.main_file(), {}, out);
        if (r.bytes[0] == 0) {
            EXPECT_EQ(rc, -1);
        } else {
            // A failure here returns from the test, skipping the remaining rows, though the
            // directory is still removed.
            ASSERT_EQ(rc, 0);
            // In the first row the last branch is at $8006, and FB is -5 from $8008, giving $8003,
            // the @loop of the second use.
            EXPECT_EQ(bytes_of(out), r.bytes);
        }
    }
}

}  // namespace
