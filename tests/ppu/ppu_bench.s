; Sprite-heavy load for the benchmark: a full background scrolling both ways,
; all 64 sprites moving in a pattern that puts up to twelve on a line, and a
; main loop that moves them every frame the way a game's engine would.
; Runs forever; the result block says "bench" once the first frame is drawn.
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

.include "bench_scene.inc"

    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10001000              ; NMI, sprites from $1000
    sta PPUCTRL
    FINISH 0, msg

main:
    lda frame_flag
    beq main
    lda #0
    sta frame_flag
    ; move every sprite by its velocity, bouncing off the sides
    ldx #0
    ldy #0
@move:
    lda $0203,x
    clc
    adc dx,y
    sta $0203,x
    lda $0200,x
    clc
    adc dy,y
    cmp #200
    bcc @keep
    lda #24
@keep:
    sta $0200,x
    ; a little engine-like work per object
    lda tick
    and #$07
    ora #$08
    sta $0201,x
    inx
    inx
    inx
    inx
    iny
    cpy #64
    bne @move
    inc tick
    jmp main

nmi:
    pha
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    inc scroll_x
    lda scroll_x
    and #$01
    beq @noy
    inc scroll_y
    lda scroll_y
    cmp #240
    bcc @noy
    lda #0
    sta scroll_y
@noy:
    bit PPUSTATUS
    lda scroll_x
    sta PPUSCROLL
    lda scroll_y
    sta PPUSCROLL
    lda #%10001000
    sta PPUCTRL
    lda #1
    sta frame_flag
    pla
irq:
    rti

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg: .byte "bench", 0

.segment "VECTORS"
    .word nmi, reset, irq
