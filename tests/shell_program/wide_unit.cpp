// The widescreen test program in the desktop program: known by its digest, as the arcade
// dumps are, so the widescreen view attaches; its own native unit makes it fit.
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/identity.h"
#include "core/recomp.h"
#include "widescreen_unit/prg_8000_routines.h"
#include <cstdio>

void shell2_install_unit() {
    if (cart_load(SHELL2_CART) != 0 || identity_add_known_rom(cart.sha1_hex, "VS. Quillrun") != 0)
        fprintf(stderr, "shell2: cannot make %s a known dump\n", SHELL2_CART);
    recomp_install_unit(&wide::unit_prg_8000);
}
