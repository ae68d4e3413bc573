; An MMC3 board (mapper 4, 32 KiB PRG, 8 KiB CHR) with the PPU test tiles,
; for the tests of the PPU's address reports to the board's line counter.
; It only idles; the tests drive the PPU and the board themselves.
.include "result.inc"
.include "chr.inc"
CHR_TILES

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $41, $00
    .res 8, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
idle:
    jmp idle
nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
