// The queue is held near the preset's target by nudging the APU's output rate instead
// of dropping or repeating samples: a short queue makes the APU produce a little more.
#include "shell/view/audio_out.h"
#include "core/apu.h"
#include "remake/velmora.h"
#include <SDL.h>

// target_ms is the queue length the rate control steers to, max_ms the length above which new
// samples are dropped, prefill_ms the silence queued after a clear.
struct latency_preset { int target_ms, max_ms, prefill_ms, device_samples; };
static const latency_preset presets[3] = {
    {16, 60, 10, 256},
    {32, 100, 20, 512},
    {70, 180, 50, 1024},
};

static SDL_AudioDeviceID dev;
static int base_rate = 48000;
static int cur_rate = 48000;
static int preset = 1;
// Slow correction that builds up from pump to pump and evens out a lasting drift between the two
// clocks. Only audio_out_init sets it back to 0.
static double trim;
static int16_t buf[8192];
static const int16_t silence[9600] = {};

static int clamp_preset(int p) { return p < 0 ? 0 : p > 2 ? 2 : p; }

static int open_device() {
    if (base_rate <= 0) return 0;
    SDL_AudioSpec want = {}, have = {};
    want.freq = base_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = (Uint16)presets[preset].device_samples;
    want.callback = nullptr;
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) return 0;
    // SDL opens a device paused, so the prefill is in the queue before playback starts.
    audio_out_clear();
    SDL_PauseAudioDevice(dev, 0);
    return 1;
}

void audio_out_set_base_rate(int rate) { base_rate = cur_rate = rate; }

int audio_out_init(int rate, int p) {
    base_rate = cur_rate = rate;
    preset = clamp_preset(p);
    trim = 0;
    return open_device();
}

void audio_out_set_preset(int p) {
    p = clamp_preset(p);
    // The same preset on an open device leaves the queue alone; with no device open, choosing it
    // tries to open one again.
    if (p != preset) {
        preset = p;
        if (dev) {
            SDL_CloseAudioDevice(dev);
            dev = 0;
        }
        open_device();
    } else if (!dev) {
        open_device();
    }
}

void audio_out_clear() {
    if (!dev) return;
    SDL_ClearQueuedAudio(dev);
    // Normal preset at 48000 Hz: 20 * 48000 / 1000 = 960 samples, 1920 bytes. The cap below is the
    // length of the silence array.
    int n = presets[preset].prefill_ms * base_rate / 1000;
    if (n > 9600) n = 9600;
    if (n > 0) SDL_QueueAudio(dev, silence, (Uint32)n * 2);
}

int audio_out_queued_ms() {
    if (!dev || base_rate <= 0) return 0;
    return (int)(SDL_GetQueuedAudioSize(dev) / 2 * 1000 / (Uint32)base_rate);
}

int audio_out_rate() { return cur_rate; }
int audio_out_is_open() { return dev != 0; }

void audio_out_pump(int fast, int volume) {
    int rate = base_rate;
    if (!fast && dev) {
        const latency_preset& ps = presets[preset];
        // The relative error: 0 at the target, positive when the queue is short. Normal preset
        // with 16 ms queued: c = 0.5, ratio 1.006, and with trim starting at 0 the rate becomes
        // 48289.
        double c = (double)(ps.target_ms - audio_out_queued_ms()) / ps.target_ms;
        double ratio, step;
        if (c > 1) {
            ratio = 1.012;
            step = 2.4e-5;
        } else {
            // A queue longer than twice the target slows the rate no further than 1.2 percent,
            // plus the trim.
            if (c < -1) c = -1;
            ratio = 1 + 0.012 * c;
            step = 2.4e-5 * c;
        }
        trim += step;
        if (trim < -0.01) trim = -0.01;
        if (trim > 0.01) trim = 0.01;
        rate = (int)(base_rate * (ratio + trim) + 0.5);
    }
    cur_rate = rate;
    apu.sample_rate = (uint32_t)rate;

    velmora_music_frame();
    // In bytes, two per sample: 100 ms at 48000 Hz gives 9600.
    uint32_t limit = dev ? 2u * (uint32_t)(presets[preset].max_ms * base_rate / 1000) : 0;
    for (;;) {
        uint32_t n = apu_read_samples(buf, 8192);
        if (n == 0) break;
        velmora_music_mix(buf, (int)n, cur_rate);
        // Discarded blocks are still read and mixed first, so the loop empties the APU on fast
        // runs and without a device.
        if (fast || !dev || SDL_GetQueuedAudioSize(dev) > limit) continue;
        if (volume != 100)
            for (uint32_t i = 0; i < n; i++) buf[i] = (int16_t)(buf[i] * volume / 100);
        SDL_QueueAudio(dev, buf, n * 2);
    }
}

void audio_out_shutdown() {
    if (dev) SDL_CloseAudioDevice(dev);
    dev = 0;
}
