// The APU's samples to SDL's queued audio device, with dynamic rate control.
#pragma once

// Opens the device at `rate` Hz with a latency preset (0 low, 1 normal, 2 safe); 1 when open.
int audio_out_init(int rate, int preset);
void audio_out_set_preset(int preset);
// Empties the queue and queues the preset's prefill of silence.
void audio_out_clear();
// After every emulated frame that should be heard.
void audio_out_pump(int fast, int volume);
int audio_out_queued_ms();
int audio_out_rate();
int audio_out_is_open();
void audio_out_shutdown();
// Sets the nominal rate without opening a device (the APU gets it even with no sound).
void audio_out_set_base_rate(int rate);
