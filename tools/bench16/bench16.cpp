// bench16 [seconds]: measures the sixteen-bit cores on one core.
//  - SPC700 + DSP: a busy sound program with all eight voices, noise, pitch
//    modulation and echo, as a multiple of real time (1.024 MHz, 32 kHz).
//  - Renderer: mode 1 lines of 1,024 pixels with 128 sprites, windows and math.
//  - 65816: steps per second of an arithmetic loop run through cpu816_call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cores16/cpu816.h"
#include "cores16/snesppu.h"
#include "cores16/spc700.h"

namespace {

double now_s() {
    using clk = std::chrono::steady_clock;
    return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

uint32_t rng = 12345;
uint32_t rnd() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

// A sound program that keys on all voices once, then loops over memory, timer and
// DSP register traffic the way a music driver's tick does.
void setup_spc(spc_state *s) {
    spc_reset(s);
    uint8_t *a = s->aram;
    // Directory at $0300: eight looping samples of eight random BRR blocks each.
    for (int v = 0; v < 8; v++) {
        uint16_t start = uint16_t(0x1000 + v * 0x100);
        a[0x300 + 4 * v] = uint8_t(start);
        a[0x301 + 4 * v] = uint8_t(start >> 8);
        a[0x302 + 4 * v] = uint8_t(start);
        a[0x303 + 4 * v] = uint8_t(start >> 8);
        for (int b = 0; b < 8; b++) {
            uint8_t *blk = &a[start + 9 * b];
            blk[0] = uint8_t(0xB0 | ((b & 3) << 2) | (b == 7 ? 3 : 0));
            for (int i = 1; i < 9; i++) blk[i] = uint8_t(rnd());
        }
    }
    // DSP setup as register/value pairs, written by the program through $F2/$F3.
    std::vector<uint8_t> regs = {0x6C, 0x00, 0x5D, 0x03, 0x0C, 0x60, 0x1C, 0x60, 0x2C, 0x30, 0x3C, 0x30,
                                 0x0D, 0x40, 0x6D, 0x80, 0x7D, 0x04, 0x4D, 0xFF, 0x2D, 0x02, 0x3D, 0x80,
                                 0x0F, 0x7F, 0x1F, 0x00, 0x2F, 0x00, 0x3F, 0x00, 0x4F, 0x00, 0x5F, 0x00,
                                 0x6F, 0x00, 0x7F, 0x00};
    for (int v = 0; v < 8; v++) {
        uint8_t b = uint8_t(v << 4);
        uint8_t more[] = {uint8_t(b | 0), 0x40, uint8_t(b | 1), 0x40, uint8_t(b | 2), uint8_t(0x80 + v * 17),
                          uint8_t(b | 3), uint8_t(0x08 + v), uint8_t(b | 4), uint8_t(v), uint8_t(b | 5), 0xCF,
                          uint8_t(b | 6), 0x2F, uint8_t(b | 7), 0x7F};
        regs.insert(regs.end(), more, more + sizeof more);
    }
    regs.push_back(0x4C);
    regs.push_back(0xFF);
    uint16_t table = 0x0400;
    for (size_t i = 0; i < regs.size(); i++) a[table + i] = regs[i];
    size_t n = regs.size() / 2;
    // $0200: X = 0; loop: MOV A,!table+X / MOV $F2,A / INC X / MOV A,!table+X / MOV $F3,A / INC X
    //        CMP X,#2n / BNE loop; then enable timer 0 and run the busy loop.
    uint8_t prog[] = {
        0xCD, 0x00,                                     // MOV X,#0
        0xF5, uint8_t(table), uint8_t(table >> 8),      // MOV A,!table+X
        0xC4, 0xF2,                                     // MOV $F2,A
        0x3D,                                           // INC X
        0xF5, uint8_t(table), uint8_t(table >> 8),
        0xC4, 0xF3,                                     // MOV $F3,A
        0x3D,
        0xC8, uint8_t(2 * n),                           // CMP X,#2n
        0xD0, 0xF0,                                     // BNE -16
        0x8F, 0x20, 0xFA,                               // MOV $FA,#$20
        0x8F, 0x01, 0xF1,                               // MOV $F1,#$01
        // busy loop at $0218
        0xE4, 0xFD,                                     // MOV A,$FD
        0x60, 0x88, 0x03,                               // CLRC; ADC A,#3
        0xC4, 0x20,                                     // MOV $20,A
        0xAB, 0x21,                                     // INC $21
        0xBA, 0x20,                                     // MOVW YA,$20
        0x7A, 0x22,                                     // ADDW YA,$22
        0xDA, 0x22,                                     // MOVW $22,YA
        0x8F, 0x2C, 0xF2,                               // MOV $F2,#$2C (EVOLL)
        0xE4, 0xF3,                                     // MOV A,$F3
        0xC4, 0xF3,                                     // MOV $F3,A
        0xCF,                                           // MUL YA
        0x2F, 0xE4,                                     // BRA busy loop
    };
    memcpy(&a[0x0200], prog, sizeof prog);
    spc_start(s, 0x0200);
}

void bench_spc(double seconds) {
    std::unique_ptr<spc_state> s(new spc_state());
    static int16_t out[1280];
    setup_spc(s.get());
    s->out = out;
    s->out_capacity = 1280;
    // Run one emulated second first so the voices are playing, then measure.
    for (int i = 0; i < 60; i++) {
        s->out_index = 0;
        spc_run(s.get(), 17066);
    }
    long frames = long(seconds * 60);
    long pairs = 0;
    double t0 = now_s();
    for (long f = 0; f < frames; f++) {
        s->out_index = 0;
        spc_run(s.get(), 17066);  // one video frame of clocks
        pairs += s->out_index / 2;
    }
    double dt = now_s() - t0;
    double emulated = double(frames) * 17066 / 1024000.0;
    long nonzero = 0;
    for (int i = 0; i < 1064; i++) nonzero += out[i] != 0;
    printf("spc700+dsp: %.1f s of audio (%ld pairs, %ld of the last frame's values nonzero) in %.3f s: %.1fx real time\n",
           emulated, pairs, nonzero, dt, emulated / dt);
}

void bench_ppu(int lines) {
    std::unique_ptr<snesppu_state> p(new snesppu_state());
    memset(p.get(), 0, sizeof *p);
    for (size_t i = 0; i < sizeof p->vram; i++) p->vram[i] = uint8_t(rnd());
    for (int i = 0; i < 256; i++) p->cgram[i] = uint16_t(rnd() & 0x7FFF);
    p->inidisp = 0x0F;
    p->bgmode = 0x09;
    p->bgsc[0] = 0x01;  // 64 columns
    p->bgsc[1] = 0x11;
    p->bgsc[2] = 0x21;
    p->bg12nba = 0x32;
    p->bg34nba = 0x04;
    p->tm = 0x17;
    p->ts = 0x02;
    p->tmw = 0x01;
    p->w12sel = 0x0A;
    p->wh[0] = 20; p->wh[1] = 200; p->wh[2] = 100; p->wh[3] = 240;
    p->wobjsel = 0x20;
    p->cgwsel = 0x02;
    p->cgadsub = 0x73;
    p->obsel = 0x62;  // 16x32 / 32x64
    snesppu_obsel(p.get());
    uint8_t oam[544];
    for (int i = 0; i < 544; i++) oam[i] = uint8_t(rnd());
    snesppu_load_oam(p.get(), oam);
    // Spread the 128 sprites over the wide line and onto the measured lines.
    for (int i = 0; i < 128; i++) {
        p->sprites[i].x = int16_t(i * 8 - 128);
        p->sprites[i].y = int16_t(rnd() % 40);
        p->sprites[i].large = uint8_t(i & 1);
    }
    static uint32_t out[1024];
    double t0 = now_s();
    uint32_t acc = 0;
    for (int n = 0; n < lines; n++) {
        snesppu_line(p.get(), unsigned(40 + n % 20), -384, 1024, out);
        acc += out[n & 1023];
    }
    double dt = now_s() - t0;
    printf("snesppu: %d lines of 1024 pixels, mode 1, 128 sprites: %.2f us per line (check %08X)\n", lines,
           dt / lines * 1e6, acc);
}

uint8_t wram[1 << 17];
uint8_t rom[0x8000];
uint8_t rd816(void *, uint32_t a) {
    if ((a >> 16) == 0x7E) return wram[a & 0xFFFF];
    if ((a & 0xFFFF) < 0x2000) return wram[a & 0x1FFF];
    return rom[a & 0x7FFF];
}
void wr816(void *, uint32_t a, uint8_t v) {
    if ((a >> 16) == 0x7E) wram[a & 0xFFFF] = v;
    else if ((a & 0xFFFF) < 0x2000) wram[a & 0x1FFF] = v;
}

void bench_816() {
    // REP #$30; LDX #$0000; loop: LDA $1000,X; CLC; ADC #$1234; STA $7E2000,X; INX; INX;
    // CPX #$0800; BNE loop; DEC $10; BNE (outer); SEP #$30; RTL
    const uint8_t code[] = {0xC2, 0x30, 0xA9, 0x00, 0x04, 0x85, 0x10,  // LDA #$0400; STA $10
                            0xA2, 0x00, 0x00,                          // outer: LDX #0
                            0xBD, 0x00, 0x10, 0x18, 0x69, 0x34, 0x12, 0x9F, 0x00, 0x20, 0x7E,
                            0xE8, 0xE8, 0xE0, 0x00, 0x08, 0xD0, 0xEE,
                            0xC6, 0x10, 0xD0, 0xE7, 0xE2, 0x30, 0x6B};
    memcpy(rom, code, sizeof code);
    cpu816_state c;
    memset(&c, 0, sizeof c);
    c.read = rd816;
    c.write = wr816;
    c.S = 0x1FFF;
    c.P = 0x34;
    double t0 = now_s();
    int steps = cpu816_call(&c, 0x008000, 0, 50000000);
    double dt = now_s() - t0;
    printf("cpu816: %d steps in %.3f s: %.1f M steps/s\n", steps, dt, steps / dt / 1e6);
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 20.0;
    if (seconds <= 0) seconds = 20.0;
    bench_spc(seconds);
    bench_ppu(20000);
    bench_816();
    return 0;
}
