// The boards on images whose every 1 KiB bank carries its own number.
#include <gtest/gtest.h>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include <cstdlib>
#include <cstring>

namespace {

// A cartridge built in memory: PRG 8 KiB bank k starts with k, CHR 1 KiB bank k with k.
struct board_fixture : ::testing::Test {
    void make(int mapper_number, uint32_t prg_kib, uint32_t chr_kib, int vertical = 1) {
        free(cart.prg);
        free(cart.chr);
        memset(&cart, 0, sizeof cart);
        cart.mapper = mapper_number;
        cart.prg_size = prg_kib * 1024;
        cart.prg = (uint8_t*)calloc(1, cart.prg_size);
        for (uint32_t k = 0; k < cart.prg_size / 8192; k++) cart.prg[k * 8192] = (uint8_t)k;
        cart.chr_size = chr_kib * 1024;
        cart.chr = chr_kib ? (uint8_t*)calloc(1, cart.chr_size) : nullptr;
        for (uint32_t k = 0; k < chr_kib; k++) cart.chr[k * 1024] = (uint8_t)k;
        cart.vertical = vertical;
        cart.vs_ppu = -1;
        memset(&cpu, 0, sizeof cpu);
        mapper_init();
    }
    int prg(int window) { return mapper.prg_ptr[window][0]; }
    int chr(int window) { return mapper.chr_ptr[window][0]; }
    std::vector<int> prg_all() { return {prg(0), prg(1), prg(2), prg(3)}; }
    std::vector<int> chr_all() {
        std::vector<int> v;
        for (int i = 0; i < 8; i++) v.push_back(chr(i));
        return v;
    }
    std::vector<int> nt() { return {ppu.nt_map[0], ppu.nt_map[1], ppu.nt_map[2], ppu.nt_map[3]}; }
    void mmc1_write(uint16_t addr, uint8_t value) {
        for (int i = 0; i < 5; i++) mapper_write_rom(addr, (uint8_t)((value >> i) & 1));
    }
    void mmc3_reg(int r, uint8_t value, uint8_t select_bits = 0) {
        mapper_write_rom(0x8000, (uint8_t)(select_bits | r));
        mapper_write_rom(0x8001, value);
    }
};

const std::vector<int> horizontal = {0, 0, 0x400, 0x400}, vertical = {0, 0x400, 0, 0x400},
                       lower = {0, 0, 0, 0}, upper = {0x400, 0x400, 0x400, 0x400}, four = {0, 0x400, 0x800, 0xC00};

} // namespace

TEST_F(board_fixture, NromAndOtherBoards) {
    make(0, 16, 8);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 0, 1}));
    EXPECT_EQ(mapper.chr_is_ram, 0);
    EXPECT_EQ(nt(), vertical);
    make(0, 32, 8, 0);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(nt(), horizontal);
    mapper_write_rom(0x8000, 0xFF);  // ignored
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
    cart.four_screen = 1;
    mapper_reset();
    EXPECT_EQ(nt(), four);
    // CHR RAM.
    make(0, 32, 0);
    EXPECT_EQ(mapper.chr_is_ram, 1);
    EXPECT_EQ(mapper.chr_ptr[3], cart.chr_ram + 3 * 1024);
    EXPECT_EQ(mapper_chr_bank_ptr(11), cart.chr_ram + 3 * 1024);
    // An unknown board: the first 32 KiB in order (wrapping on 16 KiB).
    make(7, 16, 8);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 0, 1}));
    make(7, 64, 8);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
}

