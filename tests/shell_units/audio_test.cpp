// The audio path end to end on SDL's disk driver: what reaches the device is the
// machine's own samples, after the prefill, at the volume asked for.
#include "shell/view/audio_out.h"
#include "core/apu.h"
#include "core/sys.h"
#include "dumps/cart_load.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The samples waiting in the APU's ring, without taking them.
std::vector<int16_t> peek_ring() {
    std::vector<int16_t> v;
    for (uint32_t i = apu.ring_read; i != apu.ring_write; i = (i + 1) & 0xFFFF) v.push_back(apu_ring[i]);
    return v;
}

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

// Waits like the paced loop would, so the queue neither runs dry nor overflows.
void wait_queue_below(int ms) {
    for (int i = 0; i < 2000 && audio_out_queued_ms() >= ms; i++) SDL_Delay(1);
}

TEST(AudioOut, ABaseRateWithoutADevice) {
    // Test modes never open the device: the APU must still produce samples at 48 kHz.
    apu.sample_rate = 12345;
    audio_out_pump(1, 100);
    EXPECT_EQ(48000u, apu.sample_rate);
    EXPECT_EQ(48000, audio_out_rate());
    EXPECT_EQ(0, audio_out_queued_ms());
}

TEST(AudioOut, TheMachinesSamplesReachTheDevice) {
    std::string raw = std::string(::testing::TempDir()) + "quill_audio_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    apu_set_sample_rate(48000);
    ASSERT_EQ(0, nes_load(QUILL_ROM_DIR "/shell_demo.nes"));
    ASSERT_EQ(1, audio_out_init(48000, 1));
    EXPECT_GT(audio_out_queued_ms(), 0);   // the prefill

    std::vector<int16_t> expected;
    int min_rate = 1 << 30, max_rate = 0;
    for (int f = 0; f < 90; f++) {
        nes_run_frame();
        int volume = f < 60 ? 100 : 50;
        for (int16_t s : peek_ring()) expected.push_back((int16_t)(s * volume / 100));
        audio_out_pump(0, volume);
        if (f >= 30) {
            min_rate = std::min(min_rate, audio_out_rate());
            max_rate = std::max(max_rate, audio_out_rate());
        }
        wait_queue_below(32);
    }
    // Fast-forward frames are not heard and run at the nominal rate.
    for (int f = 0; f < 8; f++) {
        nes_run_frame();
        audio_out_pump(1, 100);
    }
    EXPECT_EQ(48000, audio_out_rate());
    wait_queue_below(1);
    // The queue is empty: what the device took is in its buffer (512 samples) or in the
    // file. Once the file has grown by two buffers more, it holds everything (waited for
    // against a hang only: the device takes its samples in real time).
    const long taken = file_size(raw);
    for (int i = 0; i < 10000 && file_size(raw) < taken + 2 * 512 * 2; i++) SDL_Delay(1);
    audio_out_shutdown();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    // The queue was held near its target, so the rate stayed within the control's range.
    EXPECT_GE(min_rate, 47400);
    EXPECT_LE(max_rate, 48600);

    FILE* f = fopen(raw.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<int16_t> got;
    int16_t buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, f)) > 0) got.insert(got.end(), buf, buf + n);
    fclose(f);
    remove(raw.c_str());

    ASSERT_GT(expected.size(), 90u * 700);
    size_t nonzero = 0;
    for (int16_t s : expected) nonzero += s != 0;
    ASSERT_GT(nonzero, expected.size() / 4) << "the test cartridge's tone is missing";
    // SDL may play silence before the prefill; the prefill (20 ms) then the samples follow.
    size_t start = 0;
    while (start < got.size() && got[start] == 0) start++;
    size_t first = 0;
    while (first < expected.size() && expected[first] == 0) first++;
    ASSERT_LT(first, expected.size());
    ASSERT_GE(start, 960u + first);
    // A loaded machine may leave the device without samples for a moment: SDL then plays
    // silence between them. Every sample must still come, in order and unchanged; only
    // silence may stand between them.
    size_t j = start - first, i = 0, gap = 0;
    for (; i < expected.size() && j < got.size(); j++) {
        if (got[j] == expected[i]) i++;
        else if (got[j] == 0) gap++;
        else break;
    }
    EXPECT_EQ(expected.size(), i) << "sample " << i << " of " << expected.size() << " differs or is missing";
    EXPECT_LT(gap, expected.size() / 2) << "the device mostly ran dry";
    for (; j < got.size(); j++) ASSERT_EQ(0, got[j]) << "fast-forward was heard";
}

} // namespace
