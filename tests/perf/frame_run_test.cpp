// The frame run, which brings the devices up only where the CPU could tell,
// against the same frames stepped with a catch-up after every instruction:
// the same machine after every frame, and hooks that see the same machine.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/cpu_idle.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint64_t> hook_log;

// What a hook can see of the devices, and a change it makes (a hook may change RAM).
void observe(uint16_t pc) {
    const uint64_t v[] = {pc,
                          cpu.cycles,
                          ppu.dot_clock,
                          (uint64_t)ppu.scanline << 16 | (uint64_t)ppu.dot,
                          (uint64_t)ppu.status << 16 | ppu.v,
                          apu.clock,
                          apu.frame_counter,
                          apu.mix_count,
                          (uint64_t)cpu.irq << 8 | cpu.nmi,
                          ppu.framebuffer[256 * (ppu.scanline < 240 ? ppu.scanline : 0)]};
    hook_log.insert(hook_log.end(), v, v + sizeof v / sizeof v[0]);
    ram[0x7FF]++;
}

struct frames {
    std::vector<uint8_t> states;
    std::vector<uint8_t> pictures;
    std::vector<int16_t> samples;
    std::vector<uint64_t> hooks;
};

// lazy: the frame run; else every instruction stepped and caught up after it,
// by the plain per-dot and per-cycle models of the devices when plain is set.
// `setup`, when given, runs after the load and the hooks (a test's own hooks).
frames run(const char* rom, bool hooks, bool lazy, int count, bool plain = false,
           const std::function<void()>& setup = {}) {
    // A test program by name, or an image made by the test by its path.
    std::string path = strchr(rom, '/') ? std::string(rom) : std::string(QUILL_ROM_DIR) + "/" + rom + ".nes";
    sys.native = 0;
    sys.pc_hook = nullptr;
    sys.patch_hook = nullptr;
    memset(sys_patch_map, 0, sizeof sys_patch_map);
    EXPECT_EQ(nes_load(path.c_str()), 0) << path;
    apu_flush_samples();
    if (hooks) {
        // The three vectors' targets for the exec hook, every 5th address for the patch hook.
        const uint8_t* w = mapper.prg_ptr[3];
        for (int i = 0; i < 3; i++) sys.watch_pc[i] = (uint16_t)(w[0x1FFA + 2 * i] | w[0x1FFB + 2 * i] << 8);
        sys.pc_hook = observe;
        for (uint32_t pc = 0x8000; pc < 0x10000; pc += 5) sys_patch_map[pc >> 3] |= (uint8_t)(1 << (pc & 7));
        sys.patch_hook = observe;
    }
    if (setup) setup();
    hook_log.clear();
    ppu_plain_dots = plain ? 1 : 0;
    apu_plain_cycles = plain ? 1 : 0;
    frames out;
    std::vector<uint8_t> image(nes_state_bytes);
    std::vector<int16_t> buf(apu_ring_size);
    for (int f = 0; f < count; f++) {
        nes_set_pad(0, (uint8_t)(f * 29 + (f >> 4)));
        nes_set_vs_coin((uint8_t)((f >> 3) & 3));
        if (lazy) {
            nes_run_frame();
        } else {
            ppu.frame_done = 0;
            do {
                if (cpu.pending) cpu_take_interrupt();
                cpu_step();
            } while (!ppu.frame_done);
        }
        EXPECT_EQ(nes_state_save(image.data(), image.size()), 0);
        out.states.insert(out.states.end(), image.begin(), image.end());
        out.pictures.insert(out.pictures.end(), ppu.framebuffer, ppu.framebuffer + sizeof ppu.framebuffer);
        uint32_t n = apu_read_samples(buf.data(), apu_ring_size);
        out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + n);
    }
    out.hooks = hook_log;
    ppu_plain_dots = 0;
    apu_plain_cycles = 0;
    sys.pc_hook = nullptr;
    sys.patch_hook = nullptr;
    memset(sys_patch_map, 0, sizeof sys_patch_map);
    return out;
}

struct frame_case {
    const char* rom;
    bool hooks;
};

