/*
 * Installs the natively built test cartridge as the shell's unit.
 */
#include "native/testcart.h"

void shell2_install_unit() { testcart_native_install(); }
