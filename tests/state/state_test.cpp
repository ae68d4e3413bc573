// The machine snapshot: exact layout, bit-for-bit continuation, refusals.
#include <gtest/gtest.h>
#include "core/apu.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "tests/result_block.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using image = std::vector<uint8_t>;

// The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot be
// used in a function that returns one.
image save() {
    image s(nes_state_bytes);
    EXPECT_EQ(nes_state_save(s.data(), s.size()), 0);
    return s;
}

// The pads follow a fixed sequence, so two runs of the same frames get the same input.
void run_frames(int n, std::vector<uint64_t>* hashes = nullptr) {
    for (int i = 0; i < n; i++) {
        // The input depends on the frame counter, which a load brings back, and not on i, so a
        // replay after a load gets the same pads. At frame 30 it is 30 * 37 = 1110, shifted to
        // 277, of which the low byte 21 is kept.
        nes_set_pad(0, (uint8_t)((ppu.frame * 37) >> 2));
        nes_run_frame();
        if (hashes) hashes->push_back(ppu_picture_hash());
    }
}

// Steps the interpreter as the frame run does, stopping between two instructions.
void run_instructions(int n) {
    for (int i = 0; i < n; i++) {
        // An interrupt that is waiting is taken before the next instruction. Stepping first would
        // run one instruction too many ahead of the handler.
        if (cpu.pending) cpu_take_interrupt();
        cpu_step();
    }
}

// Each test runs once for each ROM path given at the end of the file. The machine is global, so
// SetUp loads the cartridge anew and no test depends on what another left behind.
class State : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_EQ(nes_load(GetParam()), 0);
        // Gives the program time to start and write its result into work RAM, which the next check
        // reads.
        run_frames(30);
        ASSERT_TRUE(result_block_passed(cart.wram, "ok")) << "the test program did not start";
    }
};

// The offsets are written as plain numbers here, not with the STATE_ constants, so a block that
// moves together with its constant still fails. The blocks follow each other without gaps where
// their sizes show: RAM at 56 plus 2048 is 2104, work RAM at 7704 plus 8192 is 15896, and CHR RAM
// from there ends at 24088, leaving 8 bytes up to 24096.
TEST_P(State, LayoutTagVersionAndBlocks) {
    image s = save();
    EXPECT_EQ(nes_state_size(), 24096u);
    EXPECT_EQ(0, memcmp(s.data(), "1TRQ", 4));
    EXPECT_EQ(s[4], 2);
    EXPECT_EQ(s[5] | s[6] | s[7], 0);
    EXPECT_EQ(s[8], cpu.a);
    EXPECT_EQ(s[11], cpu.s);
    // The shift binds tighter than the or, so this is the low byte at 12 joined with the high byte
    // at 13.
    EXPECT_EQ(s[12] | s[13] << 8, cpu.pc);
    EXPECT_EQ(s[16], cpu.i);
    // Unused bytes are stored as zero. Images are compared byte by byte in these tests, so stray
    // values here would make equal machines look different.
    for (int i = 20; i < 24; i++) EXPECT_EQ(s[i], 0) << i;
    uint64_t cyc;
    memcpy(&cyc, &s[24], 8);
    EXPECT_EQ(cyc, cpu.cycles);
    EXPECT_EQ(0, memcmp(&s[56], ram, 2048));
    EXPECT_EQ(s[2104], ppu.ctrl);
    EXPECT_EQ(0, memcmp(&s[2104 + 524], ppu.palette, 32));
    EXPECT_EQ(0, memcmp(&s[2104 + 556], ppu.nt_ram, 4096));
    int32_t line;
    memcpy(&line, &s[2104 + 4660], 4);
    EXPECT_EQ(line, ppu.scanline);
    uint64_t clk;
    memcpy(&clk, &s[7328 + 96], 8);
    EXPECT_EQ(clk, apu.clock);
    uint32_t rate;
    memcpy(&rate, &s[7328 + 120], 4);
    EXPECT_EQ(rate, apu.sample_rate);
    EXPECT_EQ(s[7328 + 67], apu.dmc.enabled);
    EXPECT_EQ(s[7536 + 161], mapper.vs_latch);
    // The 96 bytes where the mapper's window pointers sit are stored as zero, since an address
    // means nothing in another run. A load has to rebuild the pointers from the registers.
    for (int i = 7536 + 40; i < 7536 + 136; i++) ASSERT_EQ(s[i], 0) << "window slot byte " << i;
    EXPECT_EQ(0, memcmp(&s[7704], cart.wram, 8192));
    EXPECT_EQ(0, memcmp(&s[15896], cart.chr_ram, 8192));
    EXPECT_EQ(s[24088], sys.pad[0]);
    EXPECT_EQ(s[24092], sys.strobe);
    EXPECT_EQ(s[24094] | s[24095], 0);
    // Saving twice, and saving right after a load, give the same bytes.
    EXPECT_EQ(save(), s);
    // Loading the machine's own image must change nothing that a save can see.
    ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
    EXPECT_EQ(save(), s);
}

