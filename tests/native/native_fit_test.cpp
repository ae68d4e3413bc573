// The fit test: a unit runs on the dump it was built from, and on one that differs only
// in the bytes of its run-time operands when the program is 32 KiB, whatever the
// character data's size; on nothing else.
#include <gtest/gtest.h>
#include <unistd.h>
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "native_unit_fit16/prg_8000_routines.h"
#include "native_unit_fit32/prg_8000_routines.h"
#include "native_unit_fit_chrram/prg_8000_routines.h"
#include "native/testcart.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return d;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    return d;
}

// Writes the dump with some bytes changed (file offsets) and loads it.
void load_variant(const char* rom, const std::vector<std::pair<size_t, uint8_t>>& changes) {
    std::vector<uint8_t> d = read_file(std::string(QUILL_ROM_DIR "/") + rom);
    ASSERT_FALSE(d.empty());
    for (auto& c : changes) d[c.first] = c.second;
    // One file per process: CTest runs the cases of this suite side by side.
    std::string path = std::string(QUILL_BINARY_DIR "/native_fit_variant_") + std::to_string(getpid()) + "_" + rom;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(d.data(), 1, d.size(), f);
    fclose(f);
    int loaded = nes_load(path.c_str());
    remove(path.c_str());
    ASSERT_EQ(loaded, 0);
}

int fits(const char* rom, const recomp_unit* u, const std::vector<std::pair<size_t, uint8_t>>& changes = {}) {
    load_variant(rom, changes);
    recomp_install_unit(u);
    int r = recomp_fits_cart();
    recomp_install_unit(nullptr);
    return r;
}

// File offsets: the 16-byte header, then PRG, then CHR.
const size_t OPERAND_32 = 16 + 0x0001;  // $8001
const size_t OPERAND_16 = 16 + 0x0001;  // $C001 of the 16 KiB program
const size_t OTHER_32 = 16 + 0x0010;    // the table byte the program reads

TEST(NativeFit, NoUnitNoFit) {
#ifdef QUILL_NATIVE_GAME
    EXPECT_EQ(recomp_installed_unit(), &unit_prg_8000);
#else
    // A build without a dump has no native code: the game runs on the interpreter.
    EXPECT_EQ(recomp_installed_unit(), nullptr);
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/native_fit32.nes"), 0);
    EXPECT_EQ(recomp_fits_cart(), 0);
#endif
}

TEST(NativeFit, ExactHash) {
    EXPECT_EQ(fits("native_fit32.nes", &fit32::unit_prg_8000), 1);
    EXPECT_EQ(fits("native_fit_chrram.nes", &fit_chrram::unit_prg_8000), 1);
    EXPECT_EQ(fits("native_fit16.nes", &fit16::unit_prg_8000), 1);
    EXPECT_EQ(strcmp(cart.sha1_hex, fit16::recomp_rom_sha1), 0);
}

TEST(NativeFit, MaskedHashTakesOtherOperands) {
    // The operand differs, nothing else: 32 KiB of program with 16 KiB of CHR or CHR RAM.
    EXPECT_EQ(fits("native_fit32.nes", &fit32::unit_prg_8000, {{OPERAND_32, 0x34}}), 1);
    EXPECT_EQ(fits("native_fit_chrram.nes", &fit_chrram::unit_prg_8000, {{OPERAND_32, 0x99}}), 1);
    // and the native code then reads it from the dump
    load_variant("native_fit32.nes", {{OPERAND_32, 0x34}});
    recomp_install_unit(&fit32::unit_prg_8000);
    ASSERT_EQ(recomp_fits_cart(), 1);
    sys.native = 1;
    nes_run_frame();
    EXPECT_EQ(ram[0x300], 0x34);
    EXPECT_EQ(ram[0x301], 0x5A);
    EXPECT_GT(sys.native_calls, 0u);
    sys.native = 0;
    recomp_install_unit(nullptr);
}

TEST(NativeFit, AnyOtherDifferenceFails) {
    EXPECT_EQ(fits("native_fit32.nes", &fit32::unit_prg_8000, {{OTHER_32, 0x00}}), 0);
    EXPECT_EQ(fits("native_fit32.nes", &fit32::unit_prg_8000, {{OPERAND_32, 0x34}, {OTHER_32, 0x00}}), 0);
    EXPECT_EQ(fits("native_fit32.nes", &fit32::unit_prg_8000, {{16 + 0x8000 + 0x2100, 0xEE}}), 0);  // CHR
    // The masked hash needs a 32 KiB program.
    EXPECT_EQ(fits("native_fit16.nes", &fit16::unit_prg_8000, {{OPERAND_16, 0x34}}), 0);
    // Another program altogether.
    EXPECT_EQ(fits("native_fit32.nes", &fit_chrram::unit_prg_8000), 0);
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/native_fit32.nes"), 0);
    testcart_native_install();
    EXPECT_EQ(recomp_fits_cart(), 0);
    recomp_install_unit(nullptr);
}

TEST(NativeFit, AbsentHashes) {
    recomp_unit no_hash = fit32::unit_prg_8000;
    no_hash.sha1 = nullptr;
    EXPECT_EQ(fits("native_fit32.nes", &no_hash), 0);
    recomp_unit no_mask = fit32::unit_prg_8000;
    no_mask.sha1_masked = nullptr;
    EXPECT_EQ(fits("native_fit32.nes", &no_mask), 1);
    EXPECT_EQ(fits("native_fit32.nes", &no_mask, {{OPERAND_32, 0x34}}), 0);
    // No cartridge: nothing to fit.
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/native_fit32.nes"), 0);
    uint8_t* prg = cart.prg;
    cart.prg = nullptr;
    recomp_install_unit(&fit32::unit_prg_8000);
    EXPECT_EQ(recomp_fits_cart(), 0);
    cart.prg = prg;
    recomp_install_unit(nullptr);
}

TEST(NativeFit, TestCartridgeRegistration) {
    ASSERT_EQ(nes_load(testcart_rom_path()), 0);
    testcart_native_install();
    EXPECT_EQ(recomp_fits_cart(), 1);
    recomp_install_unit(nullptr);
}

}  // namespace
