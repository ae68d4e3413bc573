// Cartridge boards: NROM, MMC1, MMC3/MMC6 and the VS. System board.
#pragma once
#include <cstddef>
#include <cstdint>

// Board numbers (the image header's mapper number) this unit implements.
enum : int32_t {
    MAPPER_NROM = 0,
    MAPPER_MMC1 = 1,
    MAPPER_MMC3 = 4,             // MMC3 and MMC6
    MAPPER_VS = 99,              // the VS. System board
};

// MMC3 $8000 bank select.
enum : uint8_t {
    MMC3_SELECT_REG = 0x07,      // which of R0-R7 $8001 writes
    MMC3_SELECT_MMC6_RAM = 0x20, // MMC6 work RAM enable
    MMC3_SELECT_PRG_SWAP = 0x40, // R6 at $C000, second-last bank at $8000
    MMC3_SELECT_CHR_SWAP = 0x80, // the 2 KiB banks in the upper half
};
// MMC3 $A001 work RAM control; the MMC6 splits it by half of its 1 KiB.
enum : uint8_t {
    MMC3_RAM_ENABLE = 0x80,
    MMC3_RAM_PROTECT = 0x40,
    MMC6_HIGH_READ = 0x80,       // half with address bit 9 set
    MMC6_HIGH_WRITE = 0x40,
    MMC6_LOW_READ = 0x20,
    MMC6_LOW_WRITE = 0x10,
};
// MMC1 control and PRG registers.
enum : uint8_t {
    MMC1_RESET = 0x80,           // a write with this bit restarts the shift register
    MMC1_CONTROL_MIRRORING = 0x03,
    MMC1_CONTROL_FIX_LAST = 0x04,  // with 16 KiB banks: $C000 fixed (else $8000)
    MMC1_CONTROL_PRG_16K = 0x08,
    MMC1_CONTROL_CHR_4K = 0x10,
    MMC1_PRG_BANK = 0x0F,
    MMC1_PRG_RAM_OFF = 0x10,
};
// VS. System board: the $4016 latch bit that selects the CHR bank.
enum : uint8_t { VS_LATCH_CHR = 0x04 };
// The PPU address line the MMC3's counter watches.
inline constexpr uint16_t PPU_A12 = 0x1000;

struct mapper_state {
    uint8_t select;              // MMC3 $8000
    uint8_t r[8];                // MMC3 R0-R7
    uint8_t mirroring;           // MMC3 $A000
    uint8_t ram_protect;         // MMC3 $A001
    uint8_t irq_latch;           // MMC3 $C000
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t irq_enable;
    uint8_t irq_flag;
    uint8_t a12_low;
    uint64_t a12_low_dot;
    uint8_t mmc1_shift;
    uint8_t mmc1_count;
    uint8_t mmc1_control;
    uint8_t mmc1_chr0;
    uint8_t mmc1_chr1;
    uint8_t mmc1_prg;
    uint8_t* prg_ptr[4];         // 8 KiB windows $8000/$A000/$C000/$E000
    uint8_t* chr_ptr[8];         // 1 KiB windows PPU $0000-$1FFF
    uint16_t prg_bank[4];
    uint16_t chr_bank[8];
    uint8_t chr_is_ram;
    uint8_t vs_latch;            // last $4016 write on board 99; bit 2 = CHR bank
};

// The machine snapshot stores the record as it stands.
static_assert(sizeof(mapper_state) == 168, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, a12_low_dot) == 24, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, mmc1_shift) == 32, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, prg_ptr) == 40, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, chr_ptr) == 72, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, prg_bank) == 136, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, chr_bank) == 144, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, chr_is_ram) == 160, "mapper block of the snapshot");
static_assert(offsetof(mapper_state, vs_latch) == 161, "mapper block of the snapshot");

extern mapper_state mapper;

void mapper_init();
void mapper_reset();
void mapper_update_pointers();
void mapper_write_rom(uint16_t addr, uint8_t value);
uint8_t mapper_read_wram(uint16_t addr);
void mapper_write_wram(uint16_t addr, uint8_t value);
void mapper_ppu_addr(uint16_t addr);
// The MMC3 counter's view of A12 at dot clock `now` (what mapper_ppu_addr does
// with an address, board 4 assumed): the PPU's spans report their lines
// through it without putting each address together.
void mapper_a12(bool high, uint64_t now);

// The counter's rule on a board record, the live one or a copy for looking
// ahead: true when this report raises the IRQ (irq_flag set on the record).
inline bool mmc3_a12(mapper_state& m, bool high, uint64_t now) {
    if (!high) {
        if (!m.a12_low) {
            m.a12_low = 1;
            m.a12_low_dot = now;
        }
        return false;
    }
    if (!m.a12_low) return false;
    m.a12_low = 0;
    // A12 must stay low for at least 10 dots before a rise counts: the
    // name-table and pattern fetches toggle it every few dots, the switch from
    // background to sprite patterns once per line.
    if (now - m.a12_low_dot <= 9) return false;
    if (m.irq_counter == 0 || m.irq_reload) {
        m.irq_reload = 0;
        m.irq_counter = m.irq_latch;
    } else {
        m.irq_counter--;
    }
    if (m.irq_counter != 0 || !m.irq_enable) return false;
    m.irq_flag = 1;
    return true;
}
uint8_t* mapper_chr_bank_ptr(int n);
// Copies name-table arrangement row 0-4 (horizontal, vertical, single lower, single
// upper, four screens) into ppu.nt_map.
void mapper_set_mirroring(int row);
