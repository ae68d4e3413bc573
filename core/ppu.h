// The picture processing unit: a dot-by-dot model of the 2C02/2C03 family.
#pragma once
#include <cstddef>
#include <cstdint>

// The registers at $2000-$2007 (mirrored up to $3FFF) by the number ppu_reg_read and
// ppu_reg_write take, the address's low three bits.
enum : int {
    PPUCTRL = 0,                 // $2000
    PPUMASK = 1,                 // $2001
    PPUSTATUS = 2,               // $2002
    OAMADDR = 3,                 // $2003
    OAMDATA = 4,                 // $2004
    PPUSCROLL = 5,               // $2005
    PPUADDR = 6,                 // $2006
    PPUDATA = 7,                 // $2007
};

// $2000 PPUCTRL.
enum : uint8_t {
    PPUCTRL_NAMETABLE = 0x03,
    PPUCTRL_INC32 = 0x04,        // $2007 steps 32 instead of 1
    PPUCTRL_SPRITE_1000 = 0x08,  // 8x8 sprite patterns at $1000
    PPUCTRL_BG_1000 = 0x10,      // background patterns at $1000
    PPUCTRL_SPRITE_8X16 = 0x20,
    PPUCTRL_NMI = 0x80,
};
// $2001 PPUMASK.
enum : uint8_t {
    PPUMASK_GREY = 0x01,
    PPUMASK_BG_LEFT = 0x02,      // background in the left 8 pixels
    PPUMASK_SPRITE_LEFT = 0x04,  // sprites in the left 8 pixels
    PPUMASK_BG = 0x08,
    PPUMASK_SPRITES = 0x10,
    PPUMASK_RENDER = PPUMASK_BG | PPUMASK_SPRITES,
    PPUMASK_EMPHASIS = 0xE0,
};
// $2002 PPUSTATUS.
enum : uint8_t {
    PPUSTATUS_OVERFLOW = 0x20,
    PPUSTATUS_SPRITE0 = 0x40,
    PPUSTATUS_VBLANK = 0x80,
    PPUSTATUS_FLAGS = PPUSTATUS_OVERFLOW | PPUSTATUS_SPRITE0 | PPUSTATUS_VBLANK,
};
// Sprite attributes (OAM byte 2, unit_attr).
enum : uint8_t {
    SPRITE_PALETTE = 0x03,
    SPRITE_BEHIND = 0x20,        // behind an opaque background pixel
    SPRITE_FLIP_X = 0x40,
    SPRITE_FLIP_Y = 0x80,
};
// The VRAM address v and its latch t as the scroll writes lay them out: fine Y in bits
// 12-14, the name table in 10-11, coarse Y in 5-9, coarse X in 0-4 (15 bits).
enum : uint16_t {
    VRAM_COARSE_X = 0x001F,
    VRAM_COARSE_Y = 0x03E0,
    VRAM_NAMETABLE_X = 0x0400,
    VRAM_NAMETABLE_Y = 0x0800,
    VRAM_NAMETABLE = VRAM_NAMETABLE_X | VRAM_NAMETABLE_Y,
    VRAM_FINE_Y = 0x7000,
    VRAM_FINE_Y_STEP = 0x1000,
    VRAM_HORIZONTAL = VRAM_NAMETABLE_X | VRAM_COARSE_X,  // copied from t at dot 257
    VRAM_VERTICAL = VRAM_FINE_Y | VRAM_NAMETABLE_Y | VRAM_COARSE_Y,  // copied on the pre-render line
    VRAM_ADDR_BITS = 0x7FFF,
};
inline constexpr int VRAM_COARSE_Y_SHIFT = 5;
inline constexpr int VRAM_NAMETABLE_SHIFT = 10;
inline constexpr int VRAM_FINE_Y_SHIFT = 12;
// Greyscale keeps the grey column of the colour index.
inline constexpr uint8_t PPU_GREY_COLUMN = 0x30;

