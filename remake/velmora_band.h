// The left band's page before the area's first page, built by the remake's column code
// in a sandbox of its own. Owner and only writer of band_before: velmora_band.cpp.
#pragma once
#include <cstdint>

struct before_rec {
    int32_t gen;
    uint8_t via_loop;
    int32_t seq;
    int32_t page;
    uint8_t ok;
    uint8_t cols[16][13];
};
extern before_rec band_before;
// Draws the page before the area's first page into sb's BG1 map when the band needs it,
// rebuilding it first when its key changed.
void previous_page(int x0, int band_end, int32_t* l0, uint32_t* mask);
