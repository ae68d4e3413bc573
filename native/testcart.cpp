/*
 * Passes the recompiled unit to the core; the ROM path is fixed at compile time.
 */
#include "native/testcart.h"
#include "core/recomp.h"
#include "quill_native_testcart_unit/prg_8000_routines.h"

void testcart_native_install() { recomp_install_unit(&testcart::unit_prg_8000); }

const char* testcart_rom_path() { return QUILL_TESTCART_ROM; }
