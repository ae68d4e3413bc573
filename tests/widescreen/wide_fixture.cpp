/*
 * Puts the widescreen test program on the global machine state: a load registers the ROM's digest,
 * picks the interpreter or the translated unit, and attaches the view last. Frames then run one by
 * one, and wide_reset clears hooks, unit and walk but leaves the cartridge and its identity row.
 */
#include "wide_fixture.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/identity.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include "widescreen_unit/prg_8000_routines.h"
#include <cstring>

namespace gr = game_ram;

static const char* rom_path = QUILL_ROM_DIR "/widescreen.nes";

static int make_known() {
    if (cart_load(rom_path) != 0) return -1;
    // The row is added only if the digest is not known yet, so repeated loads do not add it twice.
    if (!identity_known_title(cart.sha1_hex) && identity_add_known_rom(cart.sha1_hex, "VS. Quillrun") != 0) return -1;
    return 0;
}

int wide_load(int start_page, int native) {
    if (make_known() != 0) return -1;
    // Only the low two bits count: 5 would give page 1.
    sys.dip = (uint8_t)(start_page & 3);
    if (nes_load(rom_path) != 0) return -1;
    if (native) {
        recomp_install_unit(&wide::unit_prg_8000);
        if (!recomp_fits_cart()) return -1;
        sys.native = 1;
    } else {
        recomp_install_unit(nullptr);
        sys.native = 0;
    }
    widescreen_attach();
    return 0;
}

int wide_load_unknown() {
    // Drops the row an earlier wide_load may have added.
    identity_restore();
    sys.dip = 0;
    if (nes_load(rom_path) != 0) return -1;
    widescreen_attach();
    return 0;
}

void wide_run(int frames, uint8_t pad) {
    for (int i = 0; i < frames; i++) {
        nes_set_pad(0, pad);
        nes_run_frame();
    }
}

int wide_until_play(int max_frames) {
    int playing = 0;
    for (int i = 0; i < max_frames; i++) {
        wide_run(1, 0);
        // Three frames in a row must be in mode 2; any other mode restarts the count, so
        // max_frames below 3 always gives -1.
        playing = ram[gr::game_mode] == 2 ? playing + 1 : 0;
        if (playing == 3) return 0;
    }
    return -1;
}

int wide_screen_left() { return ram[gr::view_left_page] * 256 + ram[gr::view_left_x]; }
int wide_player_x() { return ram[gr::obj_x_page[0]] * 256 + ram[gr::obj_x[0]]; }

void wide_reset() {
    widescreen_forget();
    widescreen_walk = 0;
    sys.pc_hook = nullptr;
    bandwalk_attach(0);
    recomp_install_unit(nullptr);
    sys.native = 0;
}