// Runs on from a save for 40 frames, then loads the save and runs them again, comparing the
// picture after each frame and the whole machine at the end. The first point is between two
// frames, and the second is 1234 instructions further on, inside one.
TEST_P(State, LoadedSnapshotContinuesBitForBit) {
    struct { int frames; int steps; } points[] = {{0, 0}, {3, 1234}};
    for (auto p : points) {
        run_frames(p.frames);
        run_instructions(p.steps);
        image s = save();
        std::vector<uint64_t> ref_hashes;
        run_frames(40, &ref_hashes);
        image ref_end = save();
        // With a picture that never changed, equal hashes would prove nothing.
        ASSERT_NE(ref_hashes.front(), ref_hashes.back()) << "the picture should change";
        // Wander off, then come back.
        run_frames(5);
        ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
        std::vector<uint64_t> hashes;
        run_frames(40, &hashes);
        // The frame in progress at a mid-frame save was partly drawn before it.
        size_t from = p.steps ? 1 : 0;
        EXPECT_TRUE(std::equal(hashes.begin() + from, hashes.end(), ref_hashes.begin() + from)) << p.steps;
        // Unlike the pictures, the end state is compared in full for both points: a save in
        // mid-frame may cost one picture but no machine state.
        EXPECT_EQ(save(), ref_end) << p.steps;
    }
}

// An image must replace everything a reset or a power cycle sets, including what they leave
// different from each other. The first round resets, the second powers on.
TEST_P(State, LoadAcrossResetAndPower) {
    image s = save();
    std::vector<uint64_t> ref;
    run_frames(20, &ref);
    image ref_end = save();
    for (int power = 0; power < 2; power++) {
        if (power) nes_power();
        else nes_reset();
        // Seven frames from the new start take the machine well away from the saved moment before
        // the load.
        run_frames(7);
        ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
        std::vector<uint64_t> hashes;
        run_frames(20, &hashes);
        EXPECT_EQ(hashes, ref) << power;
        EXPECT_EQ(save(), ref_end) << power;
    }
}

TEST_P(State, SizesPendingFrameDoneAndStrobe) {
    // The buffer is 100 bytes longer than an image and filled with $EE, so a write past the
    // image's end, or one made by a refused save, shows up.
    image s(nes_state_bytes + 100, 0xEE);
    EXPECT_EQ(nes_state_save(s.data(), nes_state_bytes - 1), -1);
    EXPECT_EQ(s[0], 0xEE);                                  // nothing written
    EXPECT_EQ(nes_state_save(s.data(), s.size()), 0);
    EXPECT_EQ(s[nes_state_bytes], 0xEE);                    // only the image's bytes
    EXPECT_EQ(nes_state_load(s.data(), nes_state_bytes - 1), -1);
    EXPECT_STREQ(nes_state_error(), "short image");
    // A buffer longer than the image is accepted, and the success clears the message left by the
    // refusal before it.
    EXPECT_EQ(nes_state_load(s.data(), s.size()), 0);
    EXPECT_EQ(nes_state_error(), nullptr);
    EXPECT_EQ(nes_state_save(nullptr, nes_state_bytes), -1);
    EXPECT_EQ(nes_state_load(nullptr, nes_state_bytes), -1);

    // A strobe of 5 is not refused but comes back as 1, while the two flags set next are restored
    // as they are.
    s[STATE_STROBE] = 5;
    s[STATE_CPU + offsetof(cpu_state, pending)] = 1;
    s[STATE_PPU + offsetof(ppu_state, frame_done)] = 1;
    ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
    EXPECT_EQ(sys.strobe, 1);
    EXPECT_EQ(cpu.pending, 1);
    EXPECT_EQ(ppu.frame_done, 1);
    // The loaded image claims that a frame has just ended. If the run did not clear that flag
    // first it would stop at once, and the counter would not move.
    uint64_t f = ppu.frame;
    nes_run_frame();                                        // clears frame_done first
    EXPECT_EQ(ppu.frame, f + 1);
}

