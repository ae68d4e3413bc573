// Column decorations: edge pieces, floor ends and staircase caps placed from a column's
// neighbours, with the metatiles the remake's own decoration code uses; collision is never
// changed. Owner: velmora_decor.cpp (stateless; reads the tables of velmora_tables.h).
#pragma once
#include <cstdint>

// Decorated column from a window of seven (w[3] the column itself; null = absent).
void decorate(uint8_t out[13], const uint8_t* const window[7], int kind, int column);
int deco_open(uint8_t m);
int floor_top(const uint8_t* col);
int eff_top(const uint8_t* const w[7], int o);
int covered(const uint8_t* col, int p);
void floor_left_end(uint8_t* col, int p);
void floor_right_end(uint8_t* col, int p);