TEST_F(board_fixture, Mmc3Banking) {
    make(4, 256, 256);  // 32 PRG banks, 256 CHR banks
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 30, 31}));
    EXPECT_EQ(chr_all(), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    mapper_write_rom(0x8000, 0x40);
    EXPECT_EQ(prg_all(), std::vector<int>({30, 1, 0, 31}));
    mmc3_reg(6, 5, 0x40);
    mmc3_reg(7, 9, 0x40);
    EXPECT_EQ(prg_all(), std::vector<int>({30, 9, 5, 31}));
    mmc3_reg(6, 33);  // above the bank count: wraps
    EXPECT_EQ(prg(0), 1);
    EXPECT_EQ(mapper.prg_bank[0], 33);
    mmc3_reg(0, 0x11);  // odd R0/R1 lose bit 0
    mmc3_reg(1, 0x20);
    mmc3_reg(2, 0x30);
    mmc3_reg(3, 0x31);
    mmc3_reg(4, 0x32);
    mmc3_reg(5, 0x33);
    EXPECT_EQ(chr_all(), std::vector<int>({0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x32, 0x33}));
    mapper_write_rom(0x8000, 0x80);
    EXPECT_EQ(chr_all(), std::vector<int>({0x30, 0x31, 0x32, 0x33, 0x10, 0x11, 0x20, 0x21}));
    // Mirroring register (address decoding by AND $E001: $BFFE is $A000).
    mapper_write_rom(0xBFFE, 1);
    EXPECT_EQ(nt(), horizontal);
    mapper_write_rom(0xA000, 0);
    EXPECT_EQ(nt(), vertical);
    cart.four_screen = 1;
    mapper_write_rom(0xA000, 1);
    EXPECT_EQ(nt(), four);
    // Reset values.
    mapper_reset();
    EXPECT_EQ(mapper.select, 0);
    EXPECT_EQ(mapper.ram_protect, 0x80);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 30, 31}));
    EXPECT_EQ(mapper_chr_bank_ptr(257), cart.chr + 1024);
}

TEST_F(board_fixture, Mmc1Banking) {
    make(1, 256, 128, 0);  // 16 PRG banks of 16 KiB, 32 CHR banks of 4 KiB
    EXPECT_EQ(mapper.mmc1_control, 0x0C);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 30, 31}));
    EXPECT_EQ(nt(), lower);  // control bits 0-1 = 0
    // Bits 1, 0, 0, 0, 0 to $E000: PRG bank 1.
    for (int b : {1, 0, 0, 0, 0}) mapper_write_rom(0xE000, (uint8_t)b);
    EXPECT_EQ(prg_all(), std::vector<int>({2, 3, 30, 31}));
    // $80 in the middle restarts the sequence and forces the last-bank-fixed mode.
    mmc1_write(0x8000, 0x00);  // 32 KiB mode
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
    mapper_write_rom(0xE000, 1);
    mapper_write_rom(0xE000, 1);
    mapper_write_rom(0x8000, 0x80);
    EXPECT_EQ(mapper.mmc1_count, 0);
    EXPECT_EQ(mapper.mmc1_control & 0x0C, 0x0C);
    for (int b : {1, 1, 0, 0, 0}) mapper_write_rom(0xE000, (uint8_t)b);
    EXPECT_EQ(prg_all(), std::vector<int>({6, 7, 30, 31}));
    // The reset write ORs $0C into control: horizontal mirroring and the two 4 KiB CHR
    // banks stay, only the PRG mode becomes last-bank-fixed.
    mmc1_write(0x8000, 0x13);  // horizontal, 32 KiB PRG, 4 KiB CHR
    mmc1_write(0xA000, 0x05);
    mmc1_write(0xC000, 0x0A);
    EXPECT_EQ(prg_all(), std::vector<int>({4, 5, 6, 7}));
    mapper_write_rom(0x8000, 0x80);
    EXPECT_EQ(mapper.mmc1_control, 0x1F);
    EXPECT_EQ(prg_all(), std::vector<int>({6, 7, 30, 31}));
    EXPECT_EQ(nt(), horizontal);
    EXPECT_EQ(chr_all(), std::vector<int>({20, 21, 22, 23, 40, 41, 42, 43}));
    // First-bank-fixed mode, 32 KiB mode ignoring bit 0.
    mmc1_write(0x8000, 0x08);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 6, 7}));
    mmc1_write(0x8000, 0x00);
    mmc1_write(0xE000, 0x05);
    EXPECT_EQ(prg_all(), std::vector<int>({8, 9, 10, 11}));
    // CHR: one 8 KiB bank (bit 0 of chr0 ignored), then two 4 KiB banks.
    mmc1_write(0xA000, 0x03);
    EXPECT_EQ(chr_all(), std::vector<int>({8, 9, 10, 11, 12, 13, 14, 15}));
    mmc1_write(0x8000, 0x10);
    mmc1_write(0xC000, 0x07);
    EXPECT_EQ(chr_all(), std::vector<int>({12, 13, 14, 15, 28, 29, 30, 31}));
    // Name tables from control bits 0-1.
    const std::vector<int> rows[4] = {lower, upper, vertical, horizontal};
    for (int m = 0; m < 4; m++) {
        mmc1_write(0x8000, (uint8_t)(0x0C | m));
        EXPECT_EQ(nt(), rows[m]) << m;
    }
    // Work RAM disable bit.
    mapper_write_wram(0x6000, 0x5A);
    EXPECT_EQ(mapper_read_wram(0x6000), 0x5A);
    mmc1_write(0xE000, 0x10);
    cpu.open_bus = 0x77;
    EXPECT_EQ(mapper_read_wram(0x6000), 0x77);
    mapper_write_wram(0x6000, 0x11);
    mmc1_write(0xE000, 0x00);
    EXPECT_EQ(mapper_read_wram(0x6000), 0x5A);
}

