// The game's unit in the program: built only from the player's dump (QUILL_DUMP), linked
// by the program and the tests as an object, so that linking it is what installs it. It
// makes the unit the dispatcher's and the dump's identity rows, written by the translator,
// the built-in ones.
#include "dumps/identity.h"
#include "core/recomp.h"

namespace {

#define QUILL_KNOWN_ROM(sha, title) {sha, title},
#define QUILL_CHIP_CRC(row, a, b, c, d, e, f)
const known_rom game_roms[] = {
#include QUILL_IDENTITY_INC
    {nullptr, nullptr}};
#undef QUILL_KNOWN_ROM
#undef QUILL_CHIP_CRC
#define QUILL_KNOWN_ROM(sha, title)
#define QUILL_CHIP_CRC(row, a, b, c, d, e, f) {row, {a, b, c, d, e, f}},
const identity_chip_row game_chip_rows[] = {
#include QUILL_IDENTITY_INC
    {-1, {}}};
#undef QUILL_KNOWN_ROM
#undef QUILL_CHIP_CRC

struct game_install {
    game_install() {
        identity_set_builtin(game_roms, game_chip_rows);
        recomp_install_unit(&unit_prg_8000);
    }
} install;

}  // namespace
