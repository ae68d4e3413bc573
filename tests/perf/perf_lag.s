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

.segment "BSS"
dx:         .res 64
dy:         .res 64

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    RESULT_BEGIN
    WAIT_VBL
    WAIT_VBL

    SET_VADDR $3F00
    ldx #0
@pal:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @pal

    ; both name tables: tiles 1-15 in a pattern, attributes mixed
    SET_VADDR $2000
    ldy #0
@page:
    ldx #0
@fill:
    txa
    eor tmp
    and #$0F
    sta PPUDATA
    inx
    cpx #240
    bne @fill
    inc tmp
    iny
    cpy #8
    bne @page
    ; 8 x 240 = 1920 bytes: both tables up to their attributes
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
    eor #$5A
    sta PPUDATA
    dex
    bne @at1

    ; 64 sprites: four bands of sixteen, each band spread over 96 pixels
    ldx #0
    ldy #0
@spr:
    tya
    and #$30
    asl a
    adc #24
    sta tmp
    tya
    and #$03
    asl a
    asl a
    adc tmp
    sta $0200,x                 ; Y
    tya
    and #$07
    ora #$08
    sta $0201,x                 ; tile
    tya
    and #$23
    sta $0202,x                 ; palette, some behind the background
    tya
    asl a
    asl a
    asl a
    asl a
    sta $0203,x                 ; X
    tya
    and #$03
    clc
    adc #1
    sta dx,y
    tya
    lsr a
    and #$01
    sta dy,y
    inx
    inx
    inx
    inx
    iny
    cpy #64
    bne @spr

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
