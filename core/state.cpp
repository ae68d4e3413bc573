// Save and load of the machine snapshot. A snapshot file comes from outside:
// the loader checks every value that could index a table, drive a catch-up
// loop or leave a window outside its image before any of it reaches the
// machine, and a refused image leaves the machine as it was.
#include "core/state.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"
#include <cstring>

// The CPU block is a raw copy of cpu_state, so a moved field would silently change the meaning of
// stored images. Bytes 12 to 15, between n at 11 and cycles at 16, are the padding that the save
// clears.
static_assert(offsetof(cpu_state, a) == 0 && offsetof(cpu_state, pc) == 4 && offsetof(cpu_state, c) == 6 &&
              offsetof(cpu_state, n) == 11 && offsetof(cpu_state, cycles) == 16 &&
              offsetof(cpu_state, nmi) == 24 && offsetof(cpu_state, pending) == 31 &&
              offsetof(cpu_state, nmi_cycle) == 32 && offsetof(cpu_state, irq_cycle) == 40,
              "CPU block of the snapshot");
// Block offsets are written by hand in the header, and these checks chain them: a block's start
// plus its size must be the next start, as in 56 + 2048 = 2104. A record that grows stops the
// build instead of overlapping its neighbour.
static_assert(STATE_RAM + sizeof ram == STATE_PPU);
static_assert(STATE_PPU + ppu_snapshot_size == STATE_APU);
static_assert(STATE_APU + apu_snapshot_size == STATE_MAPPER);
static_assert(STATE_MAPPER + sizeof(mapper_state) == STATE_WRAM);
static_assert(STATE_WRAM + sizeof cart.wram == STATE_CHR_RAM);
static_assert(STATE_CHR_RAM + sizeof cart.chr_ram == STATE_PAD);

// Dots in one frame (341 x 262) and CPU cycles in one frame, rounded up: the
// most a device may trail or lead the CPU in an image we accept.
static const uint64_t max_dot_gap = 341 * 262;
// 341 x 262 = 89342 dots, and at three dots per cycle that is 29780.67 cycles.
static const uint64_t max_cycle_gap = 29781;

// Points at a string literal, so nobody frees it. Only a load sets it; a failed save leaves it
// alone.
static const char* last_error;

size_t nes_state_size() { return nes_state_bytes; }

// Low byte first on any host: the tag 0x51525431 is stored as 31 54 52 51. The record blocks are
// plain memory copies in host order.
static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
static uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void zero(uint8_t* img, uint32_t from, uint32_t to) { memset(img + from, 0, to - from); }

// Held PPU writes are run before the copy, so saving can advance the live PPU. The image is
// cleared first, which leaves the two bytes after the coin byte at zero.
int nes_state_save(void* buffer, size_t size) {
    if (!buffer || size < nes_state_bytes) return -1;
    uint8_t* img = (uint8_t*)buffer;
    ppu_run_kept();  // register writes the PPU holds belong in the image
    memset(img, 0, nes_state_bytes);
    put32(img + STATE_TAG, nes_state_tag);
    put32(img + STATE_VERSION, nes_state_version);
    memcpy(img + STATE_CPU, &cpu, sizeof cpu);
    zero(img, STATE_CPU + 12, STATE_CPU + 16);
    memcpy(img + STATE_RAM, ram, sizeof ram);
    memcpy(img + STATE_PPU, &ppu, ppu_snapshot_size);
    memcpy(img + STATE_APU, &apu, apu_snapshot_size);
    // The record's own padding, zero in the image.
    zero(img, STATE_APU + 92, STATE_APU + 96);
    zero(img, STATE_APU + 117, STATE_APU + 120);
    zero(img, STATE_APU + 148, STATE_APU + 152);
    img[STATE_APU + offsetof(apu_state, dmc.fill0)] = 0;
    img[STATE_APU + offsetof(apu_state, dmc.fill1)] = 0;
    memcpy(img + STATE_MAPPER, &mapper, sizeof mapper);
    // The window pointers mean nothing in another process; the loader rebuilds them.
    zero(img, STATE_MAPPER + 17, STATE_MAPPER + 24);
    // These ranges follow the layout of mapper_state. The size assertion sees only the total, so
    // reordering its fields means revising them by hand.
    zero(img, STATE_MAPPER + 38, STATE_MAPPER + 136);
    zero(img, STATE_MAPPER + 162, STATE_MAPPER + 168);
    memcpy(img + STATE_WRAM, cart.wram, sizeof cart.wram);
    memcpy(img + STATE_CHR_RAM, cart.chr_ram, sizeof cart.chr_ram);
    // Of sys only the pads, shift registers, strobe and coin bits are kept. The DIP switches, coin
    // counter, hooks and run counters stay as they are across a load.
    memcpy(img + STATE_PAD, sys.pad, 2);
    memcpy(img + STATE_SHIFT, sys.shift, 2);
    img[STATE_STROBE] = sys.strobe;
    img[STATE_VS_COIN] = sys.vs_coin;
    return 0;
}

