// The 16-bit console as far as the remake's code touches it: work RAM, battery RAM, the
// ROM, the PPU ports into a snesppu_state, OAM and CGRAM ports, the WRAM port, the
// multiplier and divider, the start of immediate DMA (velmora_dma.cpp) and the sound
// ports. No interrupts, no timing: status registers answer what lets polling code pass.
#include "remake/velmora_sandbox.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_track.h"
#include "core/cart.h"
#include "core/ppu.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Runs routines of the remake ROM on a software 65816 and lets the caller read their results out
// of a sandbox's memory. snes_call wraps a snes_job: the start sets the registers and a sentinel
// return address, and the run executes until that address is reached, the processor stops or the
// step limit is used up. Memory accesses go either through a cached page map or through sb_read
// and sb_write, which hand port addresses to sb_io_read and sb_io_write. sandboxes_ensure has to
// succeed before the three shared sandboxes are used. The dump functions at the end write a
// sandbox and the arcade picture's state to files.
snes_sandbox* sb_base;
snes_sandbox* sb;
snes_sandbox* sb_screen;

// Can be called repeatedly: only null pointers are allocated, zero-filled, so a call after a
// partial failure keeps the sandboxes it already has and tries the others again.
int sandboxes_ensure() {
    for (snes_sandbox** p : {&sb_base, &sb, &sb_screen})
        if (!*p) *p = (snes_sandbox*)calloc(1, sizeof(snes_sandbox));
    return sb_base && sb && sb_screen ? 0 : -1;
}

namespace {

// Bits 2-3 of vmain select the address remapping, so vram_addr itself stays unmapped and only the
// access is translated.
uint16_t vram_word_addr(const snes_sandbox* s) { return sb_vram_word(s->vram_addr, (s->vmain >> 2) & 3); }

void vram_advance(snes_sandbox* s) { s->vram_addr = (uint16_t)(s->vram_addr + sb_vram_step(s->vmain)); }


} // namespace

uint8_t sb_read(void* user, uint32_t addr) {
    snes_sandbox* s = (snes_sandbox*)user;
    uint32_t b = (addr >> 16) & 0xFF;
    uint32_t o = addr & 0xFFFF;
    // The work RAM banks have to be tested first, as the ROM formula at the end would otherwise
    // accept them too.
    if (b == 0x7E || b == 0x7F) return s->wram[(addr & 0xFFFFFF) - 0x7E0000];
    // The 8 KB of battery RAM repeats through the lower half of these banks: offset $3000 reads
    // byte $1000.
    if (((b >= 0x70 && b <= 0x7D) || (b >= 0xF0 && b <= 0xFD)) && o < 0x8000) return s->save_ram[o & 0x1FFF];
    if (!(b & 0x40) && o < 0x8000) {
        if (o < 0x2000) return s->wram[o];
        // The four sound ports repeat every four bytes and return what was last written to them,
        // so code that waits for its own value to be echoed goes on at once.
        if (o >= 0x2140 && o < 0x2180) return s->apu_port[o & 3];
        return sb_io_read(s, (uint16_t)o);
    }
    // Each bank supplies 32 KB and bit 7 of the bank is ignored: $01:9000 and $81:9000 both give
    // offset $8000 + $1000 = $9000. Past the image, or with no ROM loaded, the read gives 0.
    uint32_t off = ((b & 0x7F) << 15) + (o & 0x7FFF);
    return (vm.rom && off < vm.size) ? vm.rom[off] : 0;
}

