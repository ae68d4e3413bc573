// Rebuilding the level sandbox from the arcade's current area: the remake's area set-up,
// then every column from the area's start to the arcade's, with the arcade's own parser
// replayed in the 6502 sandbox. Owner: velmora_resync.cpp.
#pragma once
#include <cstdint>

struct snes_sandbox;

// Where the nine area-header values go, in the arcade's RAM and the remake's WRAM alike.
extern const uint16_t header_vars[9];

void area_header(const uint8_t* ram_image, uint8_t out[9]);
int same_data();
// The remake's area inputs from an arcade RAM image into s.
void area_inputs(snes_sandbox* s, const uint8_t* ram_image, uint8_t value);
int replay_misses();
// Moves, in a converted object list of len bytes (objects from its third byte), each
// three-byte object of the kind $20 whose second byte's low bits are 0 and whose column is
// above 1 two columns left when it stands on a later page than the object before it or
// more than one column right of it.
void placement_fix(uint8_t* list, int len);
// The remake's pointer at $00FA-$00FC to the converted object list ($7F:E002).
void point_at_converted_list(uint8_t* remake_wram);
// Brings the level sandbox back in step with the arcade game, whole, in this call;
// `track_area.ready` says whether it could.
void resync();
