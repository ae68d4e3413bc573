// Stand-in until the remake presentation is built: no remake ROM ever loads.
#include "remake/velmora.h"
#include <cstdio>

// Supplies the presentation's entry points with nothing behind them: loading fails, nothing counts
// as loaded, and rendering returns 0 without touching its buffer.
uint8_t velmora_enabled = 1;
uint8_t velmora_music_enabled;

void velmora_hook(uint16_t) {}
uint8_t music_mask() { return 31; }

// Returns -1 for every path. The message is cut to fit msg_size, and skipped when msg is null.
int velmora_load(const char* path, char* msg, int msg_size) {
    if (msg && msg_size > 0) snprintf(msg, msg_size, "the remake presentation is not part of this build");
    (void)path;
    return -1;
}

void velmora_attach() {}
int velmora_loaded() { return 0; }
int velmora_music_available() { return 0; }
const char* velmora_name() { return ""; }
const char* velmora_sha1() { return ""; }
uint32_t velmora_crc32() { return 0; }
void velmora_power() {}
void velmora_reset() {}
int velmora_render(uint32_t*, int, int, int, int, int) { return 0; }
void velmora_music_frame() {}
void velmora_music_mix(int16_t*, int, int) {}