void sb_write(void* user, uint32_t addr, uint8_t value) {
    snes_sandbox* s = (snes_sandbox*)user;
    uint32_t b = (addr >> 16) & 0xFF;
    uint32_t o = addr & 0xFFFF;
    if (b == 0x7E || b == 0x7F) {
        s->wram[(addr & 0xFFFFFF) - 0x7E0000] = value;
        return;
    }
    if (((b >= 0x70 && b <= 0x7D) || (b >= 0xF0 && b <= 0xFD)) && o < 0x8000) {
        s->save_ram[o & 0x1FFF] = value;
        return;
    }
    // Writes that fall through to ROM addresses are dropped.
    if (!(b & 0x40) && o < 0x8000) {
        if (o < 0x2000) s->wram[o] = value;
        else if (o >= 0x2140 && o < 0x2180) s->apu_port[o & 3] = value;
        else sb_io_write(s, (uint16_t)o, value);
    }
}

namespace {

// The pages of one sandbox the 65816 reads and writes in place, by sb_read's and sb_write's
// rules: work RAM and its mirrors, battery RAM, the ROM whole pages of it. They depend on
// nothing but where the sandbox and the ROM lie, so a few are kept.
struct page_map {
    // The sandbox, ROM pointer and ROM size are the key of an entry. The map holds addresses and
    // no contents, so copying one sandbox over another leaves it valid.
    const snes_sandbox* s;
    const uint8_t* rom;
    uint64_t size;
    cpu816_pages pages;
};
page_map page_maps[6];
int page_maps_next;

// Splits the 24-bit space into 4096 pages of 4 KB: page $7E1 is bank $7E, offset $1000. This must
// follow the same address rules as sb_read and sb_write, so a change there belongs here too. Port
// pages stay null in both tables, and ROM pages are null for writing.
void fill_pages(snes_sandbox* s, cpu816_pages* m) {
    for (uint32_t pg = 0; pg < 4096; pg++) {
        uint32_t b = pg >> 4;
        uint32_t o = (pg & 15) << 12;
        uint8_t* ram = nullptr;
        const uint8_t* rom = nullptr;
        if (b == 0x7E || b == 0x7F) ram = s->wram + ((b - 0x7E) << 16) + o;
        else if (((b >= 0x70 && b <= 0x7D) || (b >= 0xF0 && b <= 0xFD)) && o < 0x8000) ram = s->save_ram + (o & 0x1FFF);
        else if (!(b & 0x40) && o < 0x8000) ram = o < 0x2000 ? s->wram + o : nullptr;  // the rest are ports
        else {
            uint32_t off = ((b & 0x7F) << 15) + (o & 0x7FFF);
            // A page that the image fills only in part stays null, so that sb_read can give 0 for
            // the bytes past its end.
            if (vm.rom && off + 4096 <= vm.size) rom = vm.rom + off;
        }
        m->read[pg] = ram ? ram : rom;
        m->write[pg] = ram;
    }
}

} // namespace

// The returned map lies in a shared table whose slots are reused in turn, so it should be fetched
// anew for each run, as snes_job_run does, and not kept.
const cpu816_pages* sb_pages(snes_sandbox* s) {
    for (page_map& m : page_maps)
        if (m.s == s && m.rom == vm.rom && m.size == vm.size) return &m.pages;
    page_map& m = page_maps[page_maps_next];
    page_maps_next = (page_maps_next + 1) % 6;
    m.s = s;
    m.rom = vm.rom;
    m.size = vm.size;
    fill_pages(s, &m.pages);
    return &m.pages;
}

// Fills the read buffer from the current address without moving it. Setting either address byte
// does this, as does a read of the port half that advances the address.
void vprefetch(snes_sandbox* s) {
    uint16_t w = vram_word_addr(s);
    s->vram_buf = (uint16_t)(s->snesppu.vram[2 * w] | (s->snesppu.vram[2 * w + 1] << 8));
}

// The address moves after the half that bit 7 of vmain names. With $80, a write to $2118 and then
// $2119 fills one word and steps once; with $00, the low write already steps. The read buffer is
// left alone.
void vram_write(snes_sandbox* s, int half, uint8_t value) {
    uint16_t w = vram_word_addr(s);
    s->snesppu.vram[2 * w + (half ? 1 : 0)] = value;
    bool high_inc = (s->vmain & 0x80) != 0;
    if ((!half && !high_inc) || (half && high_inc)) vram_advance(s);
}

