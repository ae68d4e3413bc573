; 32 KiB of program and 16 KiB of character data on the VS. System board, as the game.
.segment "HEADER"
    .byte "NES", $1A, 2, 2, $31, $61
    .res 8, 0
.include "fit.inc"
FIT_PROGRAM
.segment "CHARS"
    .repeat $4000, i
    .byte (i * 7) & $FF
    .endrepeat