// Fields up to and including line0_chr_bank are the machine snapshot's PPU
// block (5224 bytes); the picture and the per-line scroll capture follow.
struct ppu_state {
    uint8_t ctrl;                // $2000
    uint8_t mask;                // $2001
    uint8_t status;              // $2002 bits 5-7
    uint8_t oam_addr;            // $2003
    uint16_t v;                  // current VRAM address
    uint16_t t;                  // temporary VRAM address
    uint8_t fine_x;
    uint8_t w;                   // $2005/$2006 write toggle
    uint8_t read_buffer;         // $2007 read buffer
    uint8_t io_latch;            // last value on the register data bus
    uint8_t oam[256];
    uint8_t line_oam[64][4];     // secondary OAM
    uint8_t palette[32];
    uint8_t nt_ram[4096];
    uint16_t nt_map[4];          // nt_ram offsets of $2000/$2400/$2800/$2C00
    int32_t scanline;            // line of the next dot, 0-261
    int32_t dot;                 // next dot, 0-340
    uint64_t dot_clock;          // dots since power
    uint64_t frame;              // frames completed
    uint8_t odd;
    uint8_t frame_done;
    uint8_t vbl_suppress;
    uint16_t bg_pat_lo, bg_pat_hi;
    uint16_t bg_at_lo, bg_at_hi;
    uint8_t nt_latch, at_latch, pat_lo_latch, pat_hi_latch;
    uint8_t line_sprites;
    uint8_t unit_lo[64];
    uint8_t unit_hi[64];
    uint8_t unit_attr[64];
    uint8_t unit_x[64];
    uint8_t spr0_line;
    uint8_t next_count;
    uint8_t spr0_next;
    uint8_t line_mask[240];      // mask at dot 1 of each visible line
    uint16_t line0_t;
    uint8_t line0_fine_x;
    uint8_t line0_ctrl;
    uint16_t line0_chr_bank[8];
    uint8_t framebuffer[256 * 240]; // 6-bit colour indices, row by row
    uint16_t line_v[240];        // v with which each visible line started
    uint8_t line_fine_x[240];
    uint8_t line_ctrl[240];
};

// The snapshot stores the record byte for byte up to here.
inline constexpr size_t ppu_snapshot_size = 5224;
static_assert(offsetof(ppu_state, ctrl) == 0);
static_assert(offsetof(ppu_state, v) == 4);
static_assert(offsetof(ppu_state, oam) == 12);
static_assert(offsetof(ppu_state, palette) == 524);
static_assert(offsetof(ppu_state, nt_ram) == 556);
static_assert(offsetof(ppu_state, nt_map) == 4652);
static_assert(offsetof(ppu_state, scanline) == 4660);
static_assert(offsetof(ppu_state, dot) == 4664);
static_assert(offsetof(ppu_state, dot_clock) == 4672);
static_assert(offsetof(ppu_state, frame) == 4680);
static_assert(offsetof(ppu_state, odd) == 4688);
static_assert(offsetof(ppu_state, frame_done) == 4689);
static_assert(offsetof(ppu_state, line_mask) == 4964);
static_assert(offsetof(ppu_state, line0_t) == 5204);
static_assert(offsetof(ppu_state, line0_fine_x) == 5206);
static_assert(offsetof(ppu_state, line0_ctrl) == 5207);
static_assert(offsetof(ppu_state, line0_chr_bank) == 5208);
static_assert(offsetof(ppu_state, framebuffer) == ppu_snapshot_size);

extern ppu_state ppu;

// Line L's scroll from the per-line capture (the v and fine X it was drawn with): X 0-511
// across the name tables side by side, Y down the two above each other (240 a table).
inline int ppu_line_scroll_x(int L) {
    const uint16_t v = ppu.line_v[L];
    return ((v & VRAM_NAMETABLE_X) ? 256 : 0) + (v & VRAM_COARSE_X) * 8 + ppu.line_fine_x[L];
}
inline int ppu_line_scroll_y(int L) {
    const uint16_t v = ppu.line_v[L];
    return ((v & VRAM_NAMETABLE_Y) ? 240 : 0) + ((v & VRAM_COARSE_Y) >> VRAM_COARSE_Y_SHIFT) * 8 +
           ((v & VRAM_FINE_Y) >> VRAM_FINE_Y_SHIFT);
}
// A mask's emphasis bits as the number 0-7 of the colour tables' block.
inline constexpr int ppu_emphasis(uint8_t mask) { return (mask & PPUMASK_EMPHASIS) >> 5; }
// Keep up to 64 sprites per line instead of 8 (a display setting).
extern uint8_t ppu_no_sprite_limit;
// Tests: run every dot through the plain per-dot model instead of the spans.
extern uint8_t ppu_plain_dots;

void ppu_power();
void ppu_reset();
void ppu_run_to(uint64_t target_dot);
uint8_t ppu_reg_read(int reg);
void ppu_reg_write(int reg, uint8_t value);
void ppu_oam_dma(uint8_t page);
// A register write the CPU cannot notice at once is kept for its dot and
// applied by the PPU's next run (ppu_run_to runs them first): whether any
// are kept, and the PPU run up to the last of them (before a snapshot is
// taken; power and reset forget them).
bool ppu_writes_kept();
void ppu_run_kept();
// A dot clock at or before the next dot on which the PPU does something the
// CPU can notice without a register access (the picture's end, the vertical
// blank, the pre-render line, the MMC3 counter's IRQ).
uint64_t ppu_next_event_dot();
// A dot clock up to which a PPUSTATUS read answers what the record holds now (no flag can
// change before it, and the reads that act at the blank's start are not in the way).
uint64_t ppu_status_steady_dot();

// FNV-1a 64 of the colour-index picture (256 x 240 bytes): the picture hash
// the tests and the headless runner compare.
uint64_t ppu_picture_hash();
