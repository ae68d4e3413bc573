; 16 KiB of program (seen at $8000 and at $C000) and 8 KiB of character data.
.segment "HEADER"
    .byte "NES", $1A, 1, 1, $01, $00
    .res 8, 0
.include "fit.inc"
FIT_PROGRAM
.segment "CHARS"
    .res $2000, $3C