uint8_t sb_io_read(snes_sandbox* s, uint16_t a) {
    if (a < 0x2134) return 0;
    switch (a) {
    case 0x2134: return (uint8_t)s->m7_product;
    case 0x2135: return (uint8_t)(s->m7_product >> 8);
    case 0x2136: return (uint8_t)(s->m7_product >> 16);
    case 0x2138: {
        // oam_pos can be set as high as 2 x $1FF = 1022, so the modulo keeps the index inside the
        // 544 bytes.
        uint8_t v = s->oam[s->oam_pos % 544];
        s->oam_pos = (uint16_t)((s->oam_pos + 1) % 544);
        return v;
    }
    case 0x2139: {
        // The old buffer is returned, then refilled before the address moves. After setting
        // address A, the first two word reads therefore both give word A and the third gives A +
        // 1, which is why console code discards the first read.
        uint8_t v = (uint8_t)s->vram_buf;
        if (!(s->vmain & 0x80)) {
            vprefetch(s);
            vram_advance(s);
        }
        return v;
    }
    case 0x213A: {
        uint8_t v = (uint8_t)(s->vram_buf >> 8);
        if (s->vmain & 0x80) {
            vprefetch(s);
            vram_advance(s);
        }
        return v;
    }
    case 0x213B: {
        uint16_t w = s->snesppu.cgram[s->cg_addr];
        uint8_t v;
        // A colour is read low byte first, and cg_addr moves on only after the high byte.
        if (!s->cg_odd) {
            v = (uint8_t)w;
        } else {
            v = (uint8_t)(w >> 8);
            s->cg_addr = (uint8_t)(s->cg_addr + 1);
        }
        s->cg_odd ^= 1;
        return v;
    }
    case 0x213E: return 1;
    case 0x213F: return 3;
    case 0x2180: return sb_wram_port_read(s);
    case 0x4016:
    case 0x4017: return 1;
    // Bit 7 is set on every read, so a loop waiting for the NMI flag ends at once.
    case 0x4210: return 0x82;
    // The vertical and horizontal blank bits are both set, and the joypad-busy bit is clear.
    case 0x4212: return 0xC0;
    case 0x4214: return (uint8_t)s->rddiv;
    case 0x4215: return (uint8_t)(s->rddiv >> 8);
    // These two ports serve the multiplier's product and the divider's remainder alike; the later
    // operation overwrites the earlier one's value.
    case 0x4216: return (uint8_t)s->rdmpy;
    case 0x4217: return (uint8_t)(s->rdmpy >> 8);
    default: break;
    }
    // The second-lowest hex digit is the channel and the lowest the register: $4315 is register 5
    // of channel 1.
    if (a >= 0x4300 && a < 0x4380) return s->dma[(a >> 4) & 7][a & 15];
    return 0;
}