// The controller block: both pads, both shift registers, the strobe and the VS. coin and
// service bits are stored at the image's end and each comes back from it, whatever the
// machine held in between; the restored shift registers are what the ports shift out next.
TEST_P(State, ControllerPortsAndCoinsComeBackFromTheImage) {
    struct ports { uint8_t pad[2], shift[2], strobe, vs_coin; };
    // The two sets differ in every byte, so a field the load forgets keeps the other set's value
    // and is caught.
    const ports a = {{0x12, 0x34}, {0x56, 0x78}, 1, 5}, b = {{0x9A, 0xBC}, {0xA5, 0x3C}, 0, 2};
    auto set = [](const ports& p) {
        memcpy(sys.pad, p.pad, 2);
        memcpy(sys.shift, p.shift, 2);
        sys.strobe = p.strobe;
        sys.vs_coin = p.vs_coin;
    };
    // The order matters: the last image loaded is b's, whose strobe is low, and the port reads
    // after the loop need that. With the strobe high the shift registers would keep reloading from
    // the pads.
    for (auto [saved, between] : {std::pair{a, b}, {b, a}}) {
        set(saved);
        image s = save();
        const uint8_t block[6] = {saved.pad[0], saved.pad[1], saved.shift[0], saved.shift[1], saved.strobe, saved.vs_coin};
        EXPECT_EQ(0, memcmp(&s[24088], block, 6)) << "stored from strobe " << int(saved.strobe);
        set(between);
        ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
        EXPECT_EQ(sys.pad[0], saved.pad[0]);
        EXPECT_EQ(sys.pad[1], saved.pad[1]);
        EXPECT_EQ(sys.shift[0], saved.shift[0]);
        EXPECT_EQ(sys.shift[1], saved.shift[1]);
        EXPECT_EQ(sys.strobe, saved.strobe);
        EXPECT_EQ(sys.vs_coin, saved.vs_coin);
    }
    // Strobe low, as b left it: the next reads shift out $A5 and $3C, bit 0 first.
    for (int k = 0; k < 8; k++) {
        // Each read moves the register on by one bit, so port one gives 1, 0, 1, 0, 0, 1, 0, 1 for
        // $A5. The mask keeps only the pad's data bit, as the port's other bits carry other
        // things.
        EXPECT_EQ(mem_read_slow(0x4016) & 1, (0xA5 >> k) & 1) << "read " << k;
        EXPECT_EQ(mem_read_slow(0x4017) & 1, (0x3C >> k) & 1) << "read " << k;
    }
}

// T decides how many bytes are written, so callers name it. A plain 0x100 would be taken as an int
// and spill over into the entry after a 16-bit field. Copying with memcpy also works at offsets
// that are not aligned for T.
template <class T> void put(image& s, size_t off, T v) { memcpy(&s[off], &v, sizeof v); }
template <class T> T get(const image& s, size_t off) {
    T v;
    memcpy(&v, &s[off], sizeof v);
    return v;
}

// Gives a field's place in the image from its place in the struct, which holds because these
// blocks are stored in the struct's own layout. The argument may name a nested member such as
// pulse[0].duty.
#define PPU_AT(f) (STATE_PPU + offsetof(ppu_state, f))
#define APU_AT(f) (STATE_APU + offsetof(apu_state, f))

