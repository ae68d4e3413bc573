// The 65816 frame: calls, stack, address rules, bus order, widths, cycles.
#include <gtest/gtest.h>
#include "cores16/cpu816.h"
#include "cores16/flatbus816.h"

namespace {

struct cpu816_fixture : ::testing::Test {
    flat_bus bus;
    cpu816_state c = flat_cpu(&bus);
    void native(uint8_t p) {
        c.E = 0;
        c.P = p;
    }
    void run_at(uint32_t addr, std::initializer_list<uint8_t> code) {
        flat_poke(&bus, addr, code);
        c.PBR = uint8_t(addr >> 16);
        c.PC = uint16_t(addr);
        bus.log.clear();
        bus.logging = true;
        cpu816_step(&c);
        bus.logging = false;
    }
    std::vector<uint32_t> addrs() const {
        std::vector<uint32_t> v;
        for (auto &a : bus.log) v.push_back(a.addr);
        return v;
    }
};

using V = std::vector<uint32_t>;

TEST_F(cpu816_fixture, CallReturnsStepCountAndRestoresStack) {
    flat_poke(&bus, 0x8000, {0x60});      // RTS
    flat_poke(&bus, 0x128000, {0x6B});    // RTL
    EXPECT_EQ(cpu816_call(&c, 0x8000, 1, 10), 1);
    EXPECT_EQ(c.S, 0x01FF);
    EXPECT_EQ(cpu816_call(&c, 0x128000, 0, 10), 1);
    EXPECT_EQ(c.PC, 0x0000);
    EXPECT_EQ(c.PBR, 0xFF);
    EXPECT_EQ(c.S, 0x01FF);
    // Sentinel bytes lie just below the home value.
    EXPECT_EQ(bus.mem[0x1FF], 0xFF);
    EXPECT_EQ(bus.mem[0x1FE], 0xFF);
    EXPECT_EQ(bus.mem[0x1FD], 0xFF);

    // A routine of three NOPs and RTS counts four steps.
    flat_poke(&bus, 0x9000, {0xEA, 0xEA, 0xEA, 0x60});
    EXPECT_EQ(cpu816_call(&c, 0x9000, 1, 10), 4);
    EXPECT_EQ(cpu816_call(&c, 0x9000, 1, 3), -1);
    EXPECT_EQ(c.halted, 1);
    EXPECT_EQ(c.S, 0x01FF);
}

TEST_F(cpu816_fixture, CallFailures) {
    EXPECT_EQ(cpu816_call(&c, 0x8000, 1, 0), -1);
    EXPECT_EQ(c.halted, 1);
    EXPECT_EQ(c.S, 0x01FF);

    // BRK in zero-filled memory ends the call after that step, S restored.
    EXPECT_EQ(cpu816_call(&c, 0x8000, 1, 100), -1);
    EXPECT_EQ(c.broke, 1);
    EXPECT_EQ(c.halted, 0);
    EXPECT_EQ(c.S, 0x01FF);

    // An endless loop runs into the limit.
    flat_poke(&bus, 0x8100, {0x80, 0xFE});  // BRA *
    EXPECT_EQ(cpu816_call(&c, 0x8100, 1, 1000), -1);
    EXPECT_EQ(c.halted, 1);
    EXPECT_EQ(c.broke, 0);

    // WAI and STP halt; STP leaves PC on itself.
    flat_poke(&bus, 0x8200, {0xCB});
    EXPECT_EQ(cpu816_call(&c, 0x8200, 1, 10), -1);
    EXPECT_EQ(c.PC, 0x8201);
    flat_poke(&bus, 0x8300, {0xEA, 0xDB});
    EXPECT_EQ(cpu816_call(&c, 0x8300, 1, 10), -1);
    EXPECT_EQ(c.PC, 0x8301);
    EXPECT_EQ(c.halted, 1);
}

TEST_F(cpu816_fixture, MismatchedReturnsDoNotEndTheCall) {
    // Each continuation stores S at $2000 and stops.
    const std::initializer_list<uint8_t> store_s = {0xBA, 0x8E, 0x00, 0x20, 0xDB};  // TSX; STX $2000; STP
    native(0x00);
    c.S = 0x1FF0;
    bus.mem[0x1FF1] = 0x04;                 // the byte RTL takes as its bank
    flat_poke(&bus, 0x038000, {0x6B});      // near call ending in RTL
    flat_poke(&bus, 0x040000, store_s);
    EXPECT_EQ(cpu816_call(&c, 0x038000, 1, 10), -1);
    EXPECT_EQ(bus.mem[0x2000] | bus.mem[0x2001] << 8, 0x1FF1);  // one above home
    EXPECT_EQ(c.PBR, 0x04);
    EXPECT_EQ(c.S, 0x1FF0);

    flat_poke(&bus, 0x058000, {0x60});      // far call ending in RTS
    flat_poke(&bus, 0x050000, store_s);
    EXPECT_EQ(cpu816_call(&c, 0x058000, 0, 10), -1);
    EXPECT_EQ(bus.mem[0x2000] | bus.mem[0x2001] << 8, 0x1FEF);  // one below home
    EXPECT_EQ(c.PBR, 0x05);
}

TEST_F(cpu816_fixture, EmulationStackWrapsInPageOne) {
    c.S = 0x0100;
    run_at(0x8000, {0x48});  // PHA
    EXPECT_EQ(bus.log[1].addr, 0x000100u);
    EXPECT_TRUE(bus.log[1].write);
    EXPECT_EQ(c.S, 0x01FF);
    run_at(0x8000, {0x68});  // PLA
    EXPECT_EQ(bus.log[1].addr, 0x000100u);
    EXPECT_EQ(c.S, 0x0100);
    // The 65816-only pushes obey it too.
    c.S = 0x0100;
    run_at(0x8000, {0xF4, 0x34, 0x12});  // PEA $1234
    EXPECT_EQ(c.S, 0x01FE);
    EXPECT_EQ(bus.mem[0x100], 0x12);
    EXPECT_EQ(bus.mem[0x1FF], 0x34);
    c.S = 0x0101;
    run_at(0x8000, {0x22, 0x00, 0x90, 0x05});  // JSL $05:9000
    EXPECT_EQ(c.S, 0x01FE);
    EXPECT_EQ(c.PBR, 0x05);
}

TEST_F(cpu816_fixture, DirectPageIndexedWrap) {
    c.X = 0x20;
    bus.mem[0x0010] = 0x11;
    bus.mem[0x0110] = 0x22;
    run_at(0x8000, {0xB5, 0xF0});  // LDA $F0,X
    EXPECT_EQ(c.A & 0xFF, 0x11);
    c.D = 0x0100;
    run_at(0x8000, {0xB5, 0xF0});
    EXPECT_EQ(addrs()[2], 0x000110u);  // page-aligned D: wraps within its page
    c.D = 0x0000;
    native(0x34);
    run_at(0x8000, {0xB5, 0xF0});
    EXPECT_EQ(c.A & 0xFF, 0x22);
    // D with a nonzero low byte never wraps within the page, even in emulation mode.
    c.E = 1;
    c.D = 0x0001;
    run_at(0x8000, {0xB5, 0xF0});
    EXPECT_EQ(addrs()[2], 0x000111u);
}

TEST_F(cpu816_fixture, SixteenBitAccessCrossings) {
    native(0x00);
    c.DBR = 0x12;
    bus.mem[0x12FFFF] = 0x34;
    bus.mem[0x130000] = 0x12;
    run_at(0x8000, {0xAD, 0xFF, 0xFF});  // LDA $FFFF
    EXPECT_EQ(addrs(), (V{0x8000, 0x8001, 0x8002, 0x12FFFF, 0x130000}));
    EXPECT_EQ(c.A, 0x1234);
    c.D = 0xFF00;
    run_at(0x8000, {0xA5, 0xFF});  // LDA $FF (dp)
    EXPECT_EQ(addrs(), (V{0x8000, 0x8001, 0x00FFFF, 0x000000}));

    // A 16-bit INC reads low, high, then writes low, high; the high byte in the next bank.
    c.D = 0;
    bus.mem[0x12FFFF] = 0xFF;
    bus.mem[0x130000] = 0x00;
    uint64_t cy = c.cycles;
    run_at(0x8000, {0xEE, 0xFF, 0xFF});
    EXPECT_EQ(addrs(), (V{0x8000, 0x8001, 0x8002, 0x12FFFF, 0x130000, 0x12FFFF, 0x130000}));
    EXPECT_TRUE(bus.log[5].write && bus.log[6].write);
    EXPECT_EQ(bus.mem[0x12FFFF], 0x00);
    EXPECT_EQ(bus.mem[0x130000], 0x01);
    EXPECT_EQ(c.cycles - cy, 6u + 2);
}

TEST_F(cpu816_fixture, IndirectModesBusOrder) {
    native(0x00);
    c.DBR = 0x7E;
    c.Y = 0x0010;
    c.D = 0x0300;
    flat_poke(&bus, 0x0340, {0xF8, 0xFF, 0x05});
    bus.mem[0x7F0008] = 0xCD;
    bus.mem[0x7F0009] = 0xAB;
    run_at(0x028000, {0xB1, 0x40});  // LDA ($40),Y crosses into bank $7F
    EXPECT_EQ(addrs(), (V{0x028000, 0x028001, 0x0340, 0x0341, 0x7F0008, 0x7F0009}));
    EXPECT_EQ(c.A, 0xABCD);
    run_at(0x028000, {0xB7, 0x40});  // LDA [$40],Y
    EXPECT_EQ(addrs(), (V{0x028000, 0x028001, 0x0340, 0x0341, 0x0342, 0x060008, 0x060009}));
    // (sr,S),Y
    c.S = 0x01F0;
    flat_poke(&bus, 0x01F3, {0x00, 0x20});
    run_at(0x028000, {0xB3, 0x03});
    EXPECT_EQ(addrs(), (V{0x028000, 0x028001, 0x01F3, 0x01F4, 0x7E2010, 0x7E2011}));
    // Pointer bytes wrap at 16 bits in bank 0.
    c.D = 0xFF00;
    run_at(0x028000, {0xB2, 0xFF});  // LDA ($FF)
    ASSERT_EQ(bus.log.size(), 6u);
    EXPECT_EQ(addrs()[2], 0x00FFFFu);
    EXPECT_EQ(addrs()[3], 0x000000u);
}

TEST_F(cpu816_fixture, PushOrderOfCallsAndInterrupts) {
    native(0x00);
    c.S = 0x1FFF;
    run_at(0x048000, {0x22, 0x56, 0x34, 0x12});  // JSL $12:3456
    ASSERT_EQ(bus.log.size(), 7u);
    EXPECT_EQ(bus.log[4], (flat_access{0x1FFF, 0x04, true}));
    EXPECT_EQ(bus.log[5], (flat_access{0x1FFE, 0x80, true}));
    EXPECT_EQ(bus.log[6], (flat_access{0x1FFD, 0x03, true}));
    EXPECT_EQ(c.PC, 0x3456);
    EXPECT_EQ(c.PBR, 0x12);

    // Native BRK: PBR, PC+2 high, low, P; vector $FFE6; 14 cycles in all.
    flat_poke(&bus, 0xFFE6, {0x00, 0x90});
    c.S = 0x1FFF;
    c.P = 0x08;
    uint64_t cy = c.cycles;
    run_at(0x048000, {0x00, 0xEE});
    EXPECT_EQ(bus.log[1], (flat_access{0x1FFF, 0x04, true}));
    EXPECT_EQ(bus.log[2], (flat_access{0x1FFE, 0x80, true}));
    EXPECT_EQ(bus.log[3], (flat_access{0x1FFD, 0x02, true}));
    EXPECT_EQ(bus.log[4], (flat_access{0x1FFC, 0x08, true}));
    EXPECT_EQ(c.PC, 0x9000);
    EXPECT_EQ(c.PBR, 0);
    EXPECT_EQ(c.P & (CPU816_I | CPU816_D), CPU816_I);
    EXPECT_EQ(c.cycles - cy, 14u);
    EXPECT_EQ(c.broke, 1);
}

TEST_F(cpu816_fixture, EmulationBrkAndCopPushedStatus) {
    flat_poke(&bus, 0xFFFE, {0x00, 0xA0});
    flat_poke(&bus, 0xFFF4, {0x00, 0xB0});
    c.P = 0x30;
    run_at(0x038000, {0x00, 0x00});
    EXPECT_EQ(bus.mem[0x1FD], 0x30);  // bit 4 set for BRK
    EXPECT_EQ(c.PC, 0xA000);
    EXPECT_EQ(c.PBR, 0);
    c.S = 0x1FF;
    c.P = 0x30;
    run_at(0x038000, {0x02, 0x00});
    EXPECT_EQ(bus.mem[0x1FD], 0x20);  // bit 4 clear for COP
    EXPECT_EQ(bus.mem[0x1FE], 0x02);  // PC + 2
    EXPECT_EQ(c.PC, 0xB000);
    EXPECT_EQ(c.PBR, 0);

    // NMI and IRQ vectors, native and emulation.
    flat_poke(&bus, 0xFFEA, {0x11, 0x11});
    flat_poke(&bus, 0xFFEE, {0x22, 0x22});
    flat_poke(&bus, 0xFFFA, {0x33, 0x33});
    c.halted = 1;
    cpu816_interrupt(&c, 1);
    EXPECT_EQ(c.PC, 0x3333);
    EXPECT_EQ(c.halted, 0);
    cpu816_interrupt(&c, 0);
    EXPECT_EQ(c.PC, 0xA000);
    native(0x00);
    cpu816_interrupt(&c, 1);
    EXPECT_EQ(c.PC, 0x1111);
    cpu816_interrupt(&c, 0);
    EXPECT_EQ(c.PC, 0x2222);
}

TEST_F(cpu816_fixture, ResetState) {
    flat_poke(&bus, 0xFFFC, {0x34, 0x82});
    native(0x00);
    c.X = 0x1234; c.Y = 0x5678; c.D = 0x4000; c.DBR = 5; c.PBR = 6; c.S = 0x3000; c.A = 0x9999;
    cpu816_reset(&c);
    EXPECT_EQ(c.PC, 0x8234);
    EXPECT_EQ(c.X, 0x34);
    EXPECT_EQ(c.Y, 0x78);
    EXPECT_EQ(c.S, 0x01FF);
    EXPECT_EQ(c.P, 0x34);
    EXPECT_EQ(c.E, 1);
    EXPECT_EQ(c.A, 0x9999);
    EXPECT_EQ(c.D | c.DBR | c.PBR, 0);
}

TEST_F(cpu816_fixture, WidthMaintenance) {
    run_at(0x8000, {0xC2, 0x30});  // REP #$30 in emulation mode
    EXPECT_EQ(c.P & 0x30, 0x30);
    native(0x00);
    c.X = 0x1234; c.Y = 0xABCD; c.A = 0x5678;
    run_at(0x8000, {0xE2, 0x10});  // SEP #$10
    EXPECT_EQ(c.X, 0x34);
    EXPECT_EQ(c.Y, 0xCD);
    EXPECT_EQ(c.A, 0x5678);
    // XCE with C = 1 enters emulation mode.
    c.P = 0x01;
    c.S = 0x2345;
    c.X = 0x1234;
    run_at(0x8000, {0xFB});
    EXPECT_EQ(c.E, 1);
    EXPECT_EQ(c.P & 0x31, 0x30);
    EXPECT_EQ(c.S, 0x0145);
    EXPECT_EQ(c.X, 0x34);
    // PLP in emulation mode cannot clear M and X.
    bus.mem[0x0146] = 0x00;
    run_at(0x8000, {0x28});
    EXPECT_EQ(c.P, 0x30);
}

TEST_F(cpu816_fixture, TransfersAtTheirWidths) {
    c.A = 0x1234;
    run_at(0x8000, {0xA9, 0x00});  // LDA #0 in 8-bit mode keeps B
    EXPECT_EQ(c.A, 0x1200);
    EXPECT_TRUE(c.P & CPU816_Z);
    native(0x20);  // 8-bit A, 16-bit index
    c.D = 0x8001;
    run_at(0x8000, {0x7B});  // TDC copies all 16 bits
    EXPECT_EQ(c.A, 0x8001);
    EXPECT_TRUE(c.P & CPU816_N);
    c.A = 0x1280;
    run_at(0x8000, {0xAA});  // TAX with 16-bit index takes all of C
    EXPECT_EQ(c.X, 0x1280);
    EXPECT_FALSE(c.P & CPU816_N);
    c.P = 0x30;
    run_at(0x8000, {0xAA});  // 8-bit index
    EXPECT_EQ(c.X, 0x0080);
    EXPECT_TRUE(c.P & CPU816_N);
    c.A = 0x12FF;
    c.X = 0x0034;
    run_at(0x8000, {0x8A});  // TXA 8-bit
    EXPECT_EQ(c.A, 0x1234);
    run_at(0x8000, {0xEB});  // XBA: N and Z from the new low byte
    EXPECT_EQ(c.A, 0x3412);
    EXPECT_FALSE(c.P & (CPU816_N | CPU816_Z));
    c.A = 0x0080;
    run_at(0x8000, {0xEB});
    EXPECT_TRUE(c.P & CPU816_Z);
    // TCS in emulation mode keeps page 1.
    c.E = 1;
    c.A = 0x3456;
    run_at(0x8000, {0x1B});
    EXPECT_EQ(c.S, 0x0156);
}

// Binary ADC, SBC and CMP take N and V from the top bit of the accumulator's width: bit 7
// with an 8-bit accumulator (B stays as it was), bit 15 with a 16-bit one.
TEST_F(cpu816_fixture, ArithmeticFlagsFromTheTopBitOfTheWidth) {
    struct row { const char* name; uint8_t p; uint16_t a; std::vector<uint8_t> code; uint16_t ra; const char* flags; };
    const row rows[] = {
        {"ADC 8-bit $7F + $01", CPU816_M, 0x127F, {0x69, 0x01}, 0x1280, "NV"},
        {"ADC 8-bit $50 + $50", CPU816_M, 0x0050, {0x69, 0x50}, 0x00A0, "NV"},
        {"ADC 8-bit $FF + $01 carries out of bit 7", CPU816_M, 0x34FF, {0x69, 0x01}, 0x3400, "ZC"},
        {"SBC 8-bit $80 - $01", CPU816_M | CPU816_C, 0x0080, {0xE9, 0x01}, 0x007F, "VC"},
        {"SBC 8-bit $00 - $01 borrows", CPU816_M | CPU816_C, 0x5600, {0xE9, 0x01}, 0x56FF, "N"},
        {"CMP 8-bit $90 with $10", CPU816_M, 0x0090, {0xC9, 0x10}, 0x0090, "NC"},
        {"CMP 8-bit $10 with $20 ignores B", CPU816_M, 0x8010, {0xC9, 0x20}, 0x8010, "N"},
        {"ADC 16-bit $007F + $0001", 0, 0x007F, {0x69, 0x01, 0x00}, 0x0080, ""},
        {"ADC 16-bit $7FFF + $0001", 0, 0x7FFF, {0x69, 0x01, 0x00}, 0x8000, "NV"},
        {"SBC 16-bit $8000 - $0001", CPU816_C, 0x8000, {0xE9, 0x01, 0x00}, 0x7FFF, "VC"},
        {"CMP 16-bit $0090 with $0010", 0, 0x0090, {0xC9, 0x10, 0x00}, 0x0090, "C"},
        {"CMP 16-bit $9000 with $1000", 0, 0x9000, {0xC9, 0x00, 0x10}, 0x9000, "NC"},
    };
    auto flags = [](uint8_t p) {
        std::string s;
        for (auto [bit, ch] : {std::pair{CPU816_N, 'N'}, {CPU816_V, 'V'}, {CPU816_Z, 'Z'}, {CPU816_C, 'C'}})
            if (p & bit) s += ch;
        return s;
    };
    for (const row &r : rows) {
        native(uint8_t(r.p | CPU816_X));
        c.A = r.a;
        flat_poke(&bus, 0x8000, {0, 0, 0});
        for (size_t i = 0; i < r.code.size(); i++) bus.mem[0x8000 + i] = r.code[i];
        c.PC = 0x8000;
        c.PBR = 0;
        cpu816_step(&c);
        EXPECT_EQ(c.A, r.ra) << r.name;
        EXPECT_EQ(flags(c.P), r.flags) << r.name;
        EXPECT_EQ(c.PC, 0x8000 + r.code.size()) << r.name;
    }
}

TEST_F(cpu816_fixture, BlockMovesCompleteInOneStep) {
    native(0x00);
    // MVN with A = 0 moves exactly one byte.
    c.A = 0; c.X = 0x1000; c.Y = 0x2000;
    bus.mem[0x051000] = 0x77;
    uint64_t cy = c.cycles;
    run_at(0x8000, {0x54, 0x06, 0x05});  // MVN dst $06, src $05
    EXPECT_EQ(bus.mem[0x062000], 0x77);
    EXPECT_EQ(c.A, 0xFFFF);
    EXPECT_EQ(c.X, 0x1001);
    EXPECT_EQ(c.Y, 0x2001);
    EXPECT_EQ(c.DBR, 0x06);
    EXPECT_EQ(c.PC, 0x8003);
    EXPECT_EQ(c.cycles - cy, 7u + 7);
    // MVP with three bytes.
    flat_poke(&bus, 0x051000, {0xA1, 0xA2, 0xA3});
    c.A = 2; c.X = 0x1002; c.Y = 0x2002;
    run_at(0x8000, {0x44, 0x07, 0x05});
    EXPECT_EQ(bus.mem[0x072000], 0xA1);
    EXPECT_EQ(bus.mem[0x072001], 0xA2);
    EXPECT_EQ(bus.mem[0x072002], 0xA3);
    EXPECT_EQ(c.X, 0x0FFF);
    EXPECT_EQ(c.Y, 0x1FFF);
    EXPECT_EQ(c.A, 0xFFFF);
    EXPECT_EQ(addrs(), (V{0x8000, 0x8001, 0x8002, 0x051002, 0x072002, 0x051001, 0x072001, 0x051000, 0x072000}));
    // With 8-bit index registers X and Y wrap within the byte.
    c.P = 0x30;
    c.A = 1; c.X = 0xFF; c.Y = 0x10;
    bus.mem[0x0500FF] = 1; bus.mem[0x050000] = 2;
    run_at(0x8000, {0x54, 0x07, 0x05});
    EXPECT_EQ(c.X, 0x01);
    EXPECT_EQ(bus.mem[0x070011], 2);
}

TEST_F(cpu816_fixture, JumpOperandsAndBanks) {
    native(0x30);
    // JMP (abs) reads bank 0; JMP (abs,X) reads the program bank.
    flat_poke(&bus, 0x001234, {0x78, 0x56});
    flat_poke(&bus, 0x031236, {0xBC, 0x9A});
    run_at(0x038000, {0x6C, 0x34, 0x12});
    EXPECT_EQ(c.PC, 0x5678);
    EXPECT_EQ(c.PBR, 0x03);
    c.X = 2;
    run_at(0x038000, {0x7C, 0x34, 0x12});
    EXPECT_EQ(c.PC, 0x9ABC);
    // JML [abs] takes the bank from the third byte.
    flat_poke(&bus, 0x00FFFF, {0x11});
    flat_poke(&bus, 0x000000, {0x22, 0x33});
    run_at(0x038000, {0xDC, 0xFF, 0xFF});
    EXPECT_EQ(c.PC, 0x2211);
    EXPECT_EQ(c.PBR, 0x33);
    // JSR (abs,X) pushes the address of its last byte.
    c.S = 0x1FFF;
    run_at(0x038000, {0xFC, 0x34, 0x12});
    EXPECT_EQ(c.PC, 0x9ABC);
    EXPECT_EQ(bus.mem[0x1FFF], 0x80);
    EXPECT_EQ(bus.mem[0x1FFE], 0x02);
    // PER pushes PC after the operand plus the displacement.
    run_at(0x038000, {0x62, 0x10, 0x00});
    EXPECT_EQ(bus.mem[0x1FFC] | bus.mem[0x1FFD] << 8, 0x8013);
    // BRL wraps within the bank.
    run_at(0x03FFF0, {0x82, 0x20, 0x00});
    EXPECT_EQ(c.PC, 0x0013);
    EXPECT_EQ(c.PBR, 0x03);
}

TEST_F(cpu816_fixture, CyclesFollowTheRules) {
    struct row { uint8_t p; std::vector<uint8_t> code; uint64_t cycles; };
    const row rows[] = {
        {0x30, {0xAD, 0x00, 0x10}, 4},       // LDA abs 8-bit
        {0x00, {0xAD, 0x00, 0x10}, 5},       // 16-bit read +1
        {0x00, {0xA9, 0x00, 0x10}, 2},       // immediate never adds
        {0x00, {0x8D, 0x00, 0x10}, 5},       // 16-bit write +1
        {0x00, {0x0E, 0x00, 0x10}, 8},       // 16-bit RMW +2
        {0x00, {0x48}, 3},                   // 16-bit push adds nothing
        {0x00, {0x80, 0x00}, 4},             // BRA 3 + 1 always
        {0x00, {0xD0, 0x00}, 2},             // BNE not taken (Z set below)
        {0x00, {0xF0, 0x00}, 3},             // BEQ taken
        {0x00, {0x82, 0x00, 0x00}, 4},       // BRL adds nothing
        {0x00, {0xAE, 0x00, 0x10}, 5},       // LDX abs 16-bit
        {0x00, {0x8E, 0x00, 0x10}, 5},       // STX abs 16-bit
        {0x00, {0x9C, 0x00, 0x10}, 5},       // STZ abs 16-bit
        {0x20, {0x2C, 0x00, 0x10}, 4},       // BIT abs 8-bit
    };
    for (const row &r : rows) {
        native(r.p | CPU816_Z);
        flat_poke(&bus, 0x8000, {0, 0, 0});
        for (size_t i = 0; i < r.code.size(); i++) bus.mem[0x8000 + i] = r.code[i];
        c.PC = 0x8000;
        c.PBR = 0;
        uint64_t cy = c.cycles;
        cpu816_step(&c);
        EXPECT_EQ(c.cycles - cy, r.cycles) << "opcode " << int(r.code[0]);
    }
}

// Bytes taken by every opcode with 8-bit registers, from the data sheet.
const uint8_t op_length[256] = {
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    3, 2, 4, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    1, 2, 2, 2, 3, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 4, 3, 3, 4,
    1, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
};

TEST_F(cpu816_fixture, EveryOpcodeTakesItsLength) {
    for (int op = 0; op < 256; op++) {
        switch (op) {  // control transfers: checked elsewhere
        case 0x00: case 0x02: case 0x20: case 0x22: case 0x40: case 0x4C: case 0x5C:
        case 0x60: case 0x6B: case 0x6C: case 0x7C: case 0x82: case 0xDB: case 0xDC: case 0xFC:
            continue;
        }
        for (int mode = 0; mode < 2; mode++) {
            c = flat_cpu(&bus);
            if (mode) native(0x30);
            std::fill(bus.mem.begin() + 0x8000, bus.mem.begin() + 0x8010, 0);
            bus.mem[0x8000] = uint8_t(op);
            c.PC = 0x8000;
            cpu816_step(&c);
            EXPECT_EQ(c.PC, 0x8000 + op_length[op]) << "opcode " << op << " mode " << mode;
        }
    }
    // 16-bit immediates take one byte more.
    const uint8_t m_imm[] = {0x09, 0x29, 0x49, 0x69, 0x89, 0xA9, 0xC9, 0xE9};
    const uint8_t x_imm[] = {0xA0, 0xA2, 0xC0, 0xE0};
    for (uint8_t op : m_imm) {
        native(0x10);
        run_at(0x8000, {op, 0, 0});
        EXPECT_EQ(c.PC, 0x8003) << int(op);
    }
    for (uint8_t op : x_imm) {
        native(0x20);
        run_at(0x8000, {op, 0, 0});
        EXPECT_EQ(c.PC, 0x8003) << int(op);
    }
}

}  // namespace
