// The bank windows are plain pointers, rebuilt from the bank numbers whenever a board
// register changes; every bank number is reduced modulo the image's bank count, so a
// window always lies inside its image whatever a register holds.
#include "core/mapper.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include <cstring>

mapper_state mapper;

// Before any cartridge is loaded there is no PRG bank to map.
static uint8_t empty_bank[8192];

// Offsets of the logical name tables $2000/$2400/$2800/$2C00 in the PPU's 4 KiB.
static const uint16_t nt_rows[5][4] = {
    {0, 0, 0x400, 0x400},          // horizontal mirroring
    {0, 0x400, 0, 0x400},          // vertical mirroring
    {0, 0, 0, 0},                  // single screen, lower
    {0x400, 0x400, 0x400, 0x400},  // single screen, upper
    {0, 0x400, 0x800, 0xC00},      // four screens
};

// A row outside 0-4 leaves the current arrangement in place.
void mapper_set_mirroring(int row) {
    if (row < 0 || row > 4) return;
    memcpy(ppu.nt_map, nt_rows[row], sizeof ppu.nt_map);
}

static int header_nt_row() { return cart.four_screen ? 4 : cart.vertical ? 1 : 0; }

void mapper_init() {
    memset(&mapper, 0, sizeof mapper);
    mapper_reset();
}