// Each case spoils one field of a good image and expects the refusal to name it. Many values are
// the first one out of range: scanline 262 where the last is 261, dot 341 where the last is 340,
// fine x 8 where three bits end at 7. Others break an agreement between fields: a changed CPU
// cycle count is reported as a bad dot clock, because the two are checked against each other.
TEST_P(State, BadImagesAreRefusedAndChangeNothing) {
    // The text must match the loader's message exactly. The lambdas capture nothing, which is what
    // lets them convert to plain function pointers.
    struct bad { const char* why; void (*spoil)(image&); };
    const bad cases[] = {
        {"wrong tag", [](image& s) { s[0] = 'Q'; }},
        {"wrong version", [](image& s) { put<uint32_t>(s, STATE_VERSION, 1); }},
        {"wrong version", [](image& s) { put<uint32_t>(s, STATE_VERSION, 3); }},
        {"cpu flag", [](image& s) { s[STATE_CPU + offsetof(cpu_state, c)] = 2; }},
        {"cpu flag", [](image& s) { s[STATE_CPU + offsetof(cpu_state, i_delay)] = 0xFF; }},
        {"cpu irq sources", [](image& s) { s[STATE_CPU + offsetof(cpu_state, irq)] = 8; }},
        {"name-table map", [](image& s) { put<uint16_t>(s, PPU_AT(nt_map) + 2, 0x100); }},
        {"name-table map", [](image& s) { put<uint16_t>(s, PPU_AT(nt_map) + 6, 0x1000); }},
        {"scanline", [](image& s) { put<int32_t>(s, PPU_AT(scanline), 262); }},
        {"scanline", [](image& s) { put<int32_t>(s, PPU_AT(scanline), -1); }},
        {"dot", [](image& s) { put<int32_t>(s, PPU_AT(dot), 341); }},
        {"ppu dot clock", [](image& s) { put<uint64_t>(s, PPU_AT(dot_clock), 0); }},
        {"ppu dot clock", [](image& s) { put<uint64_t>(s, PPU_AT(dot_clock), get<uint64_t>(s, PPU_AT(dot_clock)) + 100000); }},
        {"ppu dot clock", [](image& s) { put<uint64_t>(s, STATE_CPU + offsetof(cpu_state, cycles), ~0ull); }},
        {"fine x", [](image& s) { s[PPU_AT(fine_x)] = 8; }},
        {"fine x", [](image& s) { s[PPU_AT(line0_fine_x)] = 0x80; }},
        {"vram address", [](image& s) { put<uint16_t>(s, PPU_AT(v), 0x8000); }},
        {"write toggle", [](image& s) { s[PPU_AT(w)] = 2; }},
        {"palette byte", [](image& s) { s[PPU_AT(palette) + 5] = 0x40; }},
        {"sprite count", [](image& s) { s[PPU_AT(line_sprites)] = 65; }},
        {"sprite count", [](image& s) { s[PPU_AT(next_count)] = 200; }},
        {"pulse duty", [](image& s) { s[APU_AT(pulse[0].duty)] = 4; }},
        {"pulse step", [](image& s) { s[APU_AT(pulse[1].step)] = 8; }},
        {"pulse volume", [](image& s) { s[APU_AT(pulse[0].volume)] = 16; }},
        {"pulse envelope", [](image& s) { s[APU_AT(pulse[1].env_decay)] = 16; }},
        {"pulse sweep shift", [](image& s) { s[APU_AT(pulse[0].sweep_shift)] = 8; }},
        {"pulse period", [](image& s) { put<uint16_t>(s, APU_AT(pulse[0].period), 0x800); }},
        {"triangle step", [](image& s) { s[APU_AT(tri.step)] = 32; }},
        {"triangle linear counter", [](image& s) { s[APU_AT(tri.linear)] = 128; }},
        {"noise volume", [](image& s) { s[APU_AT(noise.volume)] = 200; }},
        {"noise period", [](image& s) { put<uint16_t>(s, APU_AT(noise.period), 0); }},
        {"noise shift register", [](image& s) { put<uint16_t>(s, APU_AT(noise.lfsr), 0); }},
        {"dmc level", [](image& s) { s[APU_AT(dmc.level)] = 128; }},
        {"dmc bit count", [](image& s) { s[APU_AT(dmc.bits)] = 0; }},
        {"dmc rate", [](image& s) { s[APU_AT(dmc.rate_index)] = 16; }},
        {"dmc length", [](image& s) { put<uint16_t>(s, APU_AT(dmc.remaining), 0xFFFF); }},
        {"frame counter", [](image& s) { put<uint32_t>(s, APU_AT(frame_counter), 40000); }},
        {"frame counter delay", [](image& s) { put<int32_t>(s, APU_AT(frame_delay), -1); }},
        {"frame counter delay", [](image& s) { put<int32_t>(s, APU_AT(frame_delay), 5); }},
        {"sample rate", [](image& s) { put<uint32_t>(s, APU_AT(sample_rate), 0); }},
        {"resampling accumulator", [](image& s) { put<uint64_t>(s, APU_AT(rate_acc), 1789773); }},
        {"mix count", [](image& s) { put<uint32_t>(s, APU_AT(mix_count), 0xFFFFFFFF); }},
        {"mix sum", [](image& s) { put<double>(s, APU_AT(mix_sum), std::numeric_limits<double>::quiet_NaN()); }},
        {"filter state", [](image& s) { put<double>(s, APU_AT(hp90_out), std::numeric_limits<double>::infinity()); }},
        {"filter state", [](image& s) { put<double>(s, APU_AT(lp_out), -1e9); }},
        {"ring index", [](image& s) { put<uint32_t>(s, APU_AT(ring_write), 65536); }},
        {"ring index", [](image& s) { put<uint32_t>(s, APU_AT(ring_read), 0x80000000u); }},
        {"apu clock", [](image& s) { put<uint64_t>(s, APU_AT(clock), 0); }},
        {"mmc1 shift register", [](image& s) { s[STATE_MAPPER + offsetof(mapper_state, mmc1_count)] = 5; }},
        {"mmc1 shift register", [](image& s) { s[STATE_MAPPER + offsetof(mapper_state, mmc1_shift)] = 0x20; }},
    };
    const image good = save();
    for (const bad& c : cases) {
        // Moves the live machine away from the good image, so a load that copied some blocks
        // before refusing would be seen. Without it both could hold the same bytes.
        run_frames(1);
        const image live = save();
        // Compared on its own because a saved image has zeros in place of the window pointers, so
        // comparing images would miss a pointer that changed.
        const mapper_state live_mapper = mapper;
        image s = good;
        c.spoil(s);
        EXPECT_EQ(nes_state_load(s.data(), s.size()), -1) << c.why;
        EXPECT_STREQ(nes_state_error(), c.why);
        EXPECT_EQ(save(), live) << c.why;
        EXPECT_EQ(0, memcmp(&mapper, &live_mapper, sizeof mapper)) << c.why;
    }
    // The image all the cases were made from still loads after them, so each refusal came from the
    // spoiled field.
    EXPECT_EQ(nes_state_load(good.data(), good.size()), 0);
}

