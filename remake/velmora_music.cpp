// The remake's music: its sound program runs on the SPC700 beside the arcade game, the
// song is chosen from the arcade sound driver's cells, and the output is mixed into the
// APU's samples while the APU's music channels are muted.
#include "remake/velmora_music.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_rom.h"
#include "core/apu.h"
#include "core/hooks.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

// Runs the remake's sound program on an emulated sound CPU, one NES frame at a time, and adds its
// output to the game's samples. music_start uploads three data streams and starts the program.
// After that velmora_music_frame picks a song from the arcade RAM, passes it on through
// music_ports, runs the CPU and fills a ring, which velmora_music_mix drains at the output rate. A
// null music_spc means nothing is started.
uint8_t velmora_music_enabled;
spc_state* music_spc;
uint8_t* music_spc_ram0;
int16_t music_spc_frame[1280];
music_state music;

namespace {

// 1,024,000 sound-CPU clocks a second over the NES frame rate of 60.0988 Hz.
constexpr double clocks_per_frame = 17038.609755935227;
constexpr int ring_mask = 8191;
constexpr int max_backlog = 1600;

const int16_t event_songs[8] = {9, 10, 14, 11, 10, 12, 511, 240};
const int16_t area_songs[8] = {2, 3, 6, 8, 1, 19, 13, 240};

// Gives the number of the single set bit, or -1 for zero or several bits. v & (v - 1) clears the
// lowest set bit: 0x10 gives 4, while 0x18 leaves 0x10 and gives -1.
int one_bit(uint8_t v) {
    if (!v || (v & (v - 1))) return -1;
    int b = 0;
    while (!(v & 1)) {
        v >>= 1;
        b++;
    }
    return b;
}

void free_spc() {
    free(music_spc);
    free(music_spc_ram0);
    music_spc = nullptr;
    music_spc_ram0 = nullptr;
}

// With compare set, a song that is already current is not sent again; a fresh request passes false
// and does send it. 511 goes to port 0 and leaves cur_song alone.
void send(int s, bool compare) {
    music.active = 1;
    if (compare && s == music.cur_song) return;
    if (s == 511) {
        music.req0 = 0xFF;
    } else {
        music.req2 = (uint8_t)s;
        music.cur_song = s;
    }
}

const machine_hook mask_hook = {HOOK_CHANNEL_MASK, nullptr, music_mask, {}};

void silence() {
    music.req2 = 240;
    music.cur_song = 240;
}

} // namespace

int music_event_song(uint8_t v) {
    int b = one_bit(v);
    return b < 0 ? -1 : event_songs[b];
}

int music_area_song(uint8_t v) {
    int b = one_bit(v);
    return b < 0 ? -1 : area_songs[b];
}

uint8_t snd_menu(uint32_t index) {
    if (index < 1024) return velmora_run_byte(velmora_reloc(remake_data::sound_menu), index);
    return velmora_run_byte(velmora_reloc(remake_data::sound_menu_rest), index - 1024);
}
uint8_t snd_samples(uint32_t index) { return velmora_run_byte(velmora_reloc(remake_data::sound_samples), index); }
uint8_t snd_qlr1(uint32_t index) { return velmora_run_byte(velmora_reloc(remake_data::sound_songs), index); }

// Copies a chain of blocks into sound RAM, each with a 16-bit length and a 16-bit address, low
// byte first, ahead of its data. A zero length ends the chain and its address is the result. On -1
// the blocks already copied stay in RAM, so music_start discards the whole CPU.
int snd_stream(snd_reader_fn reader, int32_t limit) {
    if (!music_spc || !reader) return -1;
    int64_t at = 0;
    int blocks = 0;
    for (;;) {
        if (at + 4 > limit) return -1;
        uint32_t len = reader((uint32_t)at) | (reader((uint32_t)at + 1) << 8);
        uint32_t addr = reader((uint32_t)at + 2) | (reader((uint32_t)at + 3) << 8);
        if (len == 0) return (int)addr;
        if (at + 4 + len > limit || addr + len > 65536 || blocks >= 63) return -1;
        for (uint32_t i = 0; i < len; i++) music_spc->aram[addr + i] = reader((uint32_t)(at + 4 + i));
        blocks++;
        at += 4 + len;
    }
}

