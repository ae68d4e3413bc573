// The sandbox bus: memory map, OAM, VRAM and CGRAM ports, divider, DMA, scroll latches,
// and calls that are split into pieces.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "remake_fixture.h"

namespace {

struct sandbox_box {
    snes_sandbox* s = (snes_sandbox*)calloc(1, sizeof(snes_sandbox));
    ~sandbox_box() { free(s); }
};

TEST(RemakeSandbox, OamPort) {
    sandbox_box b;
    snes_sandbox* s = b.s;
    sb_io_write(s, 0x2102, 0x00);
    sb_io_write(s, 0x2103, 0x00);
    sb_io_write(s, 0x2104, 0x11);
    EXPECT_EQ(s->oam[0], 0);                  // held until the odd byte
    sb_io_write(s, 0x2104, 0x22);
    EXPECT_EQ(s->oam[0], 0x11);
    EXPECT_EQ(s->oam[1], 0x22);
    sb_io_write(s, 0x2103, 0x01);             // address $100: the high table
    EXPECT_EQ(s->oam_pos, 512);
    for (int i = 0; i < 31; i++) sb_io_write(s, 0x2104, (uint8_t)i);
    EXPECT_EQ(s->oam[512 + 30], 30);
    sb_io_write(s, 0x2104, 0xAB);             // position 543 wraps to 0
    EXPECT_EQ(s->oam[543], 0xAB);
    EXPECT_EQ(s->oam_pos, 0);
    EXPECT_EQ(sb_io_read(s, 0x2138), 0x11);
    EXPECT_EQ(s->oam_pos, 1);
}

TEST(RemakeSandbox, VramCgramAndArithmetic) {
    sandbox_box b;
    snes_sandbox* s = b.s;
    for (int w = 0; w < 8; w++) {
        s->snesppu.vram[2 * w] = (uint8_t)(0x10 + w);
        s->snesppu.vram[2 * w + 1] = (uint8_t)(0x80 + w);
    }
    sb_io_write(s, 0x2115, 0x00);
    sb_io_write(s, 0x2116, 0x02);
    sb_io_write(s, 0x2117, 0x00);
    EXPECT_EQ(s->vram_buf, 0x8212);
    EXPECT_EQ(sb_io_read(s, 0x2139), 0x12);   // the old buffer
    EXPECT_EQ(s->vram_buf, 0x8212);           // reloaded before the address moved
    EXPECT_EQ(s->vram_addr, 3);
    EXPECT_EQ(sb_io_read(s, 0x213A), 0x82);   // no advance on the high byte with bit 7 clear
    EXPECT_EQ(s->vram_addr, 3);
    sb_io_write(s, 0x2115, 0x85);             // translation mode 1, step 32 after the high byte
    sb_io_write(s, 0x2116, 0x01);
    sb_io_write(s, 0x2117, 0x00);
    sb_io_write(s, 0x2118, 0xAA);
    sb_io_write(s, 0x2119, 0xBB);
    EXPECT_EQ(s->snesppu.vram[2 * 8], 0xAA);  // word 1 translates to 8
    EXPECT_EQ(s->snesppu.vram[2 * 8 + 1], 0xBB);
    EXPECT_EQ(s->vram_addr, 33);

    sb_io_write(s, 0x2121, 5);
    sb_io_write(s, 0x2122, 0x34);
    sb_io_write(s, 0x2122, 0xF2);
    EXPECT_EQ(s->snesppu.cgram[5], 0x7234);   // bit 15 dropped
    sb_io_write(s, 0x2121, 5);
    EXPECT_EQ(sb_io_read(s, 0x213B), 0x34);
    EXPECT_EQ(sb_io_read(s, 0x213B), 0x72);
    EXPECT_EQ(s->cg_addr, 6);

    struct div { uint16_t a; uint8_t b; uint16_t q, r; };
    for (div d : {div{1000, 7, 142, 6}, div{0x1234, 0, 0xFFFF, 0x1234}, div{5, 9, 0, 5}}) {
        sb_io_write(s, 0x4204, (uint8_t)d.a);
        sb_io_write(s, 0x4205, (uint8_t)(d.a >> 8));
        sb_io_write(s, 0x4206, d.b);
        EXPECT_EQ(sb_io_read(s, 0x4214) | (sb_io_read(s, 0x4215) << 8), d.q);
        EXPECT_EQ(sb_io_read(s, 0x4216) | (sb_io_read(s, 0x4217) << 8), d.r);
    }
    sb_io_write(s, 0x4202, 200);
    sb_io_write(s, 0x4203, 100);
    EXPECT_EQ(s->rdmpy, 20000);
    sb_io_write(s, 0x211B, 0x00);
    sb_io_write(s, 0x211B, 0x01);             // m7a = $0100
    sb_io_write(s, 0x211C, 0xFE);             // times -2
    EXPECT_EQ(s->m7_product, -512);
    EXPECT_EQ(sb_io_read(s, 0x2136), 0xFF);
    EXPECT_EQ(sb_io_read(s, 0x4210), 0x82);
    EXPECT_EQ(sb_io_read(s, 0x4212), 0xC0);
    EXPECT_EQ(sb_io_read(s, 0x4016), 1);
    EXPECT_EQ(sb_io_read(s, 0x213F), 3);
    EXPECT_EQ(sb_io_read(s, 0x2100), 0);
}

TEST(RemakeSandbox, ScrollLatchesAndKeptRegisters) {
    snesppu_state* p = (snesppu_state*)calloc(1, sizeof(snesppu_state));
    uint8_t prev = 0, hprev = 0;
    EXPECT_EQ(snes_reg_write(p, &prev, &hprev, 0x210D, 0x34), 1);
    EXPECT_EQ(snes_reg_write(p, &prev, &hprev, 0x210D, 0x01), 1);
    EXPECT_EQ(p->hofs[0], 0x134);
    snes_reg_write(p, &prev, &hprev, 0x2110, 0x78);
    snes_reg_write(p, &prev, &hprev, 0x2110, 0x02);
    EXPECT_EQ(p->vofs[1], 0x278);
    snes_reg_write(p, &prev, &hprev, 0x2132, 0xA5);
    EXPECT_EQ(p->coldata[0], 5);
    EXPECT_EQ(p->coldata[1], 0);
    EXPECT_EQ(p->coldata[2], 5);
    snes_reg_write(p, &prev, &hprev, 0x2101, 0x03);
    EXPECT_EQ(p->obj_base, 0x6000);
    EXPECT_EQ(snes_reg_write(p, &prev, &hprev, 0x2118, 1), 0);
    EXPECT_EQ(snes_reg_write(p, &prev, &hprev, 0x2104, 1), 0);
    free(p);
}

TEST(RemakeSandbox, MemoryMapAndDma) {
    sandbox_box b;
    snes_sandbox* s = b.s;
    std::vector<uint8_t> rom(0x400000, 0);
    rom[0x3F0000 + 0x10] = 0x5E;              // bank $FE at file offset $3F0000
    rom[3 * 0x8000 + 0x10] = 0x33;
    rom[0x200010] = 0x44;
    // A ROM image of the test's own in place of a loaded one.
    remake_rom& image = const_cast<remake_rom&>(vm);
    remake_rom keep = vm;
    image.rom = rom.data();
    image.size = rom.size();
    s->wram[0x10] = 0x7E;
    s->wram[0x10010] = 0x7F;
    EXPECT_EQ(sb_read(s, 0x7E0010), 0x7E);
    EXPECT_EQ(sb_read(s, 0x7F0010), 0x7F);
    EXPECT_EQ(sb_read(s, 0xFE0010), 0x5E);    // bank $FE is ROM, not WRAM
    EXPECT_EQ(sb_read(s, 0x038010), 0x33);
    EXPECT_EQ(sb_read(s, 0x830010), 0x7E);    // low WRAM mirror
    EXPECT_EQ(sb_read(s, 0x400010), 0x44);
    EXPECT_EQ(sb_read(s, 0xC00010), 0x44);
    sb_write(s, 0x700005, 0x99);
    EXPECT_EQ(s->save_ram[5], 0x99);
    EXPECT_EQ(sb_read(s, 0xF02005), 0x99);    // 8 KiB window, mirrored
    sb_write(s, 0x002141, 0x66);
    EXPECT_EQ(s->apu_port[1], 0x66);
    sb_write(s, 0x038010, 0x00);              // ROM writes are dropped
    EXPECT_EQ(rom[3 * 0x8000 + 0x10], 0x33);
    image.size = 0x100000;
    EXPECT_EQ(sb_read(s, 0x400010), 0);       // past the image

    // A count of 0 moves 65,536 bytes: all of bank $7E through the WRAM port into bank $7F.
    for (int i = 0; i < 65536; i++) s->wram[i] = (uint8_t)(i * 7);
    sb_io_write(s, 0x2181, 0x00);
    sb_io_write(s, 0x2182, 0x00);
    sb_io_write(s, 0x2183, 0x01);
    const uint8_t ch[7] = {0x00, 0x80, 0x00, 0x00, 0x7E, 0x00, 0x00};
    for (int i = 0; i < 7; i++) sb_io_write(s, (uint16_t)(0x4310 + i), ch[i]);
    sb_io_write(s, 0x420B, 0x02);
    EXPECT_EQ(memcmp(s->wram, s->wram + 0x10000, 65536), 0);
    EXPECT_EQ(s->wram_port, 0u);
    EXPECT_EQ(sb_io_read(s, 0x4315), 0);
    // B to A from $2180: the port's bytes into bank $7E at $1000 downwards.
    s->wram[0x10020] = 0xC1;
    s->wram[0x10021] = 0xC2;
    sb_io_write(s, 0x2181, 0x20);
    sb_io_write(s, 0x2182, 0x00);
    sb_io_write(s, 0x2183, 0x01);
    const uint8_t back[7] = {0x90, 0x80, 0x00, 0x10, 0x7E, 0x02, 0x00};
    for (int i = 0; i < 7; i++) sb_io_write(s, (uint16_t)(0x4320 + i), back[i]);
    sb_io_write(s, 0x420B, 0x04);
    EXPECT_EQ(s->wram[0x1000], 0xC1);
    EXPECT_EQ(s->wram[0x0FFF], 0xC2);
    EXPECT_EQ(sb_io_read(s, 0x4322) | (sb_io_read(s, 0x4323) << 8), 0x0FFE);
    image = keep;
}

// The pages the 65816 reads and writes in place during a run hold what sb_read gives and
// sb_write changes, byte for byte; ports and what lies past the ROM are left to them.
TEST(RemakeSandbox, MappedPagesAreTheBusMemory) {
    velmora_unload();
    velmora_restore_editions();
    ASSERT_EQ(load_synthetic(remake_image()), 0);
    sandbox_box b;
    snes_sandbox* s = b.s;
    for (uint32_t i = 0; i < sizeof s->wram; i++) s->wram[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + (i >> 16) * 101);
    for (uint32_t i = 0; i < sizeof s->save_ram; i++) s->save_ram[i] = (uint8_t)(i * 11 + (i >> 8) * 3 + 0x55);
    const cpu816_pages* m = sb_pages(s);
    struct row {
        uint32_t addr;
        bool read, write;
    };
    const row rows[] = {
        {0x7E0000, true, true},  {0x7FF000, true, true},  {0x000000, true, true},  {0xBF1000, true, true},
        {0x002000, false, false}, {0x004000, false, false}, {0x803000, false, false}, {0x3F7000, false, false},
        {0x008000, true, false},  {0x9FF000, true, false},  {0x700000, true, true},  {0xFD1000, true, true},
        {0x1FF000, true, false},  {0x808000, true, false},
        {0x708000, false, false}, {0xFFF000, false, false},  // past the 1 MiB image
    };
    for (const row& r : rows) {
        EXPECT_EQ(m->read[r.addr >> 12] != nullptr, r.read) << std::hex << r.addr;
        EXPECT_EQ(m->write[r.addr >> 12] != nullptr, r.write) << std::hex << r.addr;
    }
    int pages = 0;
    for (uint32_t p = 0; p < 4096; p++) {
        if (m->write[p]) {
            ASSERT_EQ((const uint8_t*)m->write[p], m->read[p]) << std::hex << p;
        }
        if (!m->read[p]) continue;
        pages++;
        for (uint32_t o = 0; o < 4096; o++) {
            uint32_t addr = p << 12 | o;
            ASSERT_EQ(m->read[p][o], sb_read(s, addr)) << std::hex << addr;
            if (!m->write[p]) continue;
            uint8_t was = m->read[p][o];
            sb_write(s, addr, (uint8_t)(was ^ 0xA5));
            ASSERT_EQ(m->read[p][o], (uint8_t)(was ^ 0xA5)) << std::hex << addr;
            m->write[p][o] = was;
            ASSERT_EQ(sb_read(s, addr), was) << std::hex << addr;
        }
    }
    // Work RAM in 32 pages and twice in each of 128 system banks, battery RAM in 28 banks of
    // eight pages, the 1 MiB ROM in 256 pages and its mirrors.
    EXPECT_GT(pages, 32 + 2 * 128 + 28 * 8 + 256);
    EXPECT_EQ(sb_pages(s), m);  // kept while the sandbox and the ROM stay
    velmora_unload();
    velmora_restore_editions();
}

// A DMA's steps count right after the instruction that started it: a call whose limit
// falls inside them ends there, before the next instruction.
TEST(RemakeSandbox, DmaStepsCountAfterItsInstruction) {
    velmora_unload();
    velmora_restore_editions();
    ASSERT_EQ(load_synthetic(remake_image()), 0);
    // In work RAM at $7E:2000: data bank 0, channel 0 from the ROM at $03:8000 to VRAM, 8,000
    // bytes (steps 1-19), the start (step 20), then a mark in $0100 (21-22) and RTS (23).
    std::vector<uint8_t> code = {0xE2, 0x30, 0xA9, 0x00, 0x48, 0xAB};
    auto put = [&](uint16_t at, uint8_t v) {
        for (uint8_t b : {(uint8_t)0xA9, v, (uint8_t)0x8D, (uint8_t)at, (uint8_t)(at >> 8)}) code.push_back(b);
    };
    put(0x4300, 0x00);
    put(0x4301, 0x18);
    put(0x4302, 0x00);
    put(0x4303, 0x80);
    put(0x4304, 0x03);
    put(0x4305, 0x40);
    put(0x4306, 0x1F);
    put(0x420B, 0x01);
    put(0x0100, 0x77);
    code.push_back(0x60);
    const int dma = (8000 + DMA_BYTES_PER_STEP - 1) / DMA_BYTES_PER_STEP;
    struct row {
        int limit, result;
        bool marked;
    };
    const row rows[] = {{20 + dma, -1, false}, {21 + dma, -1, false}, {22 + dma, -1, true}, {23 + dma, 23 + dma, true}};
    snes_sandbox* s = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    for (const row& r : rows) {
        memcpy(s, sb_base, sizeof *s);
        memcpy(s->wram + 0x2000, code.data(), code.size());
        s->wram[0x0100] = 0;
        int64_t before = snes_dma_bytes;
        EXPECT_EQ(snes_call(s, 0x7E2000, 1, r.limit), r.result) << r.limit;
        EXPECT_EQ(snes_dma_bytes - before, 8000) << r.limit;
        EXPECT_EQ(s->wram[0x0100] == 0x77, r.marked) << r.limit;
    }
    free(s);
    velmora_unload();
    velmora_restore_editions();
}

TEST(RemakeSandbox, SplitCallsMatchOneCall) {
    velmora_unload();
    velmora_restore_editions();
    ASSERT_EQ(load_synthetic(remake_image()), 0);
    snes_sandbox* a = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    snes_sandbox* c = (snes_sandbox*)malloc(sizeof(snes_sandbox));
    memcpy(a, sb_base, sizeof *a);
    memcpy(c, sb_base, sizeof *c);
    a->wram[0x0725] = c->wram[0x0725] = 3;
    a->wram[0x0726] = c->wram[0x0726] = 9;
    int whole = snes_call(a, 0x03A436, 1, 200000);
    ASSERT_GT(whole, 0);
    snes_job j;
    snes_job_start(&j, c, 0x03A436, 1, 200000);
    int result = 0, rounds = 0;
    while (!snes_job_run(&j, 7, &result)) rounds++;
    EXPECT_EQ(result, whole);
    EXPECT_GT(rounds, 3);
    EXPECT_EQ(memcmp(a->wram, c->wram, sizeof a->wram), 0);
    EXPECT_EQ(a->cpu816.S, c->cpu816.S);
    EXPECT_EQ(a->wram[0x06A1], ((3 * 16 + 9) & 0x3F) | 0x40);
    EXPECT_EQ(a->cpu816.DBR, 0x03);
    EXPECT_GT(snes_call(a, 0x049A88, 0, 100), 0);     // a far routine
    EXPECT_EQ(snes_call(a, 0x0381A9, 1, 1000), -1);   // one that never returns
    EXPECT_EQ(a->cpu816.halted, 1);
    EXPECT_EQ(a->cpu816.S, 0x01FF);
    free(a);
    free(c);
    velmora_unload();
    velmora_restore_editions();
}

} // namespace
