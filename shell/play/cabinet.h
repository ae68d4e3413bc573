// What the VS. System board sees: controller bytes, the coin line and the DIP switches.
#pragma once
#include <cstdint>

// What the cabinet's controls hold on one frame.
struct pad_state {
    uint8_t pad;                        // the game's pad byte (PAD_ bits)
    uint8_t start_2p;                   // the second player's Start
};

// Gives the controls to the machine (once per emulated frame).
void vs_input(pad_state in);
// The coin line at rest, as after power-on.
void cabinet_reset();
// The DIP byte for the current cabinet settings.
uint8_t dip_bits();
// The same with free play shown as 1 coin 1 credit, for the machine behind the menu.
uint8_t dip_bits_launcher();