void music_stop() {
    machine_hook_set(mask_hook, 0);
    free_spc();
}

int music_start() {
    music_stop();
    music_spc = (spc_state*)calloc(1, sizeof(spc_state));
    music_spc_ram0 = (uint8_t*)malloc(65536);
    if (!music_spc || !music_spc_ram0) {
        free_spc();
        return -1;
    }
    spc_reset(music_spc);
    if (snd_stream(snd_menu, 0x8400) != 0x0500 || snd_stream(snd_samples, 0x8000) != 0x0500 ||
        snd_stream(snd_qlr1, 0x8000) != 0x0500) {
        music_stop();
        return -1;
    }
    // The image is kept aside and copied back after the second reset, so the program starts on a
    // reset CPU with its complete data.
    memcpy(music_spc_ram0, music_spc->aram, 65536);
    spc_reset(music_spc);
    memcpy(music_spc->aram, music_spc_ram0, 65536);
    music_spc->out = music_spc_frame;
    music_spc->out_capacity = 1280;
    spc_start(music_spc, 0x0500);
    memset(&music, 0, sizeof music);
    music.quiet = 120;
    music_spc->out_index = 0;
    spc_run(music_spc, 102400);
    music_spc->out_index = 0;
    machine_hook_set(mask_hook, 1);
    return 0;
}

int velmora_music_available() { return music_spc ? 1 : 0; }

void music_ports() {
    if (music.req0) {
        music_spc->in_ports[0] = music.req0;
        music.sent0 = music.req0;
        music.age0 = 0;
    } else if (music_spc->out_ports[0] == music.sent0 || ++music.age0 > 2) {
        // The port-0 value is withdrawn once the program echoes it, or on the third call without
        // an echo.
        music_spc->in_ports[0] = 0;
        music.sent0 = 0;
        music.age0 = 0;
    }
    if (music.req2) {
        music_spc->in_ports[2] = music.req2;
        music.hold2 = 4;
        if (music.req2 < 0xF0) music.song2 = music.req2;
    } else if (music_spc->out_ports[2] == music.song2 && music.hold2) {
        // Calls that see the echo count hold2 down from 4 to 1, and the fourth clears the port.
        if (music.hold2 > 1) music.hold2--;
        else music_spc->in_ports[2] = 0;
    }
    music.req0 = 0;
    music.req2 = 0;
}

