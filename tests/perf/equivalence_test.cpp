// The machine against recorded results: for each test program, a chain of
// hashes over the registers, clocks, APU record and PPU position after every
// instruction, and over the whole snapshot, the picture, the scroll capture and
// the output samples after every frame. The reference values were recorded
// from the per-cycle APU and the unbatched PPU catch-up; any speed-up of the
// devices must leave every one of them unchanged.
//
// A program whose image differs from the one recorded fails: its reference
// says nothing about the machine any more. When the program's change is meant,
// tools/equiv-record/equiv-record.sh NAME re-records its rows with main's
// machine (a new program's row starts as {"name", variant, frames, 0, {}}).
// QUILL_EQUIV_RECORD=name,name (or "all") prints the rows that tool writes.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "tests/result_block.h"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Word-wise mixing hash; the tail bytes are folded one by one.
struct hasher {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(uint64_t w) {
        h ^= w;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    void bytes(const void* p, size_t n) {
        const uint8_t* b = (const uint8_t*)p;
        while (n >= 8) {
            uint64_t w;
            memcpy(&w, b, 8);
            word(w);
            b += 8;
            n -= 8;
        }
        uint64_t t = n;
        for (size_t i = 0; i < n; i++) t = t << 8 | b[i];
        word(t);
    }
};

uint64_t file_hash(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    hasher h;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) h.bytes(buf, n);
    fclose(f);
    return h.h;
}

enum : unsigned {
    V_MASK = 1,      // channel-mask hook switching with the clock
    V_RATE = 2,      // sample rate moved every frame, as the shell's rate control does
    V_NOLIMIT = 4,   // 64 sprites a line
};

constexpr int checkpoints = 10;

struct reference {
    const char* rom;
    unsigned variant;
    int frames;
    uint64_t rom_hash;
    uint64_t at[checkpoints];    // chain value after each tenth of the frames
};

uint8_t mask_by_clock() {
    static const uint8_t masks[4] = {APU_ALL_CHANNELS, 0x10, 0x0B, 0x04};
    return masks[(cpu.cycles >> 15) & 3];
}

// What is exact after every catch-up.
void fold_step(hasher& h) {
    uint8_t c[46];
    memcpy(c, &cpu, 12);
    memcpy(c + 12, &cpu.cycles, 8);
    c[20] = cpu.nmi;
    c[21] = cpu.nmi_line;
    c[22] = cpu.irq;
    c[23] = cpu.jammed;
    c[24] = cpu.open_bus;
    c[25] = cpu.i_before;
    c[26] = cpu.i_delay;
    c[27] = cpu.pending;
    memcpy(c + 28, &cpu.nmi_cycle, 8);
    memcpy(c + 36, &cpu.irq_cycle, 8);
    c[44] = apu_span_mask;
    c[45] = ppu.frame_done;
    h.bytes(c, sizeof c);
    h.bytes(&apu, sizeof apu);
    h.bytes(&ppu, offsetof(ppu_state, oam));
    h.bytes(&ppu.line_oam, sizeof ppu.line_oam);
    h.bytes(&ppu.scanline, ppu_snapshot_size - offsetof(ppu_state, scanline));
    h.bytes(&mapper, offsetof(mapper_state, prg_ptr));
}

void fold_frame(hasher& h) {
    static uint8_t image[nes_state_bytes];
    ASSERT_EQ(nes_state_save(image, sizeof image), 0);
    h.bytes(image, sizeof image);
    h.bytes(ppu.framebuffer, sizeof ppu.framebuffer);
    h.bytes(ppu.line_v, sizeof ppu.line_v);
    h.bytes(ppu.line_fine_x, sizeof ppu.line_fine_x);
    h.bytes(ppu.line_ctrl, sizeof ppu.line_ctrl);
    static int16_t samples[apu_ring_size];
    uint32_t n = apu_read_samples(samples, apu_ring_size);
    h.word(n);
    h.bytes(samples, n * sizeof samples[0]);
    h.word(sys.instructions);
    h.word(sys.coin_counter);
}

// The pads and coins follow a fixed pattern with quiet stretches.
uint8_t pads_at(int f) {
    if ((f / 50) % 3 == 2) return 0;
    return (uint8_t)((f * 37 + (f >> 3) * 11) ^ (f >> 5));
}

