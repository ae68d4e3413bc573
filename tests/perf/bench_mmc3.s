; Benchmark load of an MMC3 game: the sound driver every frame, and a
; scanline IRQ every 8 lines that switches the background's CHR banks and
; sets a new horizontal scroll, so the picture is 30 bands of changing tiles
; that sway; a main loop moves 16 sprites (patterns at $1000, as the counter
; needs). Runs forever; the result block says "bench" once running.
.include "result.inc"
.include "ppu.inc"

.segment "HEADER"
    .byte "NES", $1A, 2, 4, $40, $00    ; mapper 4, 32 KiB PRG, 32 KiB CHR
    .res 8, 0

; 32 banks of 1 KiB, each tile a pattern of stripes and checks that depends
; on its bank, so a band shows which banks it was given.
.segment "CHARS"
.repeat 32, B
.repeat 64, T
.repeat 8, R
    .byte ((($AA << ((R + B) & 1)) | ((T * 17 + R * 3) & $0F)) ^ (B * 11)) & $FF
.endrepeat
.repeat 8, R
    .byte ((($CC >> ((R + T) & 3)) ^ (T * 5 + B)) & ($FF - (R & 4) * 3)) & $FF
.endrepeat
.endrepeat
.endrepeat

SPRITES = 16
BANDS   = 30
LINES   = 8                     ; lines per band

.segment "ZEROPAGE"
frame_flag: .res 1
tick:       .res 1
band:       .res 1
scroll_x:   .res 1

.include "bench_music.inc"
.include "bench.inc"

.segment "CODE"
reset:
    BENCH_RESET
    sta $E000                   ; no scanline IRQ yet
    lda #$80                    ; work RAM on, writable
    sta $A001
    RESULT_BEGIN
    ; banks: R0/R1 background, R2-R5 sprites, R6/R7 the first two PRG banks
    ldx #7
@banks:
    stx $8000
    lda bank_init,x
    sta $8001
    dex
    bpl @banks
    lda #0                      ; vertical mirroring: two tables side by side
    sta $A000
    WAIT_VBL
    WAIT_VBL

    jsr bench_palette

    ; both name tables: tiles 1-63 in rising runs, attributes by row
    SET_VADDR $2000
    ldy #8
    ldx #0
@fill:
    txa
    and #$3F
    ora #$01
    sta PPUDATA
    inx
    bne @fill
    dey
    bne @fill
    SET_VADDR $23C0
    ldx #64
@at0:
    txa
    sta PPUDATA
    dex
    bne @at0
    SET_VADDR $27C0
    ldx #64
@at1:
    txa
    eor #$A5
    sta PPUDATA
    dex
    bne @at1

    ldx #0
    ldy #0
@spr:
    tya
    asl a
    asl a
    asl a
    asl a
    sta tick
    adc #40
    sta $0200,x
    tya
    sta $0201,x
    and #$03
    sta $0202,x
    lda tick
    sta $0203,x
    inx
    inx
    inx
    inx
    iny
    cpy #SPRITES
    bne @spr
    lda #$FF
@hide:
    sta $0200,x
    inx
    bne @hide

    jsr music_init
    lda #0
    sta frame_flag
    sta tick
    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10001000              ; NMI, sprites at $1000, background at $0000
    sta PPUCTRL
    cli
    FINISH 0, bench_msg

main:
    lda frame_flag
    beq main
    lda #0
    sta frame_flag
    ldx #0
    ldy #SPRITES
    jsr bench_move
    inc tick
    jmp main

nmi:
    BENCH_PUSH
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda #0
    sta band
    jsr set_band
    lda #LINES - 1
    sta $C000
    sta $C001                   ; reload at the next count
    sta $E000
    sta $E001
    jsr music_play
    inc scroll_x
    lda #1
    sta frame_flag
    BENCH_PULL
    rti

irq:
    pha
    txa
    pha
    sta $E000                   ; acknowledge
    sta $E001
    inc band
    jsr set_band
    pla
    tax
    pla
    rti

; The background banks and the scroll of band `band`.
set_band:
    lda band
    clc
    adc tick
    and #$07
    asl a
    tax
    lda #0
    sta $8000
    stx $8001
    inx
    inx
    lda #1
    sta $8000
    stx $8001
    ldx band
    lda wave,x
    clc
    adc scroll_x
    bit PPUSTATUS
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    rts

.segment "RODATA"
bank_init: .byte 0, 2, 24, 25, 26, 27, 0, 1
wave:
    .byte 0, 3, 6, 9, 11, 13, 14, 15, 15, 14, 13, 11, 9, 6, 3, 0
    .byte 0, 253, 250, 247, 245, 243, 242, 241, 241, 242, 243, 245, 247, 250, 253, 0

.segment "VECTORS"
    .word nmi, reset, irq