void velmora_music_frame() {
    using namespace game_ram;
    if (!music_spc) return;
    if (!velmora_music_enabled || !velmora_loaded()) {
        if (music.synced) {
            music.active = 0;
            music.synced = 0;
            silence();
            music_ports();
        }
        music.ring_read = music.ring_write;
        return;
    }
    uint8_t tick = ram[frame_tick];
    // If the tick did not advance by exactly one, the song is taken from the playing cells, since
    // a request may have been missed. The cast lets 255 to 0 count as one step.
    if (!music.synced || (uint8_t)(tick - music.last_tick) != 1) {
        uint8_t e = ram[music_cur_event];
        // 0xBF leaves out bit 6, the event whose table entry is the 511 command, so a cell of 0x40
        // falls through to the area song.
        if (e & 0xBF) {
            if (one_bit(e) >= 0) send(music_event_song(e), true);
            else music.active = 0;
        } else {
            uint8_t a = ram[music_cur_area];
            if (a == 0) {
                music.active = 1;
                if (music.cur_song != 240) silence();
            } else if (one_bit(a) >= 0) {
                send(music_area_song(a), true);
            } else {
                music.active = 0;
            }
        }
        music.synced = 1;
    }
    music.last_tick = tick;

    // -2 is no request, -1 a value without a song, anything else a song number. An event request
    // wins over an area request.
    int s = -2;
    if (uint8_t q = ram[music_req_event]) s = music_event_song(q);
    else if (uint8_t r = ram[music_req_area]) s = music_area_song(r);
    if (s == -1) {
        music.active = 0;
        silence();
    } else if (s >= 0) {
        send(s, false);
    }

    bool big = false;
    for (int i = 0; i < 6; i++)
        if (ram[enemy_active.base + i] && (ram[enemy_type.base + i] & 0x3F) == 0x2D) big = true;
    if (big) {
        // The song starts only when the type appears after 120 frames without it and no request
        // came this frame; quiet stops counting at 120.
        if (music.quiet > 119 && s < 0 && music.active == 1) {
            int song = ram[world_index] == 7 ? 5 : 4;
            music.req2 = (uint8_t)song;
            music.cur_song = song;
        }
        music.quiet = 0;
    } else if (music.quiet <= 119) {
        music.quiet++;
    }

    if (ram[game_mode] == 0 && music.cur_song != 240 && music.cur_song != 0) silence();
    music_ports();

    music_spc->out_index = 0;
    // Carrying the fraction keeps the average rate exact: the first frame runs 17038 clocks and
    // keeps 0.61, the second runs 17039.
    double x = clocks_per_frame + music.carry;
    double whole = std::floor(x);
    music.carry = x - whole;
    spc_run(music_spc, (int)whole);

    int pairs = music_spc->out_index / 2;
    for (int i = 0; i < pairs; i++) {
        music.ring[music.ring_write] = (int16_t)((music_spc_frame[2 * i] + music_spc_frame[2 * i + 1]) >> 1);
        music.ring_write = (music.ring_write + 1) & ring_mask;
        if (music.ring_write == music.ring_read) music.ring_read = (music.ring_read + 1) & ring_mask;
    }
    if (((music.ring_write - music.ring_read) & ring_mask) > max_backlog)
        music.ring_read = (music.ring_write - max_backlog) & ring_mask;
}

void velmora_music_mix(int16_t* samples, int count, int rate) {
    if (!music_spc || !music.active || rate <= 0 || count <= 0 || !samples) return;
    double step = 32000.0 / rate;
    for (int i = 0; i < count; i++) {
        // Interpolation needs two stored samples. 0x1FFE ignores the lowest bit, so a fill of 0 or
        // 1 stops here and the remaining samples keep the game's sound alone.
        if (!((music.ring_write - music.ring_read) & 0x1FFE)) break;
        int c = music.ring[music.ring_read];
        int n = music.ring[(music.ring_read + 1) & ring_mask];
        // The gain 1.16 as 116 / 100: the double nearest 1.16 lies below it, and 3000 x 1.16
        // would come out as 3479.
        int v = (int)((c + (n - c) * music.frac) * 116.0 / 100.0) + samples[i];
        samples[i] = (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        music.frac += step;
        while (music.frac >= 1.0) {
            music.frac -= 1.0;
            // Never past the newest sample, so a low output rate cannot wrap the ring.
            if (music.ring_read != music.ring_write) music.ring_read = (music.ring_read + 1) & ring_mask;
        }
    }
}

// 31 passes all five channels. While a remake song is active the triangle bit, 4, is never set,
// and a pulse or noise bit is set only while a sound effect holds that channel: an effect on pulse
// 2 alone gives 0x12.
uint8_t music_mask() {
    using namespace game_ram;
    if (!music.active) return 31;
    return (uint8_t)(0x10 | (ram[sfx_cur_pulse1] ? 1 : 0) | (ram[sfx_cur_pulse2] ? 2 : 0) |
                     (ram[sfx_cur_noise] ? 8 : 0));
}
