// The 65816 sandboxes: the record of one 16-bit machine as far as the remake's code
// touches it, its bus, and calls of remake routines in it, whole or spread over pictures.
// Owner: velmora_sandbox.cpp, which allocates the three records (sandboxes_ensure, called by
// velmora_load) and counts the work run in them. Writers of their contents: velmora_load
// (sb_base), the level's followers and its picture (sb: velmora_track, velmora_resync,
// velmora_render, velmora_hud, velmora_band), the screen pictures
// (sb_screen: velmora_title).
#pragma once
#include <cstdint>
#include "cores16/cpu816.h"
#include "cores16/snesppu.h"

struct snes_sandbox {
    cpu816_state cpu816;         // user points to this record
    uint8_t wram[131072];        // banks $7E-$7F
    uint8_t save_ram[8192];
    snesppu_state snesppu;
    uint8_t oam[544];            // 512 bytes of entries, then 32 of high bits
    uint16_t oam_pos;            // next OAM port byte, 0-543
    uint16_t oam_addr;           // 9 bits ($2102/$2103)
    uint8_t oam_low;
    uint16_t vram_addr;          // word address ($2116/$2117)
    uint16_t vram_buf;
    uint8_t vmain;               // $2115
    uint8_t cg_addr;
    uint8_t cg_low;
    uint8_t cg_odd;
    uint8_t scroll_prev;         // last byte written to any scroll register
    uint8_t hofs_prev;           // last byte written to a horizontal one
    uint32_t wram_port;          // 17 bits ($2181-$2183)
    uint8_t dma[8][16];          // $4300-$437F as written
    uint8_t hdmaen;              // $420C; not run here
    uint8_t apu_port[4];         // what the 65816 wrote to its sound ports
    uint8_t wrmpya;
    uint16_t wrdiv;
    uint16_t rddiv;
    uint16_t rdmpy;
    int16_t m7a;
    uint8_t m7_prev;
    int32_t m7_product;
};

// Allocated zero-filled on the first load that passes identification, kept for the run.
// sb_base: after the remake's start-up (read-only afterwards); sb: the level; sb_screen:
// title, intermission and text screens. Reset by whole-record copies of sb_base.
extern snes_sandbox* sb_base;
extern snes_sandbox* sb;
extern snes_sandbox* sb_screen;
// Allocates the three when missing. 0, or -1 when one cannot be had.
int sandboxes_ensure();

// The data ports, one byte each (the register writes and the DMA share them).
// VRAM word address of an access: vram_addr translated by bits 2-3 of vmain, modulo $8000.
inline uint16_t sb_vram_word(uint16_t a, int mode) {
    uint32_t w = a;
    switch (mode) {
    case 1: w = (w & 0xFF00) | ((w << 3) & 0xFF) | ((w >> 5) & 7); break;
    case 2: w = (w & 0xFE00) | ((w << 3) & 0x1FF) | ((w >> 6) & 7); break;
    case 3: w = (w & 0xFC00) | ((w << 3) & 0x3FF) | ((w >> 7) & 7); break;
    default: break;
    }
    return (uint16_t)(w & 0x7FFF);
}
// Words the VRAM address advances by, for bits 0-1 of vmain.
inline uint16_t sb_vram_step(uint8_t vmain) { return (uint16_t)((vmain & 3) == 0 ? 1 : (vmain & 3) == 1 ? 32 : 128); }
// $2122: two writes make a CGRAM word (bit 15 dropped).
inline void sb_cgram_write(snes_sandbox* s, uint8_t v) {
    if (!s->cg_odd) {
        s->cg_low = v;
    } else {
        s->snesppu.cgram[s->cg_addr] = (uint16_t)(((v << 8) | s->cg_low) & 0x7FFF);
        s->cg_addr = (uint8_t)(s->cg_addr + 1);
    }
    s->cg_odd ^= 1;
}
// $2104: the table's bytes go in pairs; the 32 high bytes one at a time.
inline void sb_oam_write(snes_sandbox* s, uint8_t v) {
    uint16_t p = s->oam_pos;
    if (p >= 512) {
        s->oam[512 + (p & 0x1F)] = v;
    } else if (!(p & 1)) {
        s->oam_low = v;
    } else {
        s->oam[p - 1] = s->oam_low;
        s->oam[p] = v;
    }
    s->oam_pos = (uint16_t)((p + 1) % 544);
}
// $2180: work RAM through the port.
inline void sb_wram_port_write(snes_sandbox* s, uint8_t v) {
    s->wram[s->wram_port & 0x1FFFF] = v;
    s->wram_port = (s->wram_port + 1) & 0x1FFFF;
}
inline uint8_t sb_wram_port_read(snes_sandbox* s) {
    uint8_t v = s->wram[s->wram_port & 0x1FFFF];
    s->wram_port = (s->wram_port + 1) & 0x1FFFF;
    return v;
}