TEST_F(board_fixture, VsBoardChrLatch) {
    make(99, 32, 16);
    cart.vs = 1;
    mapper_reset();
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(chr(0), 0);
    mapper.vs_latch = 0x04;
    mapper_update_pointers();
    EXPECT_EQ(chr_all(), std::vector<int>({8, 9, 10, 11, 12, 13, 14, 15}));
    mapper.vs_latch = 0x06;
    mapper_update_pointers();
    EXPECT_EQ(chr(0), 8);
    mapper.vs_latch = 0x00;
    mapper_update_pointers();
    EXPECT_EQ(chr(0), 0);
    mapper_write_rom(0x8000, 0x40);
    EXPECT_EQ(prg_all(), std::vector<int>({0, 1, 2, 3}));
    // 2 KiB of work RAM mirrored through $6000-$7FFF.
    mapper_write_wram(0x6001, 0x42);
    EXPECT_EQ(mapper_read_wram(0x7801), 0x42);
    EXPECT_EQ(cart.wram[1], 0x42);
    cpu.open_bus = 0x99;
    EXPECT_EQ(mapper_read_wram(0x5FFF), 0x99);
    mapper_write_wram(0x5000, 1);
}

TEST_F(board_fixture, Mmc3AndMmc6WorkRam) {
    make(4, 64, 8);
    cpu.open_bus = 0xEE;
    mapper_write_wram(0x6123, 0x12);
    EXPECT_EQ(mapper_read_wram(0x6123), 0x12);
    mapper_write_rom(0xA001, 0xC0);  // enabled, write-protected
    mapper_write_wram(0x6123, 0x34);
    EXPECT_EQ(mapper_read_wram(0x6123), 0x12);
    mapper_write_rom(0xA001, 0x00);  // disabled
    EXPECT_EQ(mapper_read_wram(0x6123), 0xEE);
    mapper_write_wram(0x6123, 0x56);
    mapper_write_rom(0xA001, 0x80);
    EXPECT_EQ(mapper_read_wram(0x6123), 0x12);

    cart.mmc6 = 1;
    mapper_reset();
    EXPECT_EQ(mapper.ram_protect, 0);
    cart.wram[0x000] = 0xA0;
    cart.wram[0x200] = 0xB0;
    EXPECT_EQ(mapper_read_wram(0x7000), 0xEE);  // select bit 5 clear
    mapper_write_rom(0x8000, 0x20);
    EXPECT_EQ(mapper_read_wram(0x7000), 0xEE);  // neither read enable
    mapper_write_rom(0xA001, 0x20);
    EXPECT_EQ(mapper_read_wram(0x7000), 0xA0);
    EXPECT_EQ(mapper_read_wram(0x7200), 0x00);
    EXPECT_EQ(mapper_read_wram(0x7C00), 0xA0);  // 1 KiB mirrored
    mapper_write_wram(0x7000, 1);
    mapper_write_wram(0x7200, 2);
    EXPECT_EQ(cart.wram[0x000], 0xA0);
    EXPECT_EQ(cart.wram[0x200], 0xB0);
    mapper_write_rom(0xA001, 0xF0);
    mapper_write_wram(0x7001, 3);
    mapper_write_wram(0x7201, 4);
    EXPECT_EQ(mapper_read_wram(0x7001), 3);
    EXPECT_EQ(mapper_read_wram(0x7201), 4);
    EXPECT_EQ(mapper_read_wram(0x6000), 0xEE);  // below $7000
    mapper_write_rom(0x8000, 0x00);
    mapper_write_wram(0x7001, 9);
    EXPECT_EQ(cart.wram[1], 3);
}