// Returns 1 when the address is one of the picture registers held in p, and 0 when the caller must
// handle it. The two scroll latches belong to the caller and must persist between calls, since a
// scroll value arrives in two writes.
int snes_reg_write(snesppu_state* p, uint8_t* scroll_prev, uint8_t* hofs_prev, uint16_t a, uint8_t v) {
    switch (a) {
    case 0x2100: p->inidisp = v; return 1;
    case 0x2101: p->obsel = v; snesppu_obsel(p); return 1;
    case 0x2105: p->bgmode = v; return 1;
    case 0x2106: p->mosaic = v; return 1;
    case 0x2107: case 0x2108: case 0x2109: case 0x210A: p->bgsc[a - 0x2107] = v; return 1;
    case 0x210B: p->bg12nba = v; return 1;
    case 0x210C: p->bg34nba = v; return 1;
    case 0x210D: case 0x210F: case 0x2111: case 0x2113: {
        int i = (a - 0x210D) >> 1;
        // Writing $34 and then $01 gives $100 | $30 | $04 = $134. The low three bits come from the
        // horizontal latch and the others from the latch shared with vertical scroll.
        p->hofs[i] = (uint16_t)(((v << 8) | (*scroll_prev & 0xF8) | (*hofs_prev & 7)) & 0x3FF);
        *scroll_prev = v;
        *hofs_prev = v;
        return 1;
    }
    case 0x210E: case 0x2110: case 0x2112: case 0x2114: {
        int i = (a - 0x210E) >> 1;
        // Only the shared latch takes part here, so a vertical write leaves hofs_prev as it was.
        p->vofs[i] = (uint16_t)(((v << 8) | *scroll_prev) & 0x3FF);
        *scroll_prev = v;
        return 1;
    }
    case 0x2123: p->w12sel = v; return 1;
    case 0x2124: p->w34sel = v; return 1;
    case 0x2125: p->wobjsel = v; return 1;
    case 0x2126: case 0x2127: case 0x2128: case 0x2129: p->wh[a - 0x2126] = v; return 1;
    case 0x212A: p->wbglog = v; return 1;
    case 0x212B: p->wobjlog = v; return 1;
    case 0x212C: p->tm = v; return 1;
    case 0x212D: p->ts = v; return 1;
    case 0x212E: p->tmw = v; return 1;
    case 0x212F: p->tsw = v; return 1;
    case 0x2130: p->cgwsel = v; return 1;
    case 0x2131: p->cgadsub = v; return 1;
    case 0x2132:
        // One write can set several channels to the same level: $E0 sets all three to 0, while $2F
        // sets only the first, to 15.
        if (v & 0x20) p->coldata[0] = v & 31;
        if (v & 0x40) p->coldata[1] = v & 31;
        if (v & 0x80) p->coldata[2] = v & 31;
        return 1;
    case 0x2133: p->setini = v; return 1;
    default: return 0;
    }
}

