// The sandbox's immediate DMA: the transfer in runs leaves every sandbox exactly as the
// byte-by-byte walk through the bus does, for every port, direction, address step and
// memory the A-bus address passes through; and a transfer aimed at $420B ends.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "remake_fixture.h"

namespace {

// Runs a table of transfers, some named and the rest drawn from a generator with a fixed seed, on
// two sandboxes filled alike: one is started by a write to $420B, the other by a direct call that
// passes sb_dma_plain. Both must end with the same bytes and the same count in snes_dma_bytes, and
// the ROM buffer must be unchanged. A row's index picks the DMA channel as well as the random
// fill, so seeding and starting have to use the same index. A second test sets up two channels and
// checks that a start written from inside a transfer begins nothing new.
struct lcg {
    uint32_t x;
    uint32_t next() {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
};

// A ROM image of the test's own in place of a loaded one; it ends inside a bank, so runs
// reach the image's end, and its buffer holds bytes past that end that no read may see.
struct rom_in_place {
    std::vector<uint8_t> rom;
    // Member initialisers run before the constructor's body, so this holds vm as it was before the
    // body points it at the test's buffer.
    remake_rom keep = vm;
    explicit rom_in_place(size_t size) : rom(size + 64, 0xEE) {
        lcg r{7};
        for (size_t i = 0; i < size; i++) rom[i] = (uint8_t)r.next();
        remake_rom& image = const_cast<remake_rom&>(vm);
        // vm now points into this object's vector, so the vector must not grow or be replaced
        // while the image is installed. The size given leaves out the 64 bytes of 0xEE.
        image.rom = rom.data();
        image.size = size;
    }
    // The body runs before the members are destroyed, so vm stops pointing at the buffer before
    // the buffer is freed.
    ~rom_in_place() { const_cast<remake_rom&>(vm) = keep; }
};

struct transfer {
    std::string what;
    // The values for the channel's registers $43x0 and $43x1; reg is the low byte of a $21xx
    // address, so 0x18 means $2118.
    uint8_t ctrl, reg;
    uint32_t addr;               // bank:offset
    uint32_t count;              // 1-65,536
    uint8_t vmain;
    uint8_t odd;                 // the CGRAM and OAM ports half-way through a pair
};

// Both sandboxes from one seed: every memory and port state filled.
void seed(snes_sandbox* s, uint32_t n, const transfer& t) {
    lcg r{n * 2654435761u + 1};
    auto fill = [&](uint8_t* p, size_t len) {
        for (size_t i = 0; i < len; i++) p[i] = (uint8_t)r.next();
    };
    // Clearing the whole struct also zeroes its padding and the fields not filled below; the last
    // memcmp in differences() relies on that.
    memset(s, 0, sizeof *s);
    fill(s->wram, sizeof s->wram);
    fill(s->save_ram, sizeof s->save_ram);
    fill(s->snesppu.vram, sizeof s->snesppu.vram);
    fill(s->oam, sizeof s->oam);
    // A colour has 15 bits, so the top bit of each word stays clear.
    for (uint16_t& c : s->snesppu.cgram) c = (uint16_t)(r.next() & 0x7FFF);
    s->vmain = t.vmain;
    s->vram_addr = (uint16_t)r.next();
    s->vram_buf = (uint16_t)r.next();
    s->cg_addr = (uint8_t)r.next();
    s->cg_odd = t.odd & 1;
    s->cg_low = (uint8_t)r.next();
    // OAM is 544 bytes, or 272 words: the largest draw, 271 * 2 + 1 = 543, is still inside it, and
    // an odd position starts on the second byte of a pair.
    s->oam_pos = (uint16_t)((r.next() % 272) * 2 + (t.odd & 1));
    s->oam_low = (uint8_t)r.next();
    s->wram_port = r.next() & 0x1FFFF;
    for (uint8_t& p : s->apu_port) p = (uint8_t)r.next();
    // The channel follows the row's index, so successive rows go through all eight: row 9 uses
    // channel 1, and the caller must start it with the mask 1 << (9 & 7) = 2.
    uint8_t* d = s->dma[n & 7];
    d[0] = t.ctrl;
    d[1] = t.reg;
    d[2] = (uint8_t)t.addr;
    d[3] = (uint8_t)(t.addr >> 8);
    d[4] = (uint8_t)(t.addr >> 16);
    // Only 16 bits of the count fit here, so 65,536 is stored as 0, just like a row that gives 0.
    d[5] = (uint8_t)t.count;
    d[6] = (uint8_t)(t.count >> 8);
}

// The fields that differ between the two walks, named.
std::string differences(const snes_sandbox* a, const snes_sandbox* b) {
    std::string out;
    auto cmp = [&](const char* name, const void* x, const void* y, size_t n) {
        if (memcmp(x, y, n) != 0) out += std::string(" ") + name;
    };
// The field's own text becomes the name in the message. snesppu is compared whole after its vram
// and cgram, so a difference in VRAM is reported under both names.
#define FIELD(f) cmp(#f, &a->f, &b->f, sizeof a->f)
    FIELD(wram); FIELD(save_ram); FIELD(snesppu.vram); FIELD(snesppu.cgram); FIELD(oam); FIELD(oam_pos);
    FIELD(oam_low); FIELD(vram_addr); FIELD(vram_buf); FIELD(cg_addr); FIELD(cg_low); FIELD(cg_odd);
    FIELD(wram_port); FIELD(apu_port); FIELD(dma); FIELD(scroll_prev); FIELD(hofs_prev); FIELD(snesppu);
    FIELD(m7a); FIELD(m7_prev); FIELD(m7_product); FIELD(wrdiv); FIELD(rddiv); FIELD(rdmpy); FIELD(wrmpya);
#undef FIELD
    // Reached only when the listed fields agree. It compares the entire struct, so a field missing
    // from the list above also shows up as "padding".
    if (out.empty()) cmp("padding", a, b, sizeof *a);
    return out;
}

TEST(RemakeDma, RunsMatchTheByteWalk) {
    // 0x100000 bytes fill banks $00-$1F at 32 KiB each; the other 0x4321 go to bank $20 from $8000
    // up, and $8000 + $4321 = $C321.
    rom_in_place image(0x100000 + 0x4321);   // the image ends at $20:C321
    const transfer named[] = {
        {"ROM to VRAM words", 0x01, 0x18, 0x038000, 0x8000, 0x80, 0},
        {"ROM to VRAM, high bytes advance", 0x01, 0x18, 0x03C000, 4096, 0x80, 0},
        {"ROM to VRAM, low bytes advance, step 32", 0x01, 0x18, 0x03C000, 4096, 0x01, 0},
        {"ROM to VRAM, translated (modes 1-3)", 0x01, 0x18, 0x048000, 3000, 0x85, 0},
        {"VRAM translation 2, step 128", 0x01, 0x18, 0x048000, 3000, 0x8A, 0},
        {"VRAM translation 3", 0x01, 0x18, 0x048000, 3000, 0x0F, 0},
        {"VRAM high half only", 0x00, 0x19, 0x058000, 2000, 0x80, 0},
        {"VRAM mode 3 pattern", 0x03, 0x18, 0x058000, 2001, 0x80, 0},
        {"VRAM mode 4: $2118-$211B", 0x04, 0x18, 0x058000, 2000, 0x80, 0},
        {"fixed byte into VRAM", 0x09, 0x18, 0x7E1234, 0, 0x80, 0},
        {"count 0: 65,536 bytes across the wrap", 0x01, 0x18, 0x7F8000, 0, 0x80, 0},
        {"ROM into VRAM across the image's end", 0x01, 0x18, 0x20C300, 256, 0x80, 0},
        {"past the image", 0x01, 0x18, 0x218000, 256, 0x80, 0},
        {"ROM downwards across the image's end", 0x11, 0x18, 0x20C340, 256, 0x80, 0},
        {"bank $40: both halves the same 32 KiB", 0x01, 0x18, 0x407F00, 512, 0x80, 0},
        {"bank $FE is ROM", 0x01, 0x18, 0xFEFF00, 512, 0x80, 0},
        {"ROM top wraps into low WRAM and registers", 0x01, 0x18, 0x03FF00, 0x2200, 0x80, 0},
        {"low WRAM into the registers", 0x00, 0x22, 0x001F00, 0x300, 0x80, 1},
        {"battery RAM across its 8 KiB mirror", 0x00, 0x22, 0x701F00, 0x200, 0x80, 0},
        {"battery RAM up to $8000, then ROM", 0x00, 0x04, 0x717F00, 0x200, 0x80, 1},
        {"ROM to CGRAM, mid-pair", 0x00, 0x22, 0x038000, 600, 0x80, 1},
        {"ROM to CGRAM, mode 2", 0x02, 0x22, 0x038000, 600, 0x80, 0},
        {"ROM to OAM across its end", 0x00, 0x04, 0x038000, 1200, 0x80, 1},
        {"WRAM to OAM downwards", 0x10, 0x04, 0x7E0100, 544, 0x80, 0},
        {"ROM to the WRAM port", 0x00, 0x80, 0x038000, 0x8000, 0x80, 0},
        {"WRAM to the WRAM port, overlapping", 0x00, 0x80, 0x7E0000, 0, 0x80, 0},
        {"ROM to the sound ports", 0x04, 0x40, 0x038000, 999, 0x80, 0},
        {"ROM to $217F-$2182: sound ports, WRAM port, address", 0x04, 0x7F, 0x038000, 999, 0x80, 0},
        {"CGRAM address and data alternating", 0x01, 0x21, 0x038000, 512, 0x80, 0},
        {"scroll registers", 0x01, 0x0D, 0x038000, 777, 0x80, 0},
        {"mode 7 product", 0x01, 0x1B, 0x038000, 777, 0x80, 0},
        {"register wraps $21FF to $2100", 0x01, 0xFF, 0x038000, 64, 0x80, 0},
        {"WRAM port to WRAM", 0x80, 0x80, 0x7F0000, 0, 0x80, 0},
        {"WRAM port to WRAM, downwards and overlapping", 0x90, 0x80, 0x7EFFFF, 5000, 0x80, 0},
        {"sound ports to low WRAM", 0x84, 0x40, 0x001000, 999, 0x80, 0},
        {"VRAM reads to WRAM", 0x81, 0x39, 0x7E4000, 999, 0x80, 0},
        {"VRAM reads, low byte advancing", 0x81, 0x39, 0x7E4000, 999, 0x00, 0},
        {"CGRAM and OAM reads", 0x81, 0x38, 0x7E4000, 999, 0x80, 1},
        {"B to A into the ROM (dropped)", 0x80, 0x80, 0x038000, 1000, 0x80, 0},
        {"B to A into the DMA registers", 0x80, 0x80, 0x004300, 0x80, 0x80, 0},
        {"B to A into battery RAM", 0x80, 0x40, 0x7D1FF0, 64, 0x80, 0},
        {"fixed A-bus address, B to A", 0x88, 0x80, 0x7E0010, 300, 0x80, 0},
    };
    std::vector<transfer> rows(std::begin(named), std::end(named));
    // And transfers drawn at random from the interesting values.
    const uint8_t regs[] = {0x18, 0x19, 0x17, 0x22, 0x21, 0x04, 0x80, 0x7F, 0x40, 0x43, 0x39, 0x3A, 0x38, 0x3B, 0x0D, 0x00};
    const uint8_t banks[] = {0x00, 0x03, 0x20, 0x21, 0x40, 0x70, 0x7D, 0x7E, 0x7F, 0x80, 0xC0, 0xF0, 0xFE, 0xFF};
    // An offset of 0-31 is added to these, so a start falls on either side of a border: 0x1FF0
    // gives $1FF0-$200F. The draw below takes its index modulo a literal 8, which must follow the
    // length of this list.
    const uint16_t near[] = {0x0000, 0x1FF0, 0x2130, 0x42F0, 0x7FF0, 0x8000, 0xC300, 0xFFF0};
    lcg r{99};
    for (int i = 0; i < 1500; i++) {
        transfer t;
        t.what = "random " + std::to_string(i);
        // The mask keeps the direction (bit 7), the address step (bits 4-3) and the transfer mode
        // (bits 2-0).
        t.ctrl = (uint8_t)(r.next() & 0x9F);
        t.reg = regs[r.next() % sizeof regs];
        // The cast keeps the sum inside its bank: 0xFFF0 + 0x1F becomes 0x000F and does not carry
        // into the bank byte.
        t.addr = ((uint32_t)banks[r.next() % sizeof banks] << 16) | (uint16_t)(near[r.next() % 8] + (r.next() & 31));
        // About one row in eight may be as long as 65,536 bytes; the others stay within 512, which
        // keeps 1,500 rows quick.
        t.count = (r.next() & 7) == 0 ? 1 + (r.next() & 0xFFFF) : 1 + (r.next() & 511);
        t.vmain = (uint8_t)(r.next() & 0x8F);
        t.odd = (uint8_t)(r.next() & 1);
        rows.push_back(t);
    }
    snes_sandbox* a = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    snes_sandbox* b = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    uint32_t n = 0;
    for (const transfer& t : rows) {
        seed(a, n, t);
        seed(b, n, t);
        // The ROM is shared by both sandboxes and lies outside them, so differences() cannot see a
        // write to it; this copy, tail bytes included, can.
        std::vector<uint8_t> rom_before = image.rom;
        int64_t before = snes_dma_bytes;
        sb_io_write(a, 0x420B, (uint8_t)(1u << (n & 7)));
        // Taken before the second transfer starts, because both add to the same running total.
        int64_t moved = snes_dma_bytes - before;
        sb_dma_start(b, (uint8_t)(1u << (n & 7)), sb_dma_plain);
        EXPECT_EQ(moved, snes_dma_bytes - before - moved) << t.what;
        // Equal totals could both be wrong, so the count is also checked against the row, where 0
        // stands for 65,536.
        EXPECT_EQ(moved, t.count ? t.count : 65536) << t.what;
        EXPECT_EQ(differences(a, b), "") << t.what << " (ctrl " << std::hex << (int)t.ctrl << " reg " << (int)t.reg
                                        << " at " << t.addr << " count " << t.count << ")";
        EXPECT_TRUE(image.rom == rom_before) << t.what;
        n++;
    }
    free(a);
    free(b);
}

// A B-to-A transfer whose A-bus address is $420B writes the sound port's byte there: the
// channel it names (itself) is running, so nothing starts and the transfer ends.
TEST(RemakeDma, TransferAimedAtItsOwnStartEnds) {
    snes_sandbox* s = (snes_sandbox*)calloc(1, sizeof(snes_sandbox));
    s->apu_port[0] = 0x03;       // channels 0 and 1
    const uint8_t ch[2][7] = {{0x88, 0x40, 0x0B, 0x42, 0x00, 0x10, 0x00},    // fixed at $00:420B, 16 bytes
                              {0x00, 0x80, 0x00, 0x01, 0x7E, 0x08, 0x00}};   // ROM... WRAM to the port
    // Goes through the register addresses, 16 apart for each channel: c = 1, i = 5 writes $4315,
    // the low byte of channel 1's count.
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 7; i++) sb_io_write(s, (uint16_t)(0x4300 + 16 * c + i), ch[c][i]);
    s->wram[0x100] = 0x5A;
    int64_t before = snes_dma_bytes;
    sb_io_write(s, 0x420B, 0x03);
    // Channel 0 writes 0x03 to $420B sixteen times; if one of those writes started a channel
    // again, the total would pass 24.
    EXPECT_EQ(snes_dma_bytes - before, 16 + 8);   // each channel once
    EXPECT_EQ(s->dma[0][5], 0);
    EXPECT_EQ(s->wram[0], 0x5A);                  // channel 1 ran after channel 0, once
    // The port began at 0 and moves on by one for each byte, so 8 shows that channel 1's eight
    // bytes were written a single time.
    EXPECT_EQ(s->wram_port, 8u);
    free(s);
}

} // namespace