uint8_t sb_read(void* user, uint32_t addr);
void sb_write(void* user, uint32_t addr, uint8_t value);
uint8_t sb_io_read(snes_sandbox* s, uint16_t addr);
void sb_io_write(snes_sandbox* s, uint16_t addr, uint8_t value);
// 1 when the PPU register is kept in p (scroll latches through the two pointers), else 0.
int snes_reg_write(snesppu_state* p, uint8_t* scroll_prev, uint8_t* hofs_prev, uint16_t addr, uint8_t value);
void vram_write(snes_sandbox* s, int half, uint8_t value);
void vprefetch(snes_sandbox* s);
// The pages of s its 65816 reads and writes in place during a run (sb_read's and sb_write's
// plain memory); valid while s and the ROM stay where they are.
const cpu816_pages* sb_pages(snes_sandbox* s);
// Calls the remake routine at addr (unrelocated) in s: steps taken, or -1.
int snes_call(snes_sandbox* s, uint32_t addr, int near, int max_steps);
void velmora_debug_dump(const char* base);
void dump_sandbox(const snes_sandbox* s, const char* base, int columns);

// A call that can be taken up again: snes_call split into a start and runs of at most a
// given number of steps. The same steps as one snes_call when run to the end.
struct snes_job {
    snes_sandbox* s;
    uint16_t home;               // S before the sentinel return address
    uint8_t near;
    uint8_t active;
    int32_t steps;               // taken so far
    int32_t limit;
};
void snes_job_start(snes_job* j, snes_sandbox* s, uint32_t addr, int near, int max_steps);
// Runs at most `allow` steps. 1 finished (result: steps, or -1), 0 more to do.
int snes_job_run(snes_job* j, int64_t allow, int* result);
// 65816 steps run by every job and call so far (a measure for the per-frame budgets).
extern int64_t snes_steps_run;
// Immediate DMA of channel ch. sb_dma_plain is the same transfer byte by byte through the
// bus functions: the model sb_dma must match.
void sb_dma(snes_sandbox* s, int ch);
void sb_dma_plain(snes_sandbox* s, int ch);
// The write of `channels` to $420B: each channel whose bit is set, channel 0 first, by `run`.
// During a transfer a write to $420B (one aimed there from the B bus) starts nothing.
void sb_dma_start(snes_sandbox* s, uint8_t channels, void (*run)(snes_sandbox*, int) = sb_dma);
// Bytes moved by DMA in every sandbox so far. A write to $420B moves up to 8 x 65,536
// bytes inside one instruction; runs count them against their step limits, one step for
// every DMA_BYTES_PER_STEP bytes (a DMA byte takes 8 master clocks, the quickest
// instruction 12), so a routine that keeps the DMA busy ends within its limit's work.
extern int64_t snes_dma_bytes;
constexpr int DMA_BYTES_PER_STEP = 8;
// One instruction of s, with the DMA it started: the steps it counts for.
int snes_step(snes_sandbox* s);