void sb_io_write(snes_sandbox* s, uint16_t a, uint8_t v) {
    if (a >= 0x2140 && a < 0x2180) {
        s->apu_port[a & 3] = v;
        return;
    }
    if (snes_reg_write(&s->snesppu, &s->scroll_prev, &s->hofs_prev, a, v)) return;
    switch (a) {
    case 0x2102:
        s->oam_addr = (uint16_t)((s->oam_addr & 0x100) | v);
        // The port takes a word address and oam_pos counts bytes: word $100 becomes byte 512, the
        // start of the last 32 bytes.
        s->oam_pos = (uint16_t)(2 * s->oam_addr);
        return;
    case 0x2103:
        s->oam_addr = (uint16_t)(((v & 1) << 8) | (s->oam_addr & 0xFF));
        s->oam_pos = (uint16_t)(2 * s->oam_addr);
        return;
    case 0x2104: sb_oam_write(s, v); return;
    case 0x2115: s->vmain = v; return;
    case 0x2116:
        s->vram_addr = (uint16_t)((s->vram_addr & 0xFF00) | v);
        vprefetch(s);
        return;
    case 0x2117:
        s->vram_addr = (uint16_t)((s->vram_addr & 0x00FF) | (v << 8));
        vprefetch(s);
        return;
    case 0x2118: vram_write(s, 0, v); return;
    case 0x2119: vram_write(s, 1, v); return;
    case 0x211B:
        // The previous byte becomes the low half, so it must be used before m7_prev is replaced.
        // Writing $00 and $02 here makes m7a $0200; then $03 to $211C gives the product $0600, and
        // $FD, being signed, gives -$0600.
        s->m7a = (int16_t)(uint16_t)((v << 8) | s->m7_prev);
        s->m7_prev = v;
        s->m7_product = (int32_t)s->m7a * (int8_t)v;
        return;
    case 0x211C:
        s->m7_prev = v;
        s->m7_product = (int32_t)s->m7a * (int8_t)v;
        return;
    case 0x2121:
        s->cg_addr = v;
        s->cg_odd = 0;
        return;
    case 0x2122: sb_cgram_write(s, v); return;
    case 0x2180: sb_wram_port_write(s, v); return;
    // The three address ports build a 17-bit offset into work RAM, each keeping the others' bits:
    // $02, $E0 and $01 give $1E002, which is $7F:E002.
    case 0x2181: s->wram_port = (s->wram_port & 0x1FF00) | v; return;
    case 0x2182: s->wram_port = (s->wram_port & 0x100FF) | ((uint32_t)v << 8); return;
    case 0x2183: s->wram_port = (s->wram_port & 0x0FFFF) | ((uint32_t)(v & 1) << 16); return;
    case 0x4202: s->wrmpya = v; return;
    // Writing the second factor does the multiplication, so $4202 has to be written first. The
    // product is ready at once.
    case 0x4203: s->rdmpy = (uint16_t)(s->wrmpya * v); return;
    case 0x4204: s->wrdiv = (uint16_t)((s->wrdiv & 0xFF00) | v); return;
    case 0x4205: s->wrdiv = (uint16_t)((s->wrdiv & 0x00FF) | (v << 8)); return;
    case 0x4206:
        // Writing the divisor does the division: 100 / 7 leaves 14 in rddiv and 2 in rdmpy. A zero
        // divisor gives the quotient $FFFF and the dividend as remainder, as the console does.
        if (v) {
            s->rddiv = (uint16_t)(s->wrdiv / v);
            s->rdmpy = (uint16_t)(s->wrdiv % v);
        } else {
            s->rddiv = 0xFFFF;
            s->rdmpy = s->wrdiv;
        }
        return;
    case 0x420B: sb_dma_start(s, v); return;
    case 0x420C: s->hdmaen = v; return;
    default: break;
    }
    if (a >= 0x4300 && a < 0x4380) s->dma[(a >> 4) & 7][a & 15] = v;
}

// Prepares a call without running any of it. near must match how the routine returns, 1 for RTS
// and 0 for RTL; otherwise the stack pointer misses home at the return and the end is not
// recognised. A is not set, so it carries over from the previous call.
void snes_job_start(snes_job* j, snes_sandbox* s, uint32_t addr, int near, int max_steps) {
    uint32_t at = velmora_reloc(addr);
    cpu816_state& c = s->cpu816;
    c.DBR = (uint8_t)(at >> 16);
    // The high bytes are cleared because the index registers are set to 8 bits below.
    c.X &= 0xFF;
    c.Y &= 0xFF;
    c.E = 0;
    // Sets 8-bit accumulator and index registers and masks interrupts, clears decimal mode, and
    // keeps the N, V, Z and C flags.
    c.P = (uint8_t)((c.P & 0xC3) | 0x34);
    c.S = 0x01FF;
    c.D = 0;
    // Set on every start, since resync copies whole sandboxes over each other and a copied pointer
    // would still name the source.
    c.user = s;
    c.read = sb_read;
    c.write = sb_write;
    // As the 65816 core's own call: a sentinel return address ($0000, or $FF:0000 for RTL).
    j->s = s;
    j->home = c.S;
    j->near = near ? 1 : 0;
    j->steps = 0;
    j->limit = max_steps;
    j->active = 1;
    int bytes = near ? 2 : 3;
    // The return instruction adds 1 to the address it pulls, so $FFFF on the stack comes back as
    // $0000, with bank $FF for RTL.
    for (int i = 0; i < bytes; i++) {
        c.write(c.user, c.S, 0xFF);
        c.S = (uint16_t)(c.S - 1);
    }
    c.PC = (uint16_t)at;
    c.PBR = (uint8_t)(at >> 16);
    c.halted = 0;
    c.broke = 0;
}

