// The remake presentation: the arcade game drawn and scored with the remake ROM's own
// graphics and music. The two switches below are the shell's to write (from the settings);
// velmora_render.cpp and velmora_music.cpp hold them and only read them.
#pragma once
#include <cstdint>

// 1: draw the remake-style picture when a remake ROM is loaded (the `velmora` setting).
extern uint8_t velmora_enabled;
// 1: the remake's music plays instead of the arcade's.
extern uint8_t velmora_music_enabled;

// Called first by the widescreen exec hook with the same PC.
void velmora_hook(uint16_t pc);
// The APU channel mask while the remake's sound program runs.
uint8_t music_mask();
// Loads and identifies the remake ROM. 0, or -1 with a short message in msg.
int velmora_load(const char* path, char* msg, int msg_size);
// After every successful arcade load.
void velmora_attach();
int velmora_loaded();
// How the loaded ROM was identified: by a digest (one the program names or one it recorded
// on an earlier meeting), or, no digest naming it, by its code and start-up, after which its
// digest was recorded (or could not be).
enum { VELMORA_BY_DIGEST, VELMORA_BY_STARTUP, VELMORA_BY_STARTUP_UNRECORDED };
int velmora_identified();
int velmora_music_available();
const char* velmora_name();
const char* velmora_sha1();
uint32_t velmora_crc32();
// After a power-on for a new game.
void velmora_power();
// After the machine state was replaced (state load, rewind, rollback, test modes).
void velmora_reset();
// Draws the remake frame into ARGB pixels; 0 when the caller must draw the arcade picture.
int velmora_render(uint32_t* argb, int pitch, int left, int first_line, int width, int height);
// Once per audio pump, before the APU's samples are read.
void velmora_music_frame();
// Adds the remake music into a block of APU samples at the given output rate.
void velmora_music_mix(int16_t* samples, int count, int rate);
