// Pieces still to come: music, correspondence tables, tracking and resynchronisation.
#include "remake/velmora_internal.h"

// Defines the shared globals and gives each function a body that does no work; the results report
// no music, and mask 31 leaves all five sound channels on.
uint8_t velmora_music_enabled;
spc_state* spc;
uint8_t* spc_ram0;
int16_t spc_frame[1280];
music_state mus;
void music_stop() {}
int music_start() { return -1; }
uint8_t music_mask() { return 31; }
int velmora_music_available() { return 0; }
void velmora_music_frame() {}
void velmora_music_mix(int16_t*, int, int) {}

area_track area;
void velmora_attach() {}
void velmora_hook(uint16_t) {}
void velmora_power() {}
void velmora_reset() {}
void resync() {}
void resync_cancel() {}
