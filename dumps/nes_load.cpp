// A dump loaded and the machine powered up on it, as one step.
#include "dumps/cart_load.h"
#include "core/sys.h"

int nes_load(const char* path) {
    if (cart_load(path) != 0) {
        // Whatever the loader left is not the dump the native routines were checked against.
        sys.native = 0;
        return -1;
    }
    nes_power();
    return 0;
}