void PrintTo(const frame_case& c, std::ostream* os) { *os << c.rom << (c.hooks ? " with hooks" : ""); }

class FrameRun : public ::testing::TestWithParam<frame_case> {};

TEST_P(FrameRun, SameMachineAsCatchingUpAfterEveryInstruction) {
    const frame_case& c = GetParam();
    frames want = run(c.rom, c.hooks, false, 120);
    frames got = run(c.rom, c.hooks, true, 120);
    ASSERT_EQ(want.states.size(), got.states.size());
    for (size_t i = 0; i < want.states.size(); i++)
        if (want.states[i] != got.states[i]) {
            FAIL() << "frame " << i / nes_state_bytes << ", snapshot byte " << i % nes_state_bytes;
        }
    EXPECT_TRUE(want.pictures == got.pictures);
    EXPECT_TRUE(want.samples == got.samples);
    EXPECT_TRUE(want.hooks == got.hooks);
    if (c.hooks) {
        EXPECT_GT(want.hooks.size(), 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameRun,
                         ::testing::Values(frame_case{"ppu_bench", false}, frame_case{"ppu_bench", true},
                                           frame_case{"perf_sound", true}, frame_case{"ppu_mmc3", true},
                                           frame_case{"state_render_vs", true}, frame_case{"ppu_sprite0", true},
                                           frame_case{"ppu_vbl", true}, frame_case{"apu_irq", true},
                                           frame_case{"ppu_dma", true},
                                           frame_case{"perf_lag", false}, frame_case{"perf_lag", true},
                                           frame_case{"bench_split", true}, frame_case{"bench_split_vs", false},
                                           frame_case{"bench_mmc3", false},
                                           frame_case{"bench_mmc3", true}, frame_case{"perf_storm", false},
                                           frame_case{"perf_storm", true},
                                           frame_case{"bench_raster", false}, frame_case{"bench_raster_mmc3", true},
                                           frame_case{"bench_idle", false}, frame_case{"bench_idle", true},
                                           frame_case{"bench_poll", true}),
                         [](const auto& test_info) {
                             return std::string(test_info.param.rom) + (test_info.param.hooks ? "_hooks" : "");
                         });

// Raster loads: register writes on every line at dots that move from frame
// to frame (mask, scroll, control, palette and OAM writes in the picture,
// sprite size switched under the evaluation, scanline IRQs on the MMC3), the
// frame run with the PPU's fast paths against the plain per-dot model: the
// same snapshot, picture and samples after every frame.
class RasterRun : public ::testing::TestWithParam<const char*> {};

TEST_P(RasterRun, SameMachineAsThePlainModelAfterEveryFrame) {
    frames want = run(GetParam(), false, false, 60, true);
    frames got = run(GetParam(), false, true, 60);
    ASSERT_EQ(want.states.size(), got.states.size());
    for (size_t i = 0; i < want.states.size(); i++)
        if (want.states[i] != got.states[i]) {
            FAIL() << "frame " << i / nes_state_bytes << ", snapshot byte " << i % nes_state_bytes;
        }
    for (size_t i = 0; i < want.pictures.size(); i++)
        if (want.pictures[i] != got.pictures[i]) {
            FAIL() << "frame " << i / sizeof ppu.framebuffer << ", pixel " << i % sizeof ppu.framebuffer;
        }
    EXPECT_TRUE(want.samples == got.samples);
    // The program reached its kernel: it says so once set up.
    EXPECT_EQ(cart.wram[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, RasterRun, ::testing::Values("bench_raster", "bench_raster_mmc3"),
                         [](const auto& test_info) { return std::string(test_info.param); });

// The PPU's next event is a promise the frame run builds on: nothing the CPU
// can notice without a register access comes before it, the MMC3's IRQ
// included. Checked every 89 instructions over the MMC3 programs' frames, where
// the counter runs under 8x8 and 8x16 sprites from both tables, register
// writes and IRQs: the PPU run on its own from there up to the dot it
// announced raises no IRQ (the machine is then put back).
TEST(NextEvent, NoMapperIrqBeforeTheDotThePpuAnnounces) {
    for (const char* name : {"bench_mmc3", "bench_raster_mmc3"}) {
        SCOPED_TRACE(name);
        sys.native = 0;
        ASSERT_EQ(nes_load((std::string(QUILL_ROM_DIR) + "/" + name + ".nes").c_str()), 0);
        std::vector<uint8_t> image(nes_state_bytes);
        int checks = 0, early = 0;
        for (int f = 0; f < 40; f++) {
            ppu.frame_done = 0;
            long i = 0;
            do {
                if (cpu.pending) cpu_take_interrupt();
                cpu_step();
                if (++i % 89 || (cpu.irq & IRQ_MAPPER)) continue;
                const uint64_t due = ppu_next_event_dot();
                ASSERT_EQ(nes_state_save(image.data(), image.size()), 0);
                ppu_run_to(due);
                if (cpu.irq & IRQ_MAPPER) {
                    ADD_FAILURE() << "frame " << f << ": IRQ at cycle " << cpu.irq_cycle << ", announced dot " << due
                                  << " (cycle " << due / 3 << ")";
                    if (++early > 5) return;
                }
                ASSERT_EQ(nes_state_load(image.data(), image.size()), 0);
                checks++;
            } while (!ppu.frame_done);
        }
        EXPECT_GT(checks, 2000);
        EXPECT_EQ(cart.wram[0], 0);
    }
}

// Wait loops of every shape the frame run counts instead of running: the
// cell in zero page or absolute, BEQ or BNE, the branch within its page or
// across it. Each image is made here: the main loop waits on $10 and sets it
// back, the NMI handler sets it to end the wait.
struct wait_case {
    const char* name;
    bool absolute, bne, cross;
};

void PrintTo(const wait_case& c, std::ostream* os) { *os << c.name; }

// A program of 16 KiB at $C000 (reset at $C000, NMI at $C400, IRQ at $C500), filled with
// NOPs around the code `build` puts in, with 8 KiB of CHR whose every row has pixels. With
// `mmc3`, 32 KiB for the MMC3 (mapper 4): `build` puts bank b's bytes at (b << 16) + the
// address the bank has at $8000, the fixed last bank at $E000.
using put_fn = std::function<void(uint32_t, std::initializer_list<uint8_t>)>;

std::string write_image(const char* name, const std::function<void(const put_fn&)>& build, bool mmc3 = false) {
    const size_t prg_size = mmc3 ? 32768 : 16384;
    std::vector<uint8_t> img(16 + prg_size + 8192, 0xEA);
    const uint8_t head[16] = {'N', 'E', 'S', 0x1A, (uint8_t)(prg_size / 16384), 1, (uint8_t)(mmc3 ? 0x40 : 0), 0};
    memcpy(img.data(), head, 16);
    uint8_t* prg = img.data() + 16;
    put_fn put = [&](uint32_t at, std::initializer_list<uint8_t> b) {
        // NROM: $C000-$FFFF; MMC3: bank (at >> 16) of 8 KiB, or the fixed banks at $C000 up
        size_t o = !mmc3 ? (at & 0xFFFF) - 0xC000
                   : (at & 0xFFFF) >= 0xC000 ? 0x4000 + ((at & 0xFFFF) - 0xC000)
                                             : (at >> 16) * 0x2000 + (at & 0x1FFF);
        for (uint8_t v : b) prg[o++] = v;
    };
    put(0xC400, {0x40});
    put(0xC500, {0x40});
    put(0xFFFA, {0x00, 0xC4, 0x00, 0xC0, 0x00, 0xC5});
    build(put);
    std::string path = testing::TempDir() + "idle_" + name + ".nes";
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f != nullptr) << path;
    if (f) {
        fwrite(img.data(), 1, img.size(), f);
        fclose(f);
    }
    return path;
}

// Snapshots of every frame alike, or the first frame and byte where they differ.
void expect_same_states(const frames& want, const frames& got) {
    ASSERT_EQ(want.states.size(), got.states.size());
    for (size_t i = 0; i < want.states.size(); i++)
        if (want.states[i] != got.states[i])
            FAIL() << "frame " << i / nes_state_bytes << ", snapshot byte " << i % nes_state_bytes;
}

std::string write_wait_image(const wait_case& c) {
    return write_image(c.name, [&](const put_fn& put) {
        const uint8_t idle = c.bne ? 1 : 0, ends = c.bne ? 0 : 1;
        const int len = c.absolute ? 3 : 2;
        const uint16_t wait = c.cross ? (uint16_t)(0xC200 - len - 1) : 0xC180;  // the branch's next address past the page
        // reset: stack, NMI on, the cell idle, into the wait
        put(0xC000, {0x78, 0xA2, 0xFF, 0x9A, 0xA9, idle, 0x85, 0x10, 0xA9, 0x80, 0x8D, 0x00, 0x20,
                     0x4C, (uint8_t)wait, (uint8_t)(wait >> 8)});
        if (c.absolute) put(wait, {0xAD, 0x10, 0x00});
        else put(wait, {0xA5, 0x10});
        put((uint16_t)(wait + len), {(uint8_t)(c.bne ? 0xD0 : 0xF0), (uint8_t)-(len + 2)});
        // after the wait: some work, the cell idle again, back to the wait
        put((uint16_t)(wait + len + 2), {0xE6, 0x11, 0xA9, idle, 0x85, 0x10, 0x4C, (uint8_t)wait, (uint8_t)(wait >> 8)});
        // NMI: end the wait
        put(0xC400, {0x48, 0xA9, ends, 0x85, 0x10, 0x68, 0x40});
    });
}

class WaitLoop : public ::testing::TestWithParam<wait_case> {};

TEST_P(WaitLoop, SameMachineAsRunningEveryPass) {
    const std::string path = write_wait_image(GetParam());
    uint64_t instructions[2];
    frames both[2];
    for (int lazy = 0; lazy < 2; lazy++) {
        sys.instructions = 0;
        uint64_t counted = idle_passes;
        both[lazy] = run(path.c_str(), false, lazy != 0, 30);
        instructions[lazy] = sys.instructions;
        if (lazy) {
            EXPECT_GT(idle_passes, counted) << "no pass was counted";
        }
    }
    remove(path.c_str());
    ASSERT_EQ(both[0].states.size(), both[1].states.size());
    for (size_t i = 0; i < both[0].states.size(); i++)
        if (both[0].states[i] != both[1].states[i])
            FAIL() << "frame " << i / nes_state_bytes << ", snapshot byte " << i % nes_state_bytes;
    EXPECT_EQ(instructions[0], instructions[1]);
    // The main loop went round once a frame.
    EXPECT_GE(ram[0x11], 28);
}

// Idle loops of the other shapes, each with what ends it: the main loop counts its rounds
// in $11, the NMI handler in $12 (at least `rounds` in 30 frames in the cell `counts`). The
// program's own set-up
// at $C080 follows the shared start at $C000 (SEI, CLD, the stack) and goes to $C100.
struct shape_case {
    const char* name;
    void (*build)(const put_fn& put);
    int rounds;
    uint8_t counts = 0x11;
};

void PrintTo(const shape_case& c, std::ostream* os) { *os << c.name; }

constexpr uint8_t nmi_on[] = {0xA9, 0x80, 0x8D, 0x00, 0x20};   // LDA #$80, STA $2000

// A delay loop, LDX/LDY #start, then the step and a branch back to it, at `at`; NMIs count.
template <uint8_t load, uint8_t start, uint8_t step, uint8_t branch, uint16_t at = 0xC100>
void delay_loop(const put_fn& put) {
    put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, (uint8_t)at, (uint8_t)(at >> 8)});
    put(at, {load, start, step, branch, 0xFD, 0xE6, 0x11, 0x4C, (uint8_t)at, (uint8_t)(at >> 8)});
    put(0xC400, {0xE6, 0x12, 0x40});
}

const shape_case shape_cases[] = {
    // JMP * under NMI: the NMI handler does the frame's work.
    {"jmp_self", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0x4C, 0x00, 0xC1});
         put(0xC400, {0xE6, 0x11, 0x40});
     }, 28},
    // LDA cell; BPL: the NMI handler sets bit 7.
    {"lda_bpl", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0xA5, 0x10, 0x10, 0xFC, 0xE6, 0x11, 0xA9, 0x00, 0x85, 0x10, 0x4C, 0x00, 0xC1});
         put(0xC400, {0x48, 0xA9, 0x80, 0x85, 0x10, 0x68, 0x40});
     }, 28},
    // LDA cell; BMI: the NMI handler clears it.
    {"lda_bmi", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x85, 0x10, 0x8D, 0x00, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0xAD, 0x10, 0x00, 0x30, 0xFB, 0xE6, 0x11, 0xA9, 0x80, 0x85, 0x10, 0x4C, 0x00, 0xC1});
         put(0xC400, {0x48, 0xA9, 0x00, 0x85, 0x10, 0x68, 0x40});
     }, 28},
    // LDA counter, then CMP counter; BEQ until the NMI handler counts on.
    {"cmp_beq", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0xA5, 0x10, 0xC5, 0x10, 0xF0, 0xFC, 0xE6, 0x11, 0x4C, 0x00, 0xC1});
         put(0xC400, {0xE6, 0x10, 0x40});
     }, 28},
    // LDA cell; AND #$40; BEQ: the NMI handler sets bit 6.
    {"and_beq", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0xA5, 0x10, 0x29, 0x40, 0xF0, 0xFA, 0xE6, 0x11, 0xA9, 0x00, 0x85, 0x10, 0x4C, 0x00, 0xC1});
         put(0xC400, {0x48, 0xA9, 0x40, 0x85, 0x10, 0x68, 0x40});
     }, 28},
    // LDA $2002; BPL, NMI off: the vertical blank's flag.
    {"status_lda_bpl", [](const put_fn& put) {
         put(0xC080, {0x4C, 0x00, 0xC1});
         put(0xC100, {0xAD, 0x02, 0x20, 0x10, 0xFB, 0xE6, 0x11, 0x4C, 0x00, 0xC1});
     }, 20},
    // BIT $2002; BPL, with rendering on.
    {"status_bit_bpl", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x1E, 0x8D, 0x01, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0x2C, 0x02, 0x20, 0x10, 0xFB, 0xE6, 0x11, 0x4C, 0x00, 0xC1});
     }, 20},
    // The sprite-0 split: after the blank, sprite 0 from page 2 by DMA, BIT $2002; BVS until
    // the last hit is cleared, BIT $2002; BVC until sprite 0 (Y 100, X 100) meets the
    // background.
    {"sprite0", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x64, 0x8D, 0x00, 0x02, 0x8D, 0x03, 0x02, 0xA9, 0x00, 0x8D, 0x01, 0x02, 0x8D, 0x02, 0x02,
                      0xA2, 0x04, 0xA9, 0xFF, 0x9D, 0x00, 0x02, 0xE8, 0xD0, 0xFA,         // the other sprites hidden
                      0xA9, 0x1E, 0x8D, 0x01, 0x20, 0x4C, 0x00, 0xC1});
         put(0xC100, {0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x02, 0x8D, 0x14, 0x40,
                      0x2C, 0x02, 0x20, 0x70, 0xFB, 0x2C, 0x02, 0x20, 0x50, 0xFB, 0xE6, 0x11, 0x4C, 0x00, 0xC1});
     }, 20},
    // Delays under NMIs: each step and branch, and a branch whose return crosses a page.
    {"dex_bne", delay_loop<0xA2, 0xC8, 0xCA, 0xD0>, 28, 0x12},
    {"dey_bne", delay_loop<0xA0, 0x00, 0x88, 0xD0>, 28, 0x12},
    {"inx_bne", delay_loop<0xA2, 0x20, 0xE8, 0xD0>, 28, 0x12},
    {"dex_bpl", delay_loop<0xA2, 0x7F, 0xCA, 0x10>, 28, 0x12},
    {"iny_bmi", delay_loop<0xA0, 0x80, 0xC8, 0x30>, 28, 0x12},
    {"dex_bne_cross", delay_loop<0xA2, 0xC8, 0xCA, 0xD0, 0xC1FD>, 28, 0x12},
    // An IRQ storm: the frame counter's flag stands and the IRQ handler is a lone RTI; the
    // NMI handler clears the flag, and the main loop runs until the flag comes again.
    {"irq_storm", [](const put_fn& put) {
         put(0xC080, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x00, 0x8D, 0x17, 0x40, 0x58, 0x4C, 0x00, 0xC1});
         put(0xC100, {0xE6, 0x11, 0x4C, 0x00, 0xC1});
         put(0xC400, {0x2C, 0x15, 0x40, 0xE6, 0x12, 0x40});
     }, 28},
};