// Running total of the step costs of all jobs; snes_step does not add to it.
int64_t snes_steps_run;

// Runs one instruction and returns its cost: 1, plus the bytes its DMA moved in units of
// DMA_BYTES_PER_STEP, rounded up, so even a single byte costs a whole extra step.
int snes_step(snes_sandbox* s) {
    int64_t moved = snes_dma_bytes;
    cpu816_step(&s->cpu816);
    moved = snes_dma_bytes - moved;
    return 1 + (int)((moved + DMA_BYTES_PER_STEP - 1) / DMA_BYTES_PER_STEP);
}

// Spends up to allow steps and returns 1 when the job is over, with its cost or -1 in result.
// Returning 0 means the allowance ran out: result is untouched, the job stays active and the next
// call goes on from there. A job that is not active gives 1 and -1.
int snes_job_run(snes_job* j, int64_t allow, int* result) {
    if (!j->active) {
        *result = -1;
        return 1;
    }
    cpu816_state& c = j->s->cpu816;
    // Runs of plain steps at one step each; a run ends after a step that wrote to a port, the
    // one that may have started a DMA, so that step's cost is counted before the next.
    c.pages = sb_pages(j->s);
    int done = 0;
    while (j->steps < j->limit) {
        if (allow <= 0) break;
        int64_t moved = snes_dma_bytes;
        // The count is capped by both the allowance and the steps left. A DMA is charged only
        // after it has run, so the cost can still pass either of them.
        int n = cpu816_run(&c, (int)std::min<int64_t>(allow, j->limit - j->steps), j->home, j->near, 1);
        moved = snes_dma_bytes - moved;
        int cost = n + (int)((moved + DMA_BYTES_PER_STEP - 1) / DMA_BYTES_PER_STEP);
        allow -= cost;
        j->steps += cost;
        snes_steps_run += cost;
        if (c.halted || c.broke) {
            // The stack pointer is put back because the routine stopped somewhere inside its
            // calls.
            c.S = j->home;
            *result = -1;
            done = 1;
            break;
        }
        // The stack pointer must be back at its starting value as well, so that reaching address 0
        // deeper in the stack does not count as the return.
        if (c.S == j->home && c.PC == 0 && (j->near || c.PBR == 0xFF)) {
            *result = j->steps;
            done = 1;
            break;
        }
    }
    // A routine that returns on the very step that reaches the limit has already set done and
    // counts as finished.
    if (!done && j->steps >= j->limit) {
        c.halted = 1;
        c.S = j->home;
        *result = -1;
        done = 1;
    }
    c.pages = nullptr;  // outside a run every access goes through sb_read and sb_write
    if (done) j->active = 0;
    return done;
}

// Runs a routine to its end in one go, with the step limit as the only bound. Gives the steps
// spent, or -1 on a stop or at the limit; what it wrote until then stays in the sandbox. The
// registers are left as they were at the end, and resync reads A as a result that way.
int snes_call(snes_sandbox* s, uint32_t addr, int near, int max_steps) {
    snes_job j;
    snes_job_start(&j, s, addr, near, max_steps);
    int result = -1;
    snes_job_run(&j, INT64_MAX, &result);
    return result;
}

// ---- debugging dumps ----

