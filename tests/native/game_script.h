// The player of the game tests: the attract demo, a coin, Start, then play to the right
// with jumps and runs and spells of walking left. Frame numbers from power-on.
#pragma once
#include <cstdint>

enum : int { SCRIPT_COIN = 900, SCRIPT_START = SCRIPT_COIN + 60, SCRIPT_END = SCRIPT_COIN + 1000 };

inline int script_coin(int f) { return f >= SCRIPT_COIN && f < SCRIPT_COIN + 4; }

inline uint8_t script_pad(int f) {
    uint8_t pad = 0;
    if (f >= SCRIPT_START && f < SCRIPT_START + 4) pad = 0x04;  // Start: the board wires it to the Select line
    if (f > SCRIPT_START + 240) {
        pad = 0x80;                                            // Right
        if ((f / 30) % 3 == 0) pad |= 0x01;                    // A: jump
        if ((f / 50) % 4 == 1) pad |= 0x02;                    // B: run
        if ((f / 200) % 3 == 2) pad = 0x40;                    // Left for a while
    }
    return pad;
}