// The candidate records, checked before they replace the live ones.
static cpu_state new_cpu;
// Only the first ppu_snapshot_size bytes are filled from the image, and likewise for the APU
// record. A check on a field beyond that prefix would say nothing about the image.
static ppu_state new_ppu;
static apu_state new_apu;
static mapper_state new_mapper;

// Like the other checks, returns a short phrase naming the first bad value, or null when it finds
// none.
static const char* check_cpu(const cpu_state& c) {
    const uint8_t flags[] = {c.c, c.z, c.i, c.d, c.v, c.n, c.nmi, c.nmi_line, c.jammed, c.i_before, c.i_delay, c.pending};
    for (uint8_t f : flags)
        if (f > 1) return "cpu flag";
    if (c.irq > 7) return "cpu irq sources";
    return nullptr;
}

// Distance between two unsigned counters, subtracting the smaller so that it cannot wrap.
static uint64_t gap(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

static const char* check_ppu(const ppu_state& p, uint64_t cycles) {
    // Accepts only 0, 0x400, 0x800 and 0xC00, the starts of the four 1 KiB pages in 4 KiB of
    // name-table memory.
    for (uint16_t off : p.nt_map)
        if (off > 0xC00 || (off & 0x3FF)) return "name-table map";
    if (p.scanline < 0 || p.scanline > 261) return "scanline";
    if (p.dot < 0 || p.dot > 340) return "dot";
    // The division test must come first: it proves that 3 * cycles does not overflow before the
    // product is used.
    if (cycles > UINT64_MAX / 3 || gap(p.dot_clock, 3 * cycles) > max_dot_gap) return "ppu dot clock";
    if (p.fine_x > 7 || p.line0_fine_x > 7) return "fine x";
    if (p.v > 0x7FFF || p.t > 0x7FFF || p.line0_t > 0x7FFF) return "vram address";
    if (p.w > 1) return "write toggle";
    for (uint8_t b : p.palette)
        if (b > 0x3F) return "palette byte";
    if (p.line_sprites > 64 || p.next_count > 64) return "sprite count";
    return nullptr;
}

static const char* check_mapper(const mapper_state& m) {
    // MMC1 takes five serial bits and the fifth completes the value, so at most four are waiting
    // between writes.
    if (m.mmc1_count > 4 || m.mmc1_shift > 0x1F) return "mmc1 shift register";
    return nullptr;
}

// Copies the blocks into properly typed records, since the caller's buffer may have any alignment.
// The CPU goes first because its cycle count is the reference for both device clocks.
static const char* check_image(const uint8_t* img) {
    memcpy(&new_cpu, img + STATE_CPU, sizeof new_cpu);
    memcpy(&new_ppu, img + STATE_PPU, ppu_snapshot_size);
    memcpy(&new_apu, img + STATE_APU, apu_snapshot_size);
    memcpy(&new_mapper, img + STATE_MAPPER, sizeof new_mapper);
    const char* why = check_cpu(new_cpu);
    if (!why) why = check_ppu(new_ppu, new_cpu.cycles);
    if (!why) {
        why = apu_state_check(new_apu);
        if (!why && gap(new_apu.clock, new_cpu.cycles) > max_cycle_gap) why = "apu clock";
    }
    if (!why) why = check_mapper(new_mapper);
    return why;
}

// Performs no checks, and serves both the new image and the rollback. The pointers must be rebuilt
// last, from the mapper registers just copied, because the image holds zeros in their place.
static void apply(const uint8_t* img) {
    memcpy(&cpu, img + STATE_CPU, sizeof cpu);
    memcpy(ram, img + STATE_RAM, sizeof ram);
    memcpy(&ppu, img + STATE_PPU, ppu_snapshot_size);
    memcpy(&apu, img + STATE_APU, apu_snapshot_size);
    apu.dmc.fill0 = apu.dmc.fill1 = 0;
    memcpy(&mapper, img + STATE_MAPPER, sizeof mapper);
    memcpy(cart.wram, img + STATE_WRAM, sizeof cart.wram);
    memcpy(cart.chr_ram, img + STATE_CHR_RAM, sizeof cart.chr_ram);
    memcpy(sys.pad, img + STATE_PAD, 2);
    memcpy(sys.shift, img + STATE_SHIFT, 2);
    sys.strobe = img[STATE_STROBE] ? 1 : 0;
    sys.vs_coin = img[STATE_VS_COIN];
    mapper_update_pointers();
}

// Compares as integers because p may belong to another array. Testing size >= len first keeps size
// - len from wrapping: an 8192-byte window in a 32768-byte image may start at 24576 at the latest.
static bool inside(const uint8_t* p, size_t len, const uint8_t* base, size_t size) {
    uintptr_t a = (uintptr_t)p, b = (uintptr_t)base;
    return base && size >= len && a >= b && a - b <= size - len;
}

// The boards reduce every bank number to the image; this holds them to it
// whatever registers a file brings.
static bool windows_inside() {
    if (cart.prg && cart.prg_size >= 8192)
        for (const uint8_t* p : mapper.prg_ptr)
            if (!inside(p, 8192, cart.prg, cart.prg_size)) return false;
    // A 1 KiB window must lie wholly in CHR ROM or wholly in CHR RAM.
    for (const uint8_t* p : mapper.chr_ptr) {
        bool rom = cart.chr && cart.chr_size >= 1024 && inside(p, 1024, cart.chr, cart.chr_size);
        if (!rom && !inside(p, 1024, cart.chr_ram, sizeof cart.chr_ram)) return false;
    }
    return true;
}

// Static, which keeps 24 KB off the stack but allows only one load at a time.
static uint8_t live_copy[nes_state_bytes];

int nes_state_load(const void* buffer, size_t size) {
    const uint8_t* img = (const uint8_t*)buffer;
    if (!img || size < nes_state_bytes) {
        last_error = "short image";
        return -1;
    }
    if (get32(img + STATE_TAG) != nes_state_tag) {
        last_error = "wrong tag";
        return -1;
    }
    if (get32(img + STATE_VERSION) != nes_state_version) {
        last_error = "wrong version";
        return -1;
    }
    if (const char* why = check_image(img)) {
        last_error = why;
        return -1;
    }
    // The windows can be judged only after the mapper has rebuilt its pointers in the live
    // machine, so the old state is saved here and put back if they fail.
    nes_state_save(live_copy, sizeof live_copy);
    apply(img);
    if (!windows_inside()) {
        apply(live_copy);
        last_error = "bank window outside the image";
        return -1;
    }
    last_error = nullptr;
    return 0;
}

const char* nes_state_error() { return last_error; }
