// quill-run: a developer's headless runner. Loads an iNES image, runs it for a
// number of frames with scripted player-1 input and resets, and prints timing,
// the sample count, the picture hash and the test program's result block.
// A program that asks for a reset (result status $81) gets one a short wait
// later, as a player would press the button; a request is answered once; the
// program asks again by writing another status first.
//
//   quill-run [--native] [--frames N] [--png FILE] [--press FRAME-FRAME:BUTTONS]...
//             [--reset-at FRAME]... IMAGE
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/palette.h"
#include "core/png.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "native/testcart.h"
#include "core/sys.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct press_span {
    long first, last;
    uint8_t buttons;
};

constexpr int max_presses = 64;
press_span presses[max_presses];
int press_count;
constexpr int max_resets = 64;
long resets_at[max_resets];
int reset_count;

// Result status of a program that waits for the reset button.
constexpr uint8_t status_wants_reset = 0x81;
// Frames between the request and the press (a tenth of a second).
constexpr int reset_wait_frames = 6;

void usage() {
    fprintf(stderr,
            "usage: quill-run [--native] [--frames N] [--png FILE] "
            "[--press FRAME-FRAME:BUTTONS]... [--reset-at FRAME]... IMAGE\n"
            "  BUTTONS: letters A B C(coin) S(start) U D L R\n"
            "  --reset-at FRAME presses reset before that frame (0 the first)\n");
}

bool parse_count(const char* s, long* out) {
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (end == s || *end || v < 0) return false;
    *out = v;
    return true;
}

bool parse_press(const char* s, press_span* p) {
    char* end = nullptr;
    p->first = strtol(s, &end, 10);
    if (end == s || *end != '-' || p->first < 0) return false;
    const char* b = end + 1;
    p->last = strtol(b, &end, 10);
    if (end == b || *end != ':' || p->last < p->first) return false;
    p->buttons = 0;
    for (const char* c = end + 1; *c; c++) {
        switch (*c) {
        case 'A': p->buttons |= PAD_A; break;
        case 'B': p->buttons |= PAD_B; break;
        case 'C': p->buttons |= PAD_COIN; break;
        case 'S': p->buttons |= PAD_START; break;
        case 'U': p->buttons |= PAD_UP; break;
        case 'D': p->buttons |= PAD_DOWN; break;
        case 'L': p->buttons |= PAD_LEFT; break;
        case 'R': p->buttons |= PAD_RIGHT; break;
        default: return false;
        }
    }
    return true;
}

uint8_t buttons_at(long frame) {
    uint8_t b = 0;
    for (int i = 0; i < press_count; i++)
        if (frame >= presses[i].first && frame <= presses[i].last) b |= presses[i].buttons;
    return b;
}

bool reset_due(long frame) {
    for (int i = 0; i < reset_count; i++)
        if (resets_at[i] == frame) return true;
    return false;
}

// The result block a test program keeps in work RAM.
bool has_result() { return cart.wram[1] == 0xDE && cart.wram[2] == 0xB0 && cart.wram[3] == 0x61; }

int write_png(const char* path) {
    static uint32_t table[palette_entries];
    if (cart.vs) nes_palette_build_rgb(table, cart.vs_ppu);
    else nes_palette_build(table);
    static uint8_t rgb[256 * 240 * 3];
    for (int y = 0; y < 240; y++) {
        int block = ppu_emphasis(ppu.line_mask[y]);
        for (int x = 0; x < 256; x++) {
            uint32_t c = table[block * 64 + (ppu.framebuffer[y * 256 + x] & 0x3F)];
            uint8_t* o = &rgb[(y * 256 + x) * 3];
            o[0] = (uint8_t)(c >> 16);
            o[1] = (uint8_t)(c >> 8);
            o[2] = (uint8_t)c;
        }
    }
    return png_write_rgb(path, 256, 240, rgb);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 600;
    bool native = false;
    const char* png = nullptr;
    const char* image = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strcmp(a, "--native")) {
            native = true;
        } else if (!strcmp(a, "--frames") && i + 1 < argc) {
            if (!parse_count(argv[++i], &frames)) {
                fprintf(stderr, "quill-run: bad frame count %s\n", argv[i]);
                return 2;
            }
        } else if (!strcmp(a, "--png") && i + 1 < argc) {
            png = argv[++i];
        } else if (!strcmp(a, "--press") && i + 1 < argc) {
            if (press_count == max_presses || !parse_press(argv[++i], &presses[press_count])) {
                fprintf(stderr, "quill-run: bad --press %s\n", argv[i]);
                return 2;
            }
            press_count++;
        } else if (!strcmp(a, "--reset-at") && i + 1 < argc) {
            if (reset_count == max_resets || !parse_count(argv[++i], &resets_at[reset_count])) {
                fprintf(stderr, "quill-run: bad --reset-at %s\n", argv[i]);
                return 2;
            }
            reset_count++;
        } else if (a[0] == '-' && a[1]) {
            usage();
            return 2;
        } else if (!image) {
            image = a;
        } else {
            usage();
            return 2;
        }
    }
    if (!image) {
        usage();
        return 2;
    }
    if (nes_load(image) != 0) {
        fprintf(stderr, "quill-run: could not load %s\n", image);
        return 1;
    }
    if (native) {
        // The project's test cartridge carries its own native unit.
        if (!recomp_fits_cart()) testcart_native_install();
        if (!recomp_fits_cart()) {
            fprintf(stderr, "quill-run: this build has no native code for %s\n", image);
            return 1;
        }
        sys.native = 1;
    }

    long resets = 0;
    int asked = 0;               // frames the program has waited for its reset
    bool answered = false;       // reset pressed since the status last changed
    auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
        if (reset_due(f)) {
            nes_reset();
            resets++;
            answered = true;
        }
        uint8_t b = buttons_at(f);
        nes_set_pad(0, b);
        nes_set_vs_coin((b & PAD_COIN) ? 1 : 0);
        nes_run_frame();
        apu_flush_samples();
        if (!has_result() || cart.wram[0] != status_wants_reset) {
            asked = 0;
            answered = false;
        } else if (!answered && ++asked >= reset_wait_frames) {
            // The status left from before the press is no new request: a program
            // may take its time after the restart before it writes another.
            nes_reset();
            resets++;
            asked = 0;
            answered = true;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    printf("frames: %ld\n", frames);
    printf("seconds: %.3f\n", secs);
    printf("fps: %.1f\n", secs > 0 ? frames / secs : 0.0);
    printf("samples: %" PRIu64 "\n", apu.samples);
    printf("picture: %016" PRIx64 "\n", ppu_picture_hash());
    if (resets) printf("resets: %ld\n", resets);
    if (has_result()) {
        printf("status: $%02X\n", cart.wram[0]);
        char text[8192 - 4 + 1];
        memcpy(text, &cart.wram[4], sizeof text - 1);
        text[sizeof text - 1] = 0;
        printf("text: %s\n", text);
    }
    int rc = 0;
    if (png && write_png(png) != 0) {
        fprintf(stderr, "quill-run: could not write %s\n", png);
        rc = 1;
    }
    return rc;
}