namespace {

// A file that cannot be opened is skipped without a message, so the rest of the dump still gets
// written.
void write_file(const char* base, const char* ext, const void* data, size_t size) {
    char path[1200];
    snprintf(path, sizeof path, "%s%s", base, ext);
    FILE* f = nes_fopen(path, "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);
}

} // namespace

// The column table and the arcade data come from the global track_area and ppu, not from s; only
// the sandbox files and the register text describe s. columns should be nonzero only for the
// sandbox that the column records belong to.
void dump_sandbox(const snes_sandbox* s, const char* base, int columns) {
    char path[1200];
    if (columns) {
        snprintf(path, sizeof path, "%s.columns.txt", base);
        if (FILE* f = nes_fopen(path, "w")) {
            for (int c = 0; c < 32; c++) {
                fprintf(f, "col %2d parsed %d  vs:", c, track_area.vs_ok[c]);
                for (int r = 0; r < 13; r++) fprintf(f, " %02X", track_area.vs_cols[c][r]);
                fprintf(f, "  velmora:");
                for (int r = 0; r < 13; r++) fprintf(f, " %02X", track_area.cols[c][r]);
                fprintf(f, "\n");
            }
            fclose(f);
        }
    }
    write_file(base, ".wram", s->wram, sizeof s->wram);
    write_file(base, ".vram", s->snesppu.vram, sizeof s->snesppu.vram);
    uint8_t cg[512];
    for (int i = 0; i < 256; i++) {
        // Colours are split low byte first by hand, so the file is the same whatever the host's
        // byte order.
        cg[2 * i] = (uint8_t)s->snesppu.cgram[i];
        cg[2 * i + 1] = (uint8_t)(s->snesppu.cgram[i] >> 8);
    }
    write_file(base, ".cgram", cg, sizeof cg);
    write_file(base, ".oam", s->oam, sizeof s->oam);

    snprintf(path, sizeof path, "%s.nesnt", base);
    if (FILE* f = nes_fopen(path, "wb")) {
        // The file has a fixed layout of 2800 bytes: two 1024-byte name tables, the palette at
        // 2048, 240 two-byte line addresses at 2080 and 240 mask bytes at 2560.
        for (int n = 0; n < 2; n++) {
            uint8_t nt[1024];
            for (int i = 0; i < 1024; i++) nt[i] = ppu.nt_ram[(ppu.nt_map[n] + i) & 0xFFF];
            fwrite(nt, 1, sizeof nt, f);
        }
        fwrite(ppu.palette, 1, 32, f);
        for (int l = 0; l < 240; l++) {
            uint8_t w[2] = {(uint8_t)ppu.line_v[l], (uint8_t)(ppu.line_v[l] >> 8)};
            fwrite(w, 1, 2, f);
        }
        fwrite(ppu.line_mask, 1, 240, f);
        fclose(f);
    }

    snprintf(path, sizeof path, "%s.txt", base);
    if (FILE* f = nes_fopen(path, "w")) {
        const snesppu_state& p = s->snesppu;
        fprintf(f,
                "area ready %d db %02X vs ptr %02X; mode %02X tm %02X ts %02X bgsc %02X %02X %02X nba %02X %02X obsel "
                "%02X cgwsel %02X cgadsub %02X fixed %d %d %d inidisp %02X hdma %02X\n",
                track_area.ready, track_area.vm_area, track_area.area_code, p.bgmode, p.tm, p.ts, p.bgsc[0], p.bgsc[1],
                p.bgsc[2], p.bg12nba, p.bg34nba, p.obsel, p.cgwsel, p.cgadsub, p.coldata[0], p.coldata[1], p.coldata[2],
                p.inidisp, s->hdmaen);
        for (int i = 0; i < 4; i++) fprintf(f, "bg%d hofs %d vofs %d\n", i + 1, p.hofs[i], p.vofs[i]);
        for (int c = 0; c < 8; c++) {
            fprintf(f, "dma%d:", c);
            for (int k = 0; k < 16; k++) fprintf(f, " %02X", s->dma[c][k]);
            fprintf(f, "\n");
        }
        fclose(f);
    }
}

void velmora_debug_dump(const char* base) {
    if (!base) return;
    if (sb) dump_sandbox(sb, base, 1);
    if (sb_screen) {
        // Shorter than the path buffers in the functions it is passed to, which leaves room for
        // the longest extension.
        char name[1100];
        snprintf(name, sizeof name, "%s-screen", base);
        dump_sandbox(sb_screen, name, 0);
    }
}
