// What the VS. System board sees: controller bytes, the coin line and the DIP switches.
#pragma once
#include <cstdint>

extern int coin_timer;
extern int coin_was_down;

// Gives the pad byte to the machine (once per emulated frame).
void vs_input(uint8_t pad);
// The DIP byte for the current cabinet settings.
uint8_t dip_bits();
// The same with free play shown as 1 coin 1 credit, for the machine behind the menu.
uint8_t dip_bits_launcher();
