// The desktop program for the test cartridge: natively built (the cartridge's own native
// unit installed, so it fits) or interpreted (the cartridge known by its digest and run
// on the interpreter, as a dump the native code was not built from would be).
#include "shell/view/shell_main.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/identity.h"
#include "core/recomp.h"
#include <cstdio>

#if defined(SHELL2_NATIVE)
void shell2_install_unit();
#endif

int main(int argc, char** argv) {
#if defined(SHELL2_NATIVE)
    shell2_install_unit();
#else
    if (cart_load(SHELL2_CART) != 0) {
        fprintf(stderr, "shell2: cannot load %s\n", SHELL2_CART);
        return 2;
    }
    identity_add_known_rom(cart.sha1_hex, "Quillrun test cartridge");
#endif
    return SDL_main(argc, argv);
}
