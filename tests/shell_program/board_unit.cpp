/*
 * Installs the shell2board unit when shell2_install_unit is called, not during static
 * initialisation.
 */
#include "core/recomp.h"
#include "shell2_board_unit/prg_8000_routines.h"

void shell2_install_unit() { recomp_install_unit(&shell2board::unit_prg_8000); }
