; Device accesses after long stretches of RAM-only work, at points of the
; frame that a pseudo-random spin decides: OAM DMA from two alternating pages
; while the picture is drawn, mask and controller writes, status reads.
; The machine must bring the PPU up to where the instruction began before such
; an access, exactly as a catch-up after every instruction would have it.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
NROM_HEADER
CHR_TILES

.segment "ZEROPAGE"
frame_flag: .res 1
scroll_x:   .res 1
scroll_y:   .res 1
tick:       .res 1
tmp:        .res 1
rnd:        .res 2
page:       .res 1

.include "bench_scene.inc"

    ; the second sprite page: the same sprites moved
    ldx #0
@copy:
    lda $0200,x
    clc
    adc #37
    sta $0300,x
    inx
    bne @copy
    lda #$A5
    sta rnd
    lda #$3C
    sta rnd+1
    lda #2
    sta page

    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10001000              ; NMI, sprites from $1000
    sta PPUCTRL
    FINISH 0, msg

main:
    jsr random
    tax
@spin:
    lda tmp                     ; RAM only: the devices are left behind
    adc dx
    sta tmp
    dex
    bne @spin
    lda rnd+1
    and #$03
    beq @mask
    cmp #1
    beq @pads
    ; sprites from the other page, mid-picture
    lda page
    eor #$01
    sta page
    sta OAMDMA
    jmp main
@mask:
    lda rnd
    and #$01
    ora #%00011110
    sta PPUMASK
    jmp main
@pads:
    lda #1
    sta $4016
    lda #0
    sta $4016
    lda $4016
    lda PPUSTATUS
    jmp main

random:
    lda rnd
    asl a
    rol rnd+1
    bcc @done
    eor #$2D
@done:
    sta rnd
    rts

nmi:
    pha
    inc scroll_x
    bit PPUSTATUS
    lda scroll_x
    sta PPUSCROLL
    lda scroll_y
    sta PPUSCROLL
    lda #%10001000
    sta PPUCTRL
    pla
irq:
    rti

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg: .byte "lag", 0

.segment "VECTORS"
    .word nmi, reset, irq