// A banked board (the sandbox tests' MMC1 program): the window pointers are
// rebuilt from the restored registers, not taken from the image.
TEST(StateBoards, WindowsAreRebuiltFromTheRegisters) {
    ASSERT_EQ(nes_load(QUILL_ROM_DIR "/sandbox_sub.nes"), 0);
    run_frames(2);
    mapper.mmc1_prg = 1;
    // Setting the register field does not move the windows by itself. They follow only when the
    // pointers are worked out again.
    mapper_update_pointers();
    image s = save();
    uint8_t* bank1 = mapper.prg_ptr[0];
    mapper.mmc1_prg = 0;
    mapper_update_pointers();
    // Makes sure the windows really moved to another bank, or the check after the load would pass
    // without a rebuild.
    ASSERT_NE(mapper.prg_ptr[0], bank1);
    ASSERT_EQ(nes_state_load(s.data(), s.size()), 0);
    EXPECT_EQ(mapper.prg_ptr[0], bank1);
    EXPECT_EQ(mapper.mmc1_prg, 1);
    // Banks are 16 KiB here, so bank 1 starts $4000 bytes into the PRG data.
    EXPECT_EQ(mapper.prg_ptr[0], cart.prg + 0x4000);
}

// Without this the TEST_P bodies above would not run at all. Each of them runs once for each of
// the two ROMs.
INSTANTIATE_TEST_SUITE_P(Boards, State,
                         ::testing::Values(QUILL_ROM_DIR "/state_render.nes", QUILL_ROM_DIR "/state_render_vs.nes"));

} // namespace
