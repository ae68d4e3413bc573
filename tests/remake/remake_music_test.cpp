// The remake's music on the SPC700: stream upload, song choice from the arcade driver's
// cells, the port protocol against a small sound program that echoes its ports, the ring,
// the mix and the channel mask.
#include <gtest/gtest.h>
#include <cstring>
#include "remake_fixture.h"
#include "core/apu.h"
#include "core/sys.h"
#include "native/game_ram.h"

namespace {

using namespace game_ram;

class RemakeMusic : public ::testing::Test {
protected:
    void SetUp() override {
        velmora_unload();
        velmora_restore_editions();
        memset(ram, 0, sizeof ram);
        ram[game_mode] = 1;
        ASSERT_EQ(load_synthetic(remake_image()), 0);
        ASSERT_TRUE(music_spc);
        velmora_music_enabled = 1;
    }
    void TearDown() override {
        velmora_music_enabled = 0;
        velmora_unload();
        velmora_restore_editions();
        memset(ram, 0, sizeof ram);
    }
    void frame() {
        velmora_music_frame();
        ram[music_req_event] = ram[music_req_area] = 0;  // the driver empties them every run
        ram[frame_tick]++;
    }
    int backlog() const { return (music.ring_write - music.ring_read) & 8191; }
};

std::vector<uint8_t> stream_bytes;
uint8_t stream_reader(uint32_t i) { return i < stream_bytes.size() ? stream_bytes[i] : 0; }

TEST_F(RemakeMusic, UploadAndStart) {
    EXPECT_EQ(music_spc_ram0[0x0500], 0x8F);          // the program
    EXPECT_EQ(music_spc_ram0[0x0201], 0x03);          // the sample directory
    EXPECT_EQ(music_spc_ram0[0x0300], 0xB3);          // its BRR block
    EXPECT_EQ(music_spc->aram[0x0300], 0xB3);         // put back after the reset
    EXPECT_EQ(music.quiet, 120);
    EXPECT_EQ(apu_mask_hook, music_mask);
    EXPECT_EQ(music_mask(), 31);                // nothing chosen yet
}

TEST_F(RemakeMusic, StreamLimits) {
    std::vector<uint8_t> many;
    for (int b = 0; b < 64; b++) many.insert(many.end(), {1, 0, (uint8_t)b, 0x10, 0xAA});
    many.insert(many.end(), {0, 0, 0x00, 0x05});
    std::vector<uint8_t> sixty_three(many.begin() + 5, many.end());
    struct stream { std::vector<uint8_t> bytes; int32_t limit; int want; };
    const stream rows[] = {
        {{2, 0, 0x00, 0x20, 7, 8, 0, 0, 0x34, 0x12}, 100, 0x1234},
        {{2, 0, 0x00, 0x20, 7, 8, 0, 0, 0x34, 0x12}, 9, -1},      // end marker past the limit
        {{2, 0, 0xFF, 0xFF, 7, 8, 0, 0, 0, 5}, 100, -1},           // past 64 KiB of sound RAM
        {{8, 0, 0x00, 0x20, 1, 2}, 7, -1},                         // a block cut short
        {many, 0x8000, -1},                                        // 64 data blocks
        {sixty_three, 0x8000, 0x0500},                             // 63 are allowed
    };
    for (const stream& s : rows) {
        stream_bytes = s.bytes;
        EXPECT_EQ(snd_stream(stream_reader, s.limit), s.want);
    }
    stream_bytes = rows[0].bytes;
    snd_stream(stream_reader, 100);
    EXPECT_EQ(music_spc->aram[0x2000], 7);
    EXPECT_EQ(music_spc->aram[0x2001], 8);
}

TEST_F(RemakeMusic, SongChoiceAndPorts) {
    ram[frame_tick] = 10;
    ram[music_cur_area] = 0x01;                 // playing: area song bit 0
    frame();
    EXPECT_EQ(music.active, 1);
    EXPECT_EQ(music.cur_song, 2);
    EXPECT_EQ(music_spc->in_ports[2], 2);
    EXPECT_EQ(music_spc->out_ports[2], 2);            // the program echoed it
    EXPECT_EQ(music_mask(), 0x10);
    ram[sfx_cur_pulse1] = 1;
    ram[sfx_cur_noise] = 4;
    EXPECT_EQ(music_mask(), 0x19);
    ram[sfx_cur_pulse1] = ram[sfx_cur_noise] = 0;
    frame();
    frame();
    frame();
    EXPECT_EQ(music_spc->in_ports[2], 2);             // held while echoed, four frames ...
    frame();
    EXPECT_EQ(music_spc->in_ports[2], 0);             // ... then cleared
    EXPECT_EQ(music.cur_song, 2);

    ram[music_req_event] = 0x41;                // two bits: the arcade music plays
    frame();
    EXPECT_EQ(music.active, 0);
    EXPECT_EQ(music_spc->in_ports[2], 240);
    EXPECT_EQ(music_mask(), 31);
    ram[music_req_area] = 0x02;
    frame();
    EXPECT_EQ(music.cur_song, 3);
    ram[music_req_event] = 0x40;                // the port-0 command, song untouched
    frame();
    EXPECT_EQ(music_spc->in_ports[0], 0xFF);
    EXPECT_EQ(music.cur_song, 3);
    frame();
    EXPECT_EQ(music_spc->in_ports[0], 0);             // echoed, so cleared

    // The big object: song 4 after 120 quiet frames, not again while it stays.
    ram[enemy_active.base + 2] = 1;
    ram[enemy_type.base + 2] = 0x2D;
    frame();
    EXPECT_EQ(music.cur_song, 4);
    EXPECT_EQ(music.quiet, 0);
    ram[music_req_area] = 0x02;
    frame();
    frame();
    EXPECT_EQ(music.cur_song, 3);
    ram[enemy_active.base + 2] = 0;
    for (int i = 0; i < 119; i++) frame();
    ram[enemy_active.base + 2] = 1;
    ram[world_index] = 7;
    frame();
    EXPECT_EQ(music.cur_song, 3);                 // 119 quiet frames are not enough
    ram[enemy_active.base + 2] = 0;
    for (int i = 0; i < 121; i++) frame();
    ram[enemy_active.base + 2] = 1;
    frame();
    EXPECT_EQ(music.cur_song, 5);                 // world index 7
    ram[enemy_active.base + 2] = 0;

    ram[game_mode] = 0;                         // back to the title: silence
    frame();
    EXPECT_EQ(music.cur_song, 240);
    EXPECT_EQ(music_spc->in_ports[2], 240);
    ram[game_mode] = 1;

    // A jump of frame_tick (a state load) takes the song from the playing cells.
    ram[music_cur_area] = 0x04;
    ram[frame_tick] += 5;
    frame();
    EXPECT_EQ(music.cur_song, 6);
    ram[music_cur_event] = 0x40;                // only bit 6: no event music there
    ram[music_cur_area] = 0x08;
    ram[frame_tick] += 9;
    frame();
    EXPECT_EQ(music.cur_song, 8);
    ram[music_cur_event] = 0x01;
    ram[frame_tick] += 9;
    frame();
    EXPECT_EQ(music.cur_song, 9);
}

TEST_F(RemakeMusic, RingAndMix) {
    ram[frame_tick] = 1;
    ram[music_cur_area] = 0x01;
    frame();
    int n = backlog();
    EXPECT_GE(n, 530);
    EXPECT_LE(n, 534);
    bool sound = false;
    for (int i = 0; i < n; i++) sound |= music.ring[(music.ring_read + i) & 8191] != 0;
    EXPECT_TRUE(sound);
    for (int i = 0; i < 6; i++) frame();
    EXPECT_EQ(backlog(), 1600);                 // the cap

    std::vector<int16_t> block(1000, 0);
    int before = music.ring_read;
    velmora_music_mix(block.data(), (int)block.size(), 48000);
    int moved = (music.ring_read - before) & 8191;
    EXPECT_GE(moved, 666);
    EXPECT_LE(moved, 667);
    bool mixed = false;
    for (int16_t v : block) mixed |= v != 0;
    EXPECT_TRUE(mixed);
    std::vector<int16_t> loud(64, 32767);
    velmora_music_mix(loud.data(), 64, 48000);
    for (int16_t v : loud) EXPECT_GE(v, 0);     // clamped, not wrapped
    music.ring_write = (music.ring_read + 1) & 8191;  // one sample waiting: nothing is mixed
    std::vector<int16_t> one(16, 5);
    velmora_music_mix(one.data(), 16, 48000);
    for (int16_t v : one) EXPECT_EQ(v, 5);
    music.ring_write = (music.ring_read + 3) & 8191;  // a low rate never passes the newest sample
    std::vector<int16_t> slow(16, 0);
    velmora_music_mix(slow.data(), 16, 8000);
    EXPECT_LE(backlog(), 3);
    music.ring_write = (music.ring_read + 100) & 8191;
    std::vector<int16_t> z(16, 0);
    velmora_music_mix(z.data(), 16, 0);
    velmora_music_mix(z.data(), 0, 48000);
    music.active = 0;
    velmora_music_mix(z.data(), 16, 48000);
    for (int16_t v : z) EXPECT_EQ(v, 0);
}

// A short known stream mixed at output rates where the position steps are exact: each
// output sample is (c + (n - c) x frac) x 1.16 truncated toward zero, c the ring sample
// at the read position and n the one after it, added to the block's sample and clamped.
TEST_F(RemakeMusic, MixInterpolatesAndGains) {
    const int16_t stream[5] = {1001, 3000, -1001, 500, 1200};
    struct mix_case {
        int rate;
        std::vector<int16_t> block, want;
    };
    const mix_case cases[] = {
        // 32,000 / 64,000 = 0.5 a sample: two output samples per ring sample; the last
        // ring sample has no successor, so the mix stops before it.
        {64000, std::vector<int16_t>(10, 0),
         {1161,           // 1001 x 1.16 = 1161.16
          2320,           // (1001 + 1999 / 2) x 1.16 = 2320.58
          3480,           // 3000 x 1.16
          1159,           // (3000 - 4001 / 2) x 1.16 = 1159.42
          -1161,          // -1001 x 1.16 = -1161.16, toward zero
          -290,           // (-1001 + 1501 / 2) x 1.16 = -290.58
          580,            // 500 x 1.16
          986,            // (500 + 700 / 2) x 1.16
          0, 0}},
        // 0.25 a sample, onto a block that already holds the APU's samples, clamped.
        {128000, {0, 10, -20, 32000, -32000},
         {1161,           // 1001 x 1.16
          10 + 1740,      // (1001 + 1999 / 4) x 1.16 = 1740.29
          -20 + 2320,     // (1001 + 1999 / 2) x 1.16 = 2320.58
          32767,          // 32000 + (1001 + 1999 x 3/4) x 1.16 = 32000 + 2900.87
          -32000 + 3480}},
        // 32,000 / 16,000 = 2: every other ring sample.
        {16000, std::vector<int16_t>(3, 7), {7 + 1161, 7 - 1161, 7}},
    };
    for (const mix_case& k : cases) {
        memcpy(music.ring, stream, sizeof stream);
        music.ring_read = 0;
        music.ring_write = 5;
        music.frac = 0;
        music.active = 1;
        std::vector<int16_t> block = k.block;
        velmora_music_mix(block.data(), (int)block.size(), k.rate);
        EXPECT_EQ(block, k.want) << "rate " << k.rate;
    }
}

TEST_F(RemakeMusic, DisabledSilencesAndStops) {
    ram[frame_tick] = 1;
    ram[music_cur_area] = 0x01;
    frame();
    EXPECT_EQ(music.synced, 1);
    velmora_music_enabled = 0;
    uint32_t clock = music_spc->clock;
    frame();
    EXPECT_EQ(music_spc->clock, clock);               // the sound CPU does not run
    EXPECT_EQ(music_spc->in_ports[2], 240);
    EXPECT_EQ(music.active, 0);
    EXPECT_EQ(backlog(), 0);
    EXPECT_EQ(music_mask(), 31);
    velmora_unload();
    EXPECT_EQ(apu_mask_hook, nullptr);
    velmora_music_frame();                      // nothing to run
}

} // namespace
