// The project's test cartridge (tests/native/testcart.s), natively built: the shell links
// quill_native_testcart to run its test modes on native code without the game's dump.
#pragma once

// Installs the test cartridge's native unit: recomp_fits_cart then passes when that
// cartridge is loaded (and fails for any other).
void testcart_native_install();
// Path of the assembled test cartridge.
const char* testcart_rom_path();
