// 65816 test programs assembled with ca65, run as far subroutines on the flat bus.
#include <gtest/gtest.h>
#include "cores16/cpu816.h"
#include "cores16/flatbus816.h"

namespace {

// Googletest builds a new fixture for each test, so memory and registers left by one program never
// reach the next. The bus is declared before c because c is initialised with its address.
struct prog816 : ::testing::Test {
    flat_bus bus;
    cpu816_state c = flat_cpu(&bus);
    int run(const char *name) {
        std::string path = std::string(QUILL_ROM_DIR) + "/" + name + ".bin";
        if (!flat_load(&bus, path.c_str(), 0x8000)) {
            // ADD_FAILURE doesn't leave the function, and ASSERT macros can't be used in one that
            // returns int, hence the explicit negative result, which fails the callers' check for
            // more than 0.
            ADD_FAILURE() << "missing " << path;
            return -2;
        }
        return cpu816_call(&c, 0x008000, 0, 100000);
    }
    // Checks consecutive bytes from addr upwards, carrying on after a mismatch so that one run
    // shows every wrong byte.
    void expect_bytes(uint32_t addr, std::initializer_list<uint8_t> want) {
        for (uint8_t w : want) {
            EXPECT_EQ(bus.mem[addr], w) << "at $" << std::hex << addr;
            addr++;
        }
    }
};

TEST_F(prog816, Alu) {
    ASSERT_GT(run("alu816"), 0);
    expect_bytes(0x0200, {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x12, 0x34, 0x12, 0x00, 0x80, 0x05});
    expect_bytes(0x0300, {0x01, 0x80});
    // Status after each step, pushed downwards from $0FFF.
    const uint8_t flags[] = {0xC4, 0x07, 0x45, 0xC4, 0x05, 0x84, 0x04, 0x06, 0x84, 0x27, 0x05, 0xA5, 0x6D};
    // The first status pushed sits at the highest address, so index 0 is $0FFF and index 12 is
    // $0FF3.
    for (int i = 0; i < 13; i++) EXPECT_EQ(bus.mem[0x0FFF - i], flags[i]) << "flags " << i;
    EXPECT_EQ(c.A, 0x01FC);
    EXPECT_EQ(c.X, 0x8000);
    EXPECT_EQ(c.P, 0x45);
    EXPECT_EQ(c.E, 0);
    EXPECT_EQ(c.S, 0x01FF);
}

TEST_F(prog816, AddressingModes) {
    ASSERT_GT(run("modes816"), 0);
    expect_bytes(0x0400, {0xEF, 0xBE, 0xFE, 0xCA, 0xFE, 0xCA, 0x01, 0x35, 0x34, 0x12, 0xEF, 0xBE,
                          0xFE, 0xCA, 0xF0, 0xFF, 0x03, 0x00});
    // Follows the stored little-endian address to the opcode it names, so the check doesn't depend
    // on where the code was assembled.
    uint16_t here = uint16_t(bus.mem[0x0412] | bus.mem[0x0413] << 8);
    EXPECT_EQ(bus.mem[here], 0x68);  // PER pushed the address of the PLA after it
    expect_bytes(0x0414, {0x00});
    expect_bytes(0x0500, {0xEF, 0xBE, 0x00, 0x00});
    EXPECT_EQ(c.A, 0xFF00);  // 8-bit PLA of DBR 0 over B = $FF from MVN's A
    EXPECT_EQ(c.X, 0x1004);
    // MVN leaves Y one past the last byte written: four bytes from $0500 end at $0504.
    EXPECT_EQ(c.Y, 0x0504);
    EXPECT_EQ(c.D, 0x0300);
    EXPECT_EQ(c.DBR, 0x00);
}

TEST_F(prog816, EmulationAndDecimal) {
    ASSERT_GT(run("emu816"), 0);
    expect_bytes(0x0600, {0xAA, 0x23, 0x01, 0xFC, 0xFF, 0x5A, 0xB4, 0x00, 0x10, 0x99, 0x99, 0x8C});
    EXPECT_EQ(bus.mem[0x0100], 0x5A);
    EXPECT_EQ(c.E, 1);
    // $B4 includes $30, the M and X bits, which emulation mode holds set.
    EXPECT_EQ(c.P, 0xB4);
    EXPECT_EQ(c.A, 0x998C);
    EXPECT_EQ(c.S, 0x01FF);
}

}  // namespace
