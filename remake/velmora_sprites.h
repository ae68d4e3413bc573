// Sprite conversion: an arcade sprite table turned into the 16-bit PPU's sprite list.
// Owner: velmora_sprites.cpp (the records are rebuilt by every build_sprites call).
#pragma once
#include <cstdint>
#include "cores16/snesppu.h"

// Class of each arcade sprite-table entry in the last build_sprites call.
enum { OWN_NONE = 0, OWN_PLAYER = 1, OWN_ENEMY = 2, OWN_OTHER = 3, OWN_BLOCK = 4, OWN_ENDING = 5 };
extern uint8_t sprite_owner[64];
// Player: index 0-7; enemy: index x 16 + slot; block: index x 16 + block; ending: index x 16 + pair.
extern uint8_t sprite_owner_slot[64];
extern int32_t sprite_owner_player_x;
// Special kind drawn per enemy slot in the last level picture.
extern uint8_t sprite_picture_kind[6];

// The arcade's sprite palette 0-3 to the remake's.
extern const uint8_t pal_default[4];

// Rebuilds p's sprite list from a 256-byte arcade sprite table (see velmora_sprites.cpp).
void build_sprites(snesppu_state* p, const uint8_t* ram_image, int rotation, int text, const uint8_t* oam,
                   int32_t x_ofs, const uint8_t* other, int side);
// Text screens: marks the player's eight entries of ppu.oam; the player frame's row offset or -1.
int screen_owners();
int sprite_shown(const uint8_t* table, int i, int32_t x_ofs, const uint8_t* other, int side);
// Fixed replacements for single arcade tiles: -1 no rule, 0 drop, 1 converted (palette in *pal).
int misc_sprite(snesppu_sprite* s, uint8_t tile, uint8_t attr, int* pal);
// Appends a sprite while the list has room (192).
void push_sprite(snesppu_state* p, int x, int y, int tile, int attr, int large);
