; 32 KiB of program and CHR RAM.
.segment "HEADER"
    .byte "NES", $1A, 2, 0, $01, $00
    .res 8, 0
.include "fit.inc"
FIT_PROGRAM