void mapper_reset() {
    mapper.select = 0;
    // With these values R0-R5 map CHR banks 0-7 in order, and R6 and R7 map PRG banks 0 and 1.
    static const uint8_t r_reset[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    memcpy(mapper.r, r_reset, sizeof mapper.r);
    // Bit 0 of this register means horizontal, the opposite sense of the header's flag.
    mapper.mirroring = cart.vertical ? 0 : 1;
    mapper.ram_protect = cart.mmc6 ? 0 : MMC3_RAM_ENABLE;
    mapper.irq_latch = mapper.irq_counter = mapper.irq_reload = 0;
    mapper.irq_enable = mapper.irq_flag = 0;
    mapper.a12_low = 0;
    mapper.a12_low_dot = 0;
    mapper.mmc1_shift = mapper.mmc1_count = 0;
    mapper.mmc1_control = MMC1_CONTROL_PRG_16K | MMC1_CONTROL_FIX_LAST;
    mapper.mmc1_chr0 = mapper.mmc1_chr1 = mapper.mmc1_prg = 0;
    mapper.vs_latch = 0;
    // Clearing irq_flag alone would leave an interrupt raised before the reset still asserted at
    // the CPU.
    cpu_irq_release(IRQ_MAPPER);
    if (cart.mapper == MAPPER_NROM || cart.mapper == MAPPER_MMC1 || cart.mapper == MAPPER_VS)
        mapper_set_mirroring(header_nt_row());
    // Comes last because the windows are computed from the registers set above.
    mapper_update_pointers();
}

// Works in 16 KiB banks (n of them) and writes pairs of 8 KiB bank numbers. An image under 16 KiB
// gives n = 0, which is handled first because the other branches take a remainder by n.
static void mmc1_banks(uint32_t P) {
    uint32_t n = cart.prg_size / 16384;
    uint32_t b = mapper.mmc1_prg & MMC1_PRG_BANK;
    uint8_t ctl = mapper.mmc1_control;
    if (n == 0) {
        for (int i = 0; i < 4; i++) mapper.prg_bank[i] = (uint16_t)(P ? i % P : 0);
    } else if (!(ctl & MMC1_CONTROL_PRG_16K)) {  // 32 KiB mode
        // Bit 0 of the bank number is ignored here: with n = 8 and register 5, q is 4 and q2 is 5,
        // giving 8 KiB banks 8, 9, 10 and 11. With n = 1 both halves show the same bank.
        uint32_t q = (b & 0x0E) % n, q2 = (q + 1) % n;
        mapper.prg_bank[0] = (uint16_t)(2 * q);
        mapper.prg_bank[1] = (uint16_t)(2 * q + 1);
        mapper.prg_bank[2] = (uint16_t)(2 * q2);
        mapper.prg_bank[3] = (uint16_t)(2 * q2 + 1);
    } else if (!(ctl & MMC1_CONTROL_FIX_LAST)) {  // $8000 fixed to the first bank
        uint32_t p = b % n;
        mapper.prg_bank[0] = 0;
        mapper.prg_bank[1] = 1;
        mapper.prg_bank[2] = (uint16_t)(2 * p);
        mapper.prg_bank[3] = (uint16_t)(2 * p + 1);
    } else {  // $C000 fixed to the last bank
        // With n = 8 and register 3 the windows get banks 6, 7, 14 and 15.
        uint32_t p = b % n;
        mapper.prg_bank[0] = (uint16_t)(2 * p);
        mapper.prg_bank[1] = (uint16_t)(2 * p + 1);
        mapper.prg_bank[2] = (uint16_t)(2 * (n - 1));
        mapper.prg_bank[3] = (uint16_t)(2 * (n - 1) + 1);
    }
    for (int i = 0; i < 8; i++) {
        // Registers count 4 KiB units, windows 1 KiB. With mmc1_chr0 = 3, 4 KiB mode puts banks
        // 12-15 in the lower half; 8 KiB mode drops bit 0 and maps banks 8-15 across all eight
        // windows.
        if (ctl & MMC1_CONTROL_CHR_4K) mapper.chr_bank[i] = (uint16_t)(4 * (i < 4 ? mapper.mmc1_chr0 : mapper.mmc1_chr1) + (i & 3));
        else mapper.chr_bank[i] = (uint16_t)(4 * (mapper.mmc1_chr0 & 0xFE) + i);
    }
    // Translates the control register's order (lower, upper, vertical, horizontal) into row
    // numbers of nt_rows.
    static const int nt_of_control[4] = {2, 3, 1, 0};
    mapper_set_mirroring(nt_of_control[ctl & MMC1_CONTROL_MIRRORING]);
}

static void mmc3_banks(uint32_t P) {
    const uint8_t* r = mapper.r;
    // The guards keep a one-bank or empty image from wrapping below zero.
    uint16_t second_last = (uint16_t)(P >= 2 ? P - 2 : 0), last = (uint16_t)(P >= 1 ? P - 1 : 0);
    if (!(mapper.select & MMC3_SELECT_PRG_SWAP)) {
        mapper.prg_bank[0] = r[6];
        mapper.prg_bank[2] = second_last;
    } else {
        mapper.prg_bank[0] = second_last;
        mapper.prg_bank[2] = r[6];
    }
    mapper.prg_bank[1] = r[7];
    mapper.prg_bank[3] = last;
    // R0 and R1 each select a 2 KiB pair, so bit 0 is dropped: R0 = 5 gives banks 4 and 5.
    uint16_t pairs[4] = {(uint16_t)(r[0] & 0xFE), (uint16_t)((r[0] & 0xFE) + 1), (uint16_t)(r[1] & 0xFE),
                         (uint16_t)((r[1] & 0xFE) + 1)};
    // lo is where the two pairs start and hi where the four single banks start; the swap bit
    // exchanges the halves.
    int lo = (mapper.select & MMC3_SELECT_CHR_SWAP) ? 4 : 0, hi = 4 - lo;
    for (int i = 0; i < 4; i++) {
        mapper.chr_bank[lo + i] = pairs[i];
        mapper.chr_bank[hi + i] = r[2 + i];
    }
    mapper_set_mirroring(cart.four_screen ? 4 : (mapper.mirroring & 1) ? 0 : 1);
}

// Must run after any change to a register that affects banking, including the VS. latch written
// from the CPU bus. The bank arrays may hold numbers beyond the image; the remainder is taken only
// when the pointers are formed.
void mapper_update_pointers() {
    uint32_t P = cart.prg ? cart.prg_size / 8192 : 0;
    mapper.chr_is_ram = cart.chr_size == 0;
    switch (cart.mapper) {
    case MAPPER_NROM:
        // A 16 KiB image (P = 2) appears twice, as banks 0, 1, 0, 1.
        for (int i = 0; i < 4; i++) mapper.prg_bank[i] = (uint16_t)(P > 3 ? i : i & 1);
        for (int i = 0; i < 8; i++) mapper.chr_bank[i] = (uint16_t)i;
        break;
    case MAPPER_MMC1:
        mmc1_banks(P);
        break;
    case MAPPER_MMC3:
        mmc3_banks(P);
        break;
    case MAPPER_VS:
        for (int i = 0; i < 4; i++) mapper.prg_bank[i] = (uint16_t)(P ? i % P : 0);
        for (int i = 0; i < 8; i++) mapper.chr_bank[i] = (uint16_t)(((mapper.vs_latch & VS_LATCH_CHR) ? 8 : 0) + i);
        break;
    default:
        for (int i = 0; i < 4; i++) mapper.prg_bank[i] = (uint16_t)(P ? i % P : 0);
        for (int i = 0; i < 8; i++) mapper.chr_bank[i] = (uint16_t)i;
        break;
    }
    for (int i = 0; i < 4; i++) mapper.prg_ptr[i] = P ? cart.prg + (mapper.prg_bank[i] % P) * 8192u : empty_bank;
    for (int i = 0; i < 8; i++) mapper.chr_ptr[i] = mapper_chr_bank_ptr(mapper.chr_bank[i]);
}

void mapper_write_rom(uint16_t addr, uint8_t value) {
    if (cart.mapper == MAPPER_MMC1) {
        if (value & MMC1_RESET) {
            // Only these two bits are forced; mirroring and CHR mode survive. Any bits already
            // shifted in are discarded.
            mapper.mmc1_control |= MMC1_CONTROL_PRG_16K | MMC1_CONTROL_FIX_LAST;
            mapper.mmc1_shift = mapper.mmc1_count = 0;
            mapper_update_pointers();
            return;
        }
        // Bits arrive lowest first: writes of 1, 0, 1, 0, 0 give 5. Only the fifth write's address
        // chooses the register, so the first four may go anywhere in the ROM range.
        mapper.mmc1_shift |= (uint8_t)((value & 1) << mapper.mmc1_count);
        if (++mapper.mmc1_count < 5) return;
        uint8_t v = mapper.mmc1_shift & 0x1F;
        switch ((addr >> 13) & 3) {
        case 0: mapper.mmc1_control = v; break;
        case 1: mapper.mmc1_chr0 = v; break;
        case 2: mapper.mmc1_chr1 = v; break;
        default: mapper.mmc1_prg = v; break;
        }
        mapper.mmc1_shift = mapper.mmc1_count = 0;
        mapper_update_pointers();
    } else if (cart.mapper == MAPPER_MMC3) {
        // Only the top three address lines and A0 are decoded, so $9FFF acts as $8001.
        switch (addr & 0xE001) {
        case 0x8000: mapper.select = value; mapper_update_pointers(); break;
        case 0x8001: mapper.r[mapper.select & MMC3_SELECT_REG] = value; mapper_update_pointers(); break;
        case 0xA000: mapper.mirroring = value; mapper_update_pointers(); break;
        case 0xA001: mapper.ram_protect = value; break;
        case 0xC000: mapper.irq_latch = value; break;
        // The counter itself is untouched until the next counted A12 rise, which then loads it
        // from the latch.
        case 0xC001: mapper.irq_reload = 1; break;
        case 0xE000:
            // Disabling also acknowledges: the pending flag and the CPU line are dropped together,
            // while the counter keeps its value.
            mapper.irq_enable = 0;
            mapper.irq_flag = 0;
            cpu_irq_release(IRQ_MAPPER);
            break;
        default: mapper.irq_enable = 1; break;
        }
    }
}

uint8_t mapper_read_wram(uint16_t addr) {
    if (addr < 0x6000) return cpu.open_bus;
    // Tested before any board number, so a VS. cartridge always sees 2 KiB of RAM repeated through
    // the range.
    if (cart.vs) return cart.wram[addr & 0x07FF];
    if (cart.mapper == MAPPER_MMC3 && cart.mmc6) {
        if (addr < 0x7000 || !(mapper.select & MMC3_SELECT_MMC6_RAM)) return cpu.open_bus;
        uint8_t rp = mapper.ram_protect;
        // Open bus appears only when both halves are unreadable; with one half enabled, the other
        // reads as 0.
        if (!(rp & (MMC6_HIGH_READ | MMC6_LOW_READ))) return cpu.open_bus;
        bool readable = (addr & 0x200) ? (rp & MMC6_HIGH_READ) : (rp & MMC6_LOW_READ);
        return readable ? cart.wram[addr & 0x03FF] : 0;
    }
    if (cart.mapper == MAPPER_MMC3)
        return (mapper.ram_protect & MMC3_RAM_ENABLE) ? cart.wram[addr & 0x1FFF] : cpu.open_bus;
    if (cart.mapper == MAPPER_MMC1 && (mapper.mmc1_prg & MMC1_PRG_RAM_OFF)) return cpu.open_bus;
    return cart.wram[addr & 0x1FFF];
}

void mapper_write_wram(uint16_t addr, uint8_t value) {
    if (addr < 0x6000) return;
    if (cart.vs) {
        cart.wram[addr & 0x07FF] = value;
    } else if (cart.mapper == MAPPER_MMC3 && cart.mmc6) {
        if (addr < 0x7000 || !(mapper.select & MMC3_SELECT_MMC6_RAM)) return;
        bool writable = (addr & 0x200) ? (mapper.ram_protect & MMC6_HIGH_WRITE) : (mapper.ram_protect & MMC6_LOW_WRITE);
        if (writable) cart.wram[addr & 0x03FF] = value;
    } else if (cart.mapper == MAPPER_MMC3) {
        // Needs enable set and protect clear: $80 allows writes, $C0 leaves the RAM readable but
        // ignores them.
        if ((mapper.ram_protect & (MMC3_RAM_ENABLE | MMC3_RAM_PROTECT)) == MMC3_RAM_ENABLE)
            cart.wram[addr & 0x1FFF] = value;
    } else if (cart.mapper == MAPPER_MMC1 && (mapper.mmc1_prg & MMC1_PRG_RAM_OFF)) {
        return;
    } else {
        cart.wram[addr & 0x1FFF] = value;
    }
}

void mapper_a12(bool high, uint64_t now) {
    // The dot clock runs three dots per CPU cycle, so the division turns the time into CPU cycles.
    if (mmc3_a12(mapper, high, now)) cpu_irq_raise(IRQ_MAPPER, now / 3);
}

void mapper_ppu_addr(uint16_t addr) {
    // Other boards must not feed the counter, since mapper_a12 itself does not check the board.
    if (cart.mapper != MAPPER_MMC3) return;
    mapper_a12(addr & PPU_A12, ppu.dot_clock);
}

uint8_t* mapper_chr_bank_ptr(int n) {
    uint32_t C = cart.chr ? cart.chr_size / 1024 : 0;
    // Without at least 1 KiB of CHR ROM the number wraps within the eight banks of CHR RAM, which
    // also avoids a remainder by zero below. With 128 ROM banks, number 300 selects bank 44.
    if (cart.chr_size == 0 || C == 0) return cart.chr_ram + ((unsigned)n & 7) * 1024;
    return cart.chr + ((unsigned)n % C) * 1024;
}
