// The remake's music: its sound program on the SPC700 with the DSP, the song choice from
// the arcade sound driver's cells, the port protocol and the output ring.
// Owner and only writer of the records below: velmora_music.cpp.
#pragma once
#include <cstdint>
#include "cores16/spc700.h"

struct music_state {
    uint8_t req0;                // port 0 value to send this frame, 0 none
    uint8_t req2;
    uint8_t sent0;               // last port-0 value not yet echoed
    uint8_t age0;
    uint8_t song2;               // last song below $F0 sent on port 2
    uint8_t hold2;
    double carry;                // fraction of a sound-CPU clock
    int16_t ring[8192];          // mono, 32 kHz
    int32_t ring_read;
    int32_t ring_write;
    double frac;
    int32_t active;              // a remake song is chosen (arcade music muted)
    int32_t synced;
    int32_t cur_song;            // song number, 240 silence, 0 before any choice
    int32_t quiet;               // frames since an object of type $2D, up to 120
    uint8_t last_tick;
};

typedef uint8_t (*snd_reader_fn)(uint32_t index);

extern spc_state* music_spc;
extern uint8_t* music_spc_ram0;
extern int16_t music_spc_frame[1280];
extern music_state music;

int snd_stream(snd_reader_fn reader, int32_t limit);
uint8_t snd_menu(uint32_t index);
uint8_t snd_samples(uint32_t index);
uint8_t snd_qlr1(uint32_t index);
void music_ports();
// Song for a request or playing cell: a song number, 240 silence, 511 the port-0 command
// $FF, -1 when the value has not exactly one bit set.
int music_event_song(uint8_t v);
int music_area_song(uint8_t v);
// Uploads and starts the sound program (last step of a load). 0, or -1 (music unavailable).
int music_start();
// Frees the sound CPU and clears the hook when it is ours.
void music_stop();
