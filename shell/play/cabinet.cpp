/*
 * Turns one frame's pad state into two controller bytes and a coin line level, and packs the
 * cabinet settings into a DIP byte. The coin pulse carries over between calls in two statics, so
 * its length counts vs_input calls. The DIP functions read only cfg and keep no state.
 */
#include "shell/play/cabinet.h"
#include "shell/settings/config.h"
#include "core/cart.h"
#include "core/sys.h"
#include "native/game_ram.h"

static int coin_timer;
static int coin_was_down;

void cabinet_reset() { coin_timer = coin_was_down = 0; }

void vs_input(pad_state in) {
    uint8_t pad = in.pad;
    int coin = (pad & PAD_COIN) != 0;
    int line;
    // A new press raises the line for four calls: this one, then three while the timer runs 3, 2,
    // 1. A button still held afterwards adds no second coin.
    if (coin && coin_timer == 0 && !coin_was_down) {
        line = 1;
        coin_timer = 3;
    } else if (coin_timer > 0) {
        line = 1;
        coin_timer--;
    } else {
        line = 0;
    }
    coin_was_down = coin;

    uint8_t b = pad & 0xF3, c = 0;
    // On player two's turn the one pad drives the second controller; its Start, added below, stays
    // on the first.
    if (cart.vs && ram[game_ram::two_players] == 1 && ram[game_ram::turn_player] == 1) {
        c = b;
        b = 0;
    }
    // The board wires the cabinet's Start buttons to the Select line of each controller.
    if (pad & PAD_START) b |= 4;
    if (in.start_2p) c |= 4;
    nes_set_pad(0, b);
    nes_set_pad(1, c);
    nes_set_vs_coin(line ? 1 : 0);
}

uint8_t dip_bits() {
    static const uint8_t coinage_bits[8] = {7, 0, 4, 2, 6, 1, 5, 3};
    static const uint8_t extra_bits[4] = {0, 0x20, 0x10, 0x30};
    uint8_t d = coinage_bits[cfg.coinage & 7];
    if (cfg.lives) d |= 0x08;
    d |= extra_bits[cfg.extra_life & 3];
    if (cfg.fast_timer) d |= 0x40;
    if (cfg.continue_lives) d |= 0x80;
    return d;
}

uint8_t dip_bits_launcher() {
    uint8_t d = dip_bits();
    // Coinage setting 0 gives low bits 7, which become 0 here, the same as setting 1.
    if ((d & 7) == 7) d &= (uint8_t)~7;
    return d;
}