TEST_F(board_fixture, Mmc3ScanlineCounterAndA12Filter) {
    make(4, 64, 8);
    auto low_then_high = [](uint64_t at, uint64_t low_dots) {
        ppu.dot_clock = at;
        mapper_ppu_addr(0x0FF0);
        ppu.dot_clock = at + low_dots / 2;
        mapper_ppu_addr(0x0000);  // still low: the first low dot counts
        ppu.dot_clock = at + low_dots;
        mapper_ppu_addr(0x1000);
    };
    mapper_write_rom(0xC000, 2);
    mapper_write_rom(0xC001, 0);
    mapper_write_rom(0xE001, 0);
    low_then_high(100, 8);  // too short: not clocked
    EXPECT_EQ(mapper.irq_counter, 0);
    EXPECT_EQ(mapper.irq_reload, 1);
    EXPECT_EQ(mapper.a12_low, 0);
    low_then_high(200, 9);
    EXPECT_EQ(mapper.irq_counter, 0);
    low_then_high(300, 10);  // reload from the latch
    EXPECT_EQ(mapper.irq_counter, 2);
    EXPECT_EQ(mapper.irq_reload, 0);
    EXPECT_EQ(cpu.irq, 0);
    ppu.dot_clock = 400;
    mapper_ppu_addr(0x1000);  // high while high: nothing
    EXPECT_EQ(mapper.irq_counter, 2);
    low_then_high(500, 12);
    EXPECT_EQ(mapper.irq_counter, 1);
    low_then_high(3000, 40);  // reaches 0: IRQ, stamped with the CPU cycle of the edge
    EXPECT_EQ(mapper.irq_counter, 0);
    EXPECT_EQ(mapper.irq_flag, 1);
    EXPECT_EQ(cpu.irq, 1);
    EXPECT_EQ(cpu.irq_cycle, 3040u / 3);
    low_then_high(6000, 40);  // reload to 2; the line stays asserted
    EXPECT_EQ(mapper.irq_counter, 2);
    EXPECT_EQ(cpu.irq, 1);
    mapper_write_rom(0xE000, 0);
    EXPECT_EQ(cpu.irq, 0);
    EXPECT_EQ(mapper.irq_flag, 0);
    EXPECT_EQ(mapper.irq_enable, 0);

    // Latch 0 with IRQs on: every clock raises the IRQ; the stamp is kept while another
    // source already asserts.
    mapper_write_rom(0xC000, 0);
    mapper_write_rom(0xC001, 0);
    mapper_write_rom(0xE001, 0);
    cpu.irq = 2;
    cpu.irq_cycle = 77;
    low_then_high(9000, 20);
    EXPECT_EQ(cpu.irq, 3);
    EXPECT_EQ(cpu.irq_cycle, 77u);
    cpu.irq = 0;
    low_then_high(9300, 20);
    EXPECT_EQ(cpu.irq, 1);
    EXPECT_EQ(cpu.irq_cycle, 9320u / 3);
    mapper_write_rom(0xE000, 0);
    mapper_write_rom(0xE001, 0);
    low_then_high(9600, 20);
    EXPECT_EQ(cpu.irq, 1);
    // Disabled: the counter runs, no IRQ.
    mapper_write_rom(0xE000, 0);
    mapper_write_rom(0xC000, 1);
    mapper_write_rom(0xC001, 0);
    low_then_high(9900, 20);
    low_then_high(9950, 20);
    EXPECT_EQ(mapper.irq_counter, 0);
    EXPECT_EQ(cpu.irq, 0);
    // Only board 4 listens; reset clears the mapper's line.
    cpu.irq = 1;
    mapper_reset();
    EXPECT_EQ(cpu.irq, 0);
    make(1, 32, 8);
    low_then_high(100, 20);
    EXPECT_EQ(mapper.a12_low, 0);
    EXPECT_EQ(mapper.a12_low_dot, 0u);
}