class IdleLoop : public ::testing::TestWithParam<shape_case> {};

// Counted passes leave the machine as the passes run, frame by frame; hooks that watch the
// loop's instructions (every fifth address) see every pass run.
TEST_P(IdleLoop, CountedPassesLeaveTheMachineAsRunningThem) {
    const shape_case& c = GetParam();
    const std::string path = write_image(c.name, [&](const put_fn& put) {
        put(0xC000, {0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0x4C, 0x80, 0xC0});
        c.build(put);
    });
    for (bool hooks : {false, true}) {
        uint64_t instructions[2];
        frames both[2];
        for (int lazy = 0; lazy < 2; lazy++) {
            sys.instructions = 0;
            uint64_t counted = idle_passes;
            both[lazy] = run(path.c_str(), hooks, lazy != 0, 30);
            instructions[lazy] = sys.instructions;
            if (lazy && !hooks) {
                EXPECT_GT(idle_passes, counted) << "no pass was counted";
            }
            if (lazy) {
                EXPECT_GE(ram[c.counts], c.rounds) << "the program did not run as meant";
            }
        }
        ASSERT_EQ(both[0].states.size(), both[1].states.size());
        for (size_t i = 0; i < both[0].states.size(); i++)
            if (both[0].states[i] != both[1].states[i])
                FAIL() << (hooks ? "with hooks: " : "") << "frame " << i / nes_state_bytes << ", snapshot byte "
                       << i % nes_state_bytes;
        EXPECT_EQ(instructions[0], instructions[1]);
        EXPECT_TRUE(both[0].hooks == both[1].hooks);
    }
    remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shapes, IdleLoop, ::testing::ValuesIn(shape_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

INSTANTIATE_TEST_SUITE_P(Shapes, WaitLoop,
                         ::testing::Values(wait_case{"zp_beq", false, false, false}, wait_case{"zp_bne", false, true, false},
                                           wait_case{"abs_beq", true, false, false}, wait_case{"abs_bne", true, true, false},
                                           wait_case{"zp_beq_cross", false, false, true},
                                           wait_case{"abs_bne_cross", true, true, true}));

}  // namespace

namespace {

// The frame run reads its code through a window on the PC's bank: a bank switched under
// the running code is read from the new bank at once. Bank 0 at $8000 switches $8000 to
// bank 1 and goes on at the next address, where bank 1 counts in $11 (bank 0 would count in
// $10); the fixed bank at $E000 switches bank 0 back in and jumps to $8000 again.
TEST(FrameRunCode, ReadFromTheBankSwitchedUnderIt) {
    const std::string path = write_image("bank_switch", [](const put_fn& put) {
        put(0xE000, {0x78, 0xA2, 0xFF, 0x9A,                            // SEI, the stack
                     0xA9, 0x06, 0x8D, 0x00, 0x80, 0xA9, 0x00, 0x8D, 0x01, 0x80,  // R6 = bank 0
                     0x4C, 0x00, 0x80});
        for (uint32_t bank : {0u, 1u})
            put(bank << 16 | 0x8000, {0xA9, 0x06, 0x8D, 0x00, 0x80, 0xA9, 0x01, 0x8D, 0x01, 0x80,  // R6 = bank 1
                                      0xE6, (uint8_t)(0x10 + bank), 0x4C, 0x04, 0xE0});
        put(0xFFFA, {0x00, 0xC4, 0x00, 0xE0, 0x00, 0xC5});
    }, true);
    frames want = run(path.c_str(), false, false, 3);
    frames got = run(path.c_str(), false, true, 3);
    remove(path.c_str());
    expect_same_states(want, got);
    EXPECT_EQ(ram[0x10], 0);
    EXPECT_GT(ram[0x11], 0);
}

// A JAM in the frame run: each step then adds two cycles and does nothing else, frames
// still complete, and the NMI still enters, frame by frame as stepped.
TEST(FrameRunCode, JammedCpuAsStepped) {
    const std::string path = write_image("jam", [](const put_fn& put) {
        put(0xC000, {0x78, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20,   // NMI on
                     0xA5, 0x12, 0xC9, 0x05, 0x90, 0xFA, 0x02});              // after 5 NMIs, JAM
        put(0xC400, {0xE6, 0x12, 0x40});
    });
    sys.instructions = 0;
    frames want = run(path.c_str(), false, false, 12);
    const uint64_t stepped = sys.instructions;
    sys.instructions = 0;
    frames got = run(path.c_str(), false, true, 12);
    remove(path.c_str());
    expect_same_states(want, got);
    EXPECT_EQ(sys.instructions, stepped);
    EXPECT_EQ(cpu.jammed, 1);
    EXPECT_EQ(ram[0x12], 5) << "the handler ran after the JAM";
}

int register_hook_calls;

// A hook that changes the registers (A, X and the carry), as the game's hooks may, and
// takes itself away after 40 calls.
void change_registers(uint16_t) {
    cpu.a = (uint8_t)(cpu.a + 0x21);
    cpu.x++;
    cpu.c = 1;
    if (++register_hook_calls == 40) sys.pc_hook = nullptr;
}

// A patch hook that stands for the JMP under it: the PC it sets is where the run goes on.
void replace_jump(uint16_t) { cpu.pc = 0xC004; }

// The frame run keeps the registers in locals: what a hook changes in them is what the next
// instructions see, as when stepped. The loop ORs A into $10, stores X in $12 and adds the
// carry into $13; the hook at its ORA adds $21 to A, steps X and sets the carry for 40
// passes (X from $FF), and the patch hook on its JMP (to a JAM) sends the PC back itself.
TEST(FrameRunCode, HooksChangeTheRegistersAsStepped) {
    const std::string path = write_image("hook_registers", [](const put_fn& put) {
        put(0xC000, {0x78, 0xA2, 0xFF, 0x9A,        // SEI, the stack
                     0xA9, 0x00, 0x05, 0x10, 0x85, 0x10,  // LDA #0, ORA $10, STA $10
                     0x86, 0x12,                    // STX $12
                     0xA9, 0x00, 0x2A, 0x65, 0x13, 0x85, 0x13,  // LDA #0, ROL A, ADC $13, STA $13
                     0x4C, 0x16, 0xC0,              // JMP $C016, under the patch hook
                     0x02});                        // JAM
    });
    const auto hooks = [] {
        register_hook_calls = 0;
        for (uint16_t& w : sys.watch_pc) w = 0xC006;
        sys.pc_hook = change_registers;
        sys_patch_map[0xC013 >> 3] |= (uint8_t)(1 << (0xC013 & 7));
        sys.patch_hook = replace_jump;
    };
    sys.instructions = 0;
    frames want = run(path.c_str(), false, false, 3, false, hooks);
    const uint64_t stepped = sys.instructions;
    sys.instructions = 0;
    frames got = run(path.c_str(), false, true, 3, false, hooks);
    remove(path.c_str());
    expect_same_states(want, got);
    EXPECT_EQ(sys.instructions, stepped);
    EXPECT_EQ(register_hook_calls, 40);
    EXPECT_EQ(ram[0x10], 0x21);
    EXPECT_EQ(ram[0x12], 0x27) << "X from $FF stepped 40 times";
    EXPECT_EQ(ram[0x13], 40) << "the carry of each hooked pass";
    EXPECT_EQ(cpu.jammed, 0) << "the JMP under the patch hook ran";
}

}  // namespace
