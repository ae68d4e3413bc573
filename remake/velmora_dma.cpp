// Immediate DMA in the sandbox: a channel's bytes between the A bus and the B-bus
// registers, done inside the write to $420B that starts it (no timing, the CPU is not
// stalled). The transfer is walked in runs: while the A-bus address stays in one plain
// memory (work RAM, battery RAM, the ROM image) and the registers of the channel's pattern
// are all one data port (VRAM, CGRAM, OAM, the WRAM port, the sound ports), its bytes move
// in a loop of their own; every other byte goes through the bus functions as in
// sb_dma_plain. Both write the same bytes in the same order, so a transfer that reads
// what it writes (the WRAM port into work RAM) sees the same values.
#include "remake/velmora_sandbox.h"
#include "remake/velmora_rom.h"
#include <algorithm>
#include <cstdint>

int64_t snes_dma_bytes;

namespace {

// B-bus register offsets of bytes 0-3 of each group, for transfer modes 0-7.
const uint8_t dma_pattern[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// A channel's transfer as its registers give it.
struct dma_walk {
    uint8_t ctrl;                // byte 0: bit 7 B to A, bit 4 decrement, bit 3 fixed, bits 0-2 mode
    uint8_t reg;                 // byte 1: B-bus register $21xx
    uint32_t bank;               // byte 4, in bits 16-23
    uint16_t g;                  // bytes 2-3: A-bus address
    uint32_t n;                  // bytes 5-6; 0 means 65,536
    int step;                    // what the A-bus address moves by: +1, -1 or 0
};

dma_walk walk_of(const uint8_t* d) {
    dma_walk w;
    w.ctrl = d[0];
    w.reg = d[1];
    w.g = (uint16_t)(d[2] | (d[3] << 8));
    w.bank = (uint32_t)d[4] << 16;
    w.n = (uint32_t)(d[5] | (d[6] << 8));
    if (w.n == 0) w.n = 65536;
    w.step = (w.ctrl & 0x08) ? 0 : (w.ctrl & 0x10) ? -1 : 1;
    return w;
}

uint16_t b_address(const dma_walk& w, uint32_t j) {
    return (uint16_t)(0x2100 + ((w.reg + dma_pattern[w.ctrl & 7][j & 3]) & 0xFF));
}

// Byte j of the transfer, at A-bus offset g, through the bus functions.
void dma_byte(snes_sandbox* s, const dma_walk& w, uint16_t g, uint32_t j) {
    uint16_t b = b_address(w, j);
    if (!(w.ctrl & 0x80)) {
        sb_io_write(s, b, sb_read(s, w.bank | g));
    } else {
        uint8_t v = (b >= 0x2140 && b < 0x2180) ? s->apu_port[b & 3] : sb_io_read(s, b);
        sb_write(s, w.bank | g, v);
    }
}

void dma_end(uint8_t* d, uint16_t g, uint32_t n) {
    d[2] = (uint8_t)g;
    d[3] = (uint8_t)(g >> 8);
    d[5] = d[6] = 0;
    snes_dma_bytes += n;
}

// ---- runs ----

// The data port a B-bus register is, when it is one.
enum port_kind : uint8_t { PORT_NONE, PORT_VRAM_LOW, PORT_VRAM_HIGH, PORT_CGRAM, PORT_OAM, PORT_WRAM, PORT_SOUND };

port_kind port_of(uint16_t b, bool to_a) {
    if (b >= 0x2140 && b < 0x2180) return PORT_SOUND;
    if (b == 0x2180) return PORT_WRAM;
    if (to_a) return PORT_NONE;   // the other ports' reads go through sb_io_read
    switch (b) {
    case 0x2118: return PORT_VRAM_LOW;
    case 0x2119: return PORT_VRAM_HIGH;
    case 0x2122: return PORT_CGRAM;
    case 0x2104: return PORT_OAM;
    default: return PORT_NONE;
    }
}

// The port all four registers of the pattern share (the two VRAM halves count as one),
// or PORT_NONE: those bytes go to the registers one by one.
port_kind family_of(const dma_walk& w, port_kind kinds[4]) {
    bool to_a = (w.ctrl & 0x80) != 0;
    for (int k = 0; k < 4; k++) kinds[k] = port_of(b_address(w, (uint32_t)k), to_a);
    auto family = [](port_kind p) { return p == PORT_VRAM_HIGH ? PORT_VRAM_LOW : p; };
    port_kind f = family(kinds[0]);
    for (int k = 1; k < 4; k++)
        if (family(kinds[k]) != f) return PORT_NONE;
    return f;
}

uint8_t zero_byte;               // what the A bus reads past the image
uint8_t sink_byte;               // where writes to the ROM go

// The plain memory at A-bus address bank:g and after it in the walk's direction: the byte
// at g, the stride to the next one and how many bytes follow before the address leaves
// that memory (a bank's window or the image's end); count 0 when bank:g is a register.
struct a_span {
    uint8_t* at;
    int stride;
    uint32_t count;
};

a_span span_at(snes_sandbox* s, uint32_t bank, uint16_t g, int step, bool write) {
    uint32_t b = bank >> 16;
    uint32_t lo, hi;             // the window of offsets around g that map in one piece
    uint8_t* base;               // the byte offset lo maps to
    bool one_byte = false;       // every offset reads or writes the same byte (past the image, the ROM)
    if (b == 0x7E || b == 0x7F) {
        lo = 0;
        hi = 0xFFFF;
        base = s->wram + ((b - 0x7E) << 16);
    } else if (((b >= 0x70 && b <= 0x7D) || (b >= 0xF0 && b <= 0xFD)) && g < 0x8000) {
        lo = g & 0x6000u;
        hi = lo + 0x1FFF;
        base = s->save_ram;
    } else if (!(b & 0x40) && g < 0x2000) {
        lo = 0;
        hi = 0x1FFF;
        base = s->wram;
    } else if (!(b & 0x40) && g < 0x8000) {
        return {nullptr, 0, 0};
    } else {
        lo = g & 0x8000u;
        hi = lo + 0x7FFF;
        uint64_t first = (uint64_t)(b & 0x7F) << 15;   // file offset of offset lo
        uint64_t size = vm.rom ? vm.size : 0;
        uint64_t at = first + (g & 0x7FFF);
        if (write) {
            base = &sink_byte;
            one_byte = true;
        } else if (at < size) {
            base = vm.rom + first;
            hi = std::min<uint64_t>(hi, lo + (size - first) - 1);
        } else {
            if (size > first) lo += (uint32_t)(size - first);
            base = &zero_byte;
            one_byte = true;
        }
    }
    uint32_t count = step > 0 ? hi - g + 1 : step < 0 ? g - lo + 1 : 0xFFFFFFFFu;
    if (one_byte) return {base, 0, count};
    return {base + (g - lo), step, count};
}

// k bytes of an A-to-B run into the VRAM ports, with the address translation MODE.
template <int MODE>
void run_to_vram(snes_sandbox* s, const port_kind kinds[4], const uint8_t* src, int stride, uint32_t j, uint32_t k) {
    uint8_t half[4];
    for (int q = 0; q < 4; q++) half[q] = kinds[q] == PORT_VRAM_HIGH ? 1 : 0;
    uint8_t advance_half = (s->vmain & 0x80) ? 1 : 0;
    uint16_t step = sb_vram_step(s->vmain);
    uint16_t addr = s->vram_addr;
    uint8_t* vram = s->snesppu.vram;
    for (uint32_t i = 0; i < k; i++, src += stride) {
        uint8_t h = half[(j + i) & 3];
        vram[2 * sb_vram_word(addr, MODE) + h] = *src;
        if (h == advance_half) addr = (uint16_t)(addr + step);
    }
    s->vram_addr = addr;
}

// k bytes of an A-to-B run from src into the port family f, transfer bytes j on.
void run_to_port(snes_sandbox* s, const dma_walk& w, port_kind f, const port_kind kinds[4], const uint8_t* src,
                 int stride, uint32_t j, uint32_t k) {
    switch (f) {
    case PORT_VRAM_LOW:
        // The translation as a constant of each loop: the common untranslated one is plain.
        switch ((s->vmain >> 2) & 3) {
        case 0: run_to_vram<0>(s, kinds, src, stride, j, k); return;
        case 1: run_to_vram<1>(s, kinds, src, stride, j, k); return;
        case 2: run_to_vram<2>(s, kinds, src, stride, j, k); return;
        default: run_to_vram<3>(s, kinds, src, stride, j, k); return;
        }
    case PORT_CGRAM:
        for (uint32_t i = 0; i < k; i++, src += stride) sb_cgram_write(s, *src);
        return;
    case PORT_OAM:
        for (uint32_t i = 0; i < k; i++, src += stride) sb_oam_write(s, *src);
        return;
    case PORT_WRAM:
        for (uint32_t i = 0; i < k; i++, src += stride) sb_wram_port_write(s, *src);
        return;
    case PORT_SOUND:
        for (uint32_t i = 0; i < k; i++, src += stride) s->apu_port[b_address(w, j + i) & 3] = *src;
        return;
    default:
        for (uint32_t i = 0; i < k; i++, src += stride) sb_io_write(s, b_address(w, j + i), *src);
        return;
    }
}

// k bytes of a B-to-A run from the port family f into dst, transfer bytes j on.
void run_from_port(snes_sandbox* s, const dma_walk& w, port_kind f, uint8_t* dst, int stride, uint32_t j, uint32_t k) {
    switch (f) {
    case PORT_WRAM:
        for (uint32_t i = 0; i < k; i++, dst += stride) *dst = sb_wram_port_read(s);
        return;
    case PORT_SOUND:
        for (uint32_t i = 0; i < k; i++, dst += stride) *dst = s->apu_port[b_address(w, j + i) & 3];
        return;
    default:
        for (uint32_t i = 0; i < k; i++, dst += stride) {
            uint16_t b = b_address(w, j + i);
            *dst = (b >= 0x2140 && b < 0x2180) ? s->apu_port[b & 3] : sb_io_read(s, b);
        }
        return;
    }
}

} // namespace

void sb_dma_plain(snes_sandbox* s, int ch) {
    uint8_t* d = s->dma[ch & 7];
    dma_walk w = walk_of(d);
    uint16_t g = w.g;
    for (uint32_t j = 0; j < w.n; j++) {
        dma_byte(s, w, g, j);
        g = (uint16_t)(g + w.step);
    }
    dma_end(d, g, w.n);
}

void sb_dma(snes_sandbox* s, int ch) {
    uint8_t* d = s->dma[ch & 7];
    dma_walk w = walk_of(d);
    port_kind kinds[4];
    port_kind f = family_of(w, kinds);
    bool to_a = (w.ctrl & 0x80) != 0;
    uint16_t g = w.g;
    uint32_t j = 0;
    while (j < w.n) {
        a_span span = span_at(s, w.bank, g, w.step, to_a);
        if (span.count == 0) {
            dma_byte(s, w, g, j);
            g = (uint16_t)(g + w.step);
            j++;
            continue;
        }
        uint32_t k = std::min(span.count, w.n - j);
        if (!to_a) run_to_port(s, w, f, kinds, span.at, span.stride, j, k);
        else run_from_port(s, w, f, span.at, span.stride, j, k);
        g = (uint16_t)(g + w.step * (int32_t)k);
        j += k;
    }
    dma_end(d, g, w.n);
}

void sb_dma_start(snes_sandbox* s, uint8_t channels, void (*run)(snes_sandbox*, int)) {
    // The channels' registers are in use, and a channel that restarted itself would
    // never end.
    static bool running;
    if (running) return;
    running = true;
    for (int c = 0; c < 8; c++)
        if (channels & (1 << c)) run(s, c);
    running = false;
}