// Runs the program; steps the frame run's loop itself (the same two calls)
// for the first half so that every instruction can be folded in. The plain
// run is the model the speed-ups stand for: the per-cycle APU, the per-dot
// PPU and a catch-up after every instruction, all the way.
std::vector<uint64_t> run(const reference& r, bool plain = false) {
    std::vector<uint64_t> out;
    char path[512];
    snprintf(path, sizeof path, "%s/%s.nes", QUILL_ROM_DIR, r.rom);
    ppu_no_sprite_limit = (r.variant & V_NOLIMIT) ? 1 : 0;
    apu_plain_cycles = plain ? 1 : 0;
    ppu_plain_dots = plain ? 1 : 0;
    apu_mask_hook = (r.variant & V_MASK) ? mask_by_clock : nullptr;
    // Each run starts from the same machine whatever ran before it (the coin
    // meter and the instruction count survive power).
    sys.native = 0;
    sys.dip = 0x5A;
    sys.coin_counter = 0;
    sys.instructions = 0;
    if (nes_load(path) != 0) {
        ADD_FAILURE() << r.rom << ": cannot load the test program " << path;
        return out;
    }
    apu_set_sample_rate(48000);
    apu_flush_samples();
    hasher h;
    int per = r.frames / checkpoints;
    for (int f = 0; f < r.frames; f++) {
        uint8_t b = pads_at(f);
        nes_set_pad(0, b);
        nes_set_pad(1, (uint8_t)(b * 5));
        nes_set_vs_coin((uint8_t)((b >> 2) & 7));
        if (r.variant & V_RATE) apu.sample_rate = 47400 + (uint32_t)(f * 97 % 1200);
        if (f < r.frames / 2 || plain) {
            ppu.frame_done = 0;
            do {
                if (cpu.pending) cpu_take_interrupt();
                cpu_step();
                if (f < r.frames / 2) fold_step(h);
            } while (!ppu.frame_done);
        } else {
            nes_run_frame();
        }
        fold_frame(h);
        if ((f + 1) % per == 0) out.push_back(h.h);
    }
    ppu_no_sprite_limit = 0;
    apu_plain_cycles = 0;
    ppu_plain_dots = 0;
    apu_mask_hook = nullptr;
    apu_span_mask = APU_ALL_CHANNELS;
    return out;
}

// Recorded from the per-cycle APU and the unbatched PPU catch-up.
const reference references[] = {
#include "equivalence_ref.inc"
};

// Whether the comma-separated list names the program ("all" names every one).
bool listed(const char* list, const char* rom) {
    if (strcmp(list, "all") == 0) return true;
    size_t n = strlen(rom);
    for (const char* p = list; *p;) {
        const char* end = strchr(p, ',');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == n && strncmp(p, rom, n) == 0) return true;
        p += len + (end ? 1 : 0);
    }
    return false;
}

TEST(Equivalence, EveryProgramMatchesItsRecordedRun) {
    const char* record = getenv("QUILL_EQUIV_RECORD");
    int row = -1;
    for (const reference& r : references) {
        row++;
        char path[512];
        snprintf(path, sizeof path, "%s/%s.nes", QUILL_ROM_DIR, r.rom);
        uint64_t rh = file_hash(path);
        if (rh == 0) {
            ADD_FAILURE() << r.rom << ": cannot read the test program " << path;
            continue;
        }
        if (record) {
            if (!listed(record, r.rom)) continue;
            std::vector<uint64_t> got = run(r);
            ASSERT_EQ(got.size(), (size_t)checkpoints);
            printf("EQUIV-ROW %d     {\"%s\", %u, %d, 0x%016" PRIx64 "ull, {", row, r.rom, r.variant, r.frames, rh);
            for (int i = 0; i < checkpoints; i++)
                printf("%s0x%016" PRIx64 "ull", i ? ", " : "", got[(size_t)i]);
            printf("}},\n");
            continue;
        }
        if (rh != r.rom_hash) {
            ADD_FAILURE() << r.rom << " (variant " << r.variant << "): "
                          << (r.rom_hash ? "the test program changed since its run was recorded"
                                         : "no run recorded yet")
                          << ", so its reference no longer checks the machine. If the program's change is meant, "
                             "re-record it with main's machine: tools/equiv-record/equiv-record.sh "
                          << r.rom << " (then commit tests/perf/equivalence_ref.inc with the program).";
            continue;
        }
        std::vector<uint64_t> got = run(r);
        ASSERT_EQ(got.size(), (size_t)checkpoints);
        // A self-checking program must have passed its own checks on the way.
        if (result_block_present(cart.wram)) {
            EXPECT_EQ(cart.wram[0], 0) << r.rom << " (variant " << r.variant << ") fails its own checks: status "
                                       << (int)cart.wram[0] << ", \"" << result_block_text(cart.wram) << "\"";
        }
        for (int i = 0; i < checkpoints; i++)
            if (got[(size_t)i] != r.at[i]) {
                ADD_FAILURE() << r.rom << " (variant " << r.variant << ") departs from its recorded run by frame "
                              << (i + 1) * (r.frames / checkpoints);
                break;
            }
    }
}

// The recorded runs are those of the plain model: a row that its program
// still matches gives the same chain with every catch-up run cycle by cycle
// and dot by dot after every instruction, so the spans, events and deferred
// catch-ups that the test above checks against it change nothing.
TEST(Equivalence, RecordedRunsAreThoseOfThePlainModel) {
    if (getenv("QUILL_EQUIV_RECORD")) return;  // tools/equiv-record is writing the rows
    for (const reference& r : references) {
        char path[512];
        snprintf(path, sizeof path, "%s/%s.nes", QUILL_ROM_DIR, r.rom);
        if (file_hash(path) != r.rom_hash) continue;  // the test above fails for it
        std::vector<uint64_t> got = run(r, true);
        ASSERT_EQ(got.size(), (size_t)checkpoints);
        for (int i = 0; i < checkpoints; i++)
            if (got[(size_t)i] != r.at[i]) {
                ADD_FAILURE() << r.rom << " (variant " << r.variant << "): the plain model departs from the recorded run by frame "
                              << (i + 1) * (r.frames / checkpoints);
                break;
            }
    }
}

}  // namespace
