; The shell's test cartridge: colour bars with a checked border, a ball steered by the
; first controller, and a tone on pulse 1 that changes with A. Start (wired to Select
; on the VS. board) turns the ball white.
.include "header.inc"
VS_HEADER

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOY1      = $4016

.segment "ZEROPAGE"
pad:      .res 1
ball_x:   .res 1
ball_y:   .res 1
frames:   .res 1
pitch:    .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
@warm1:
    bit PPUSTATUS
    bpl @warm1
@warm2:
    bit PPUSTATUS
    bpl @warm2

    ; palette
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@pal:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @pal

    ; name table 0: rows 0 and 29 checked, the rest bars of two columns each
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0
@row:
    ldx #0
@col:
    cpy #0
    beq @check
    cpy #29
    beq @check
    txa
    lsr a
    and #3
    clc
    adc #1
    cmp #4
    bne @put
    lda #2
    bne @put
@check:
    lda #4
@put:
    sta PPUDATA
    inx
    cpx #32
    bne @col
    iny
    cpy #30
    bne @row
    ; attributes: palette by groups of four columns
    ldx #0
@attr:
    txa
    and #7
    tay
    lda attr_row,y
    sta PPUDATA
    inx
    cpx #64
    bne @attr

    ; sprites: all hidden, then the ball
    ldx #0
    lda #$F8
@hide:
    sta $0200,x
    inx
    bne @hide
    lda #120
    sta ball_x
    lda #112
    sta ball_y
    lda #$FD
    sta pitch

    ; sound: pulse 1, 50 % duty, constant volume
    lda #$01
    sta $4015
    lda #$BF
    sta $4000
    lda #$00            ; no sweep
    sta $4001
    lda pitch
    sta $4002
    lda #$00
    sta $4003

    lda #0
    sta $2005
    sta $2005
    lda #$80
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
idle:
    jmp idle

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda #0
    sta $2005
    sta $2005

    ; controller 1: strobe, then eight bits, A first
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    ldx #8
@read:
    lda JOY1
    lsr a
    rol pad
    dex
    bne @read

    lda pad
    and #$08            ; up
    beq :+
    dec ball_y
:   lda pad
    and #$04            ; down
    beq :+
    inc ball_y
:   lda pad
    and #$02            ; left
    beq :+
    dec ball_x
:   lda pad
    and #$01            ; right
    beq :+
    inc ball_x
:
    ; A raises the tone
    lda pad
    and #$80
    beq @tone
    lda #$7E
    sta $4002
    jmp @tone_done
@tone:
    lda pitch
    sta $4002
@tone_done:
    ; the tone sounds for 16 frames out of 32
    inc frames
    lda frames
    and #$10
    beq @loud
    lda #$B0
    bne @vol
@loud:
    lda #$BF
@vol:
    sta $4000

    lda ball_y
    sta $0200
    lda #5
    sta $0201
    lda pad
    and #$20            ; Select: the VS. board's Start
    beq :+
    lda #1
    bne :++
:   lda #0
:   sta $0202
    lda ball_x
    sta $0203

    pla
    tay
    pla
    tax
    pla
irq:
    rti

palette:
    .byte $0F, $16, $27, $18
    .byte $0F, $1A, $2C, $12
    .byte $0F, $14, $24, $34
    .byte $0F, $30, $10, $00
    .byte $0F, $30, $16, $27
    .byte $0F, $20, $20, $20
    .byte $0F, $30, $16, $27
    .byte $0F, $30, $16, $27
attr_row:
    .byte $00, $55, $AA, $FF, $00, $55, $AA, $FF

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    ; tile 0: blank
    .res 16, 0
    ; tile 1: colour 1
    .res 8, $FF
    .res 8, $00
    ; tile 2: colour 2
    .res 8, $00
    .res 8, $FF
    ; tile 3: colour 3
    .res 8, $FF
    .res 8, $FF
    ; tile 4: checks of colours 1 and 2
    .byte $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F
    .byte $0F, $0F, $0F, $0F, $F0, $F0, $F0, $F0
    ; tile 5: the ball, colour 1 rim, colour 3 inside
    .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C
    .byte $00, $3C, $7E, $7E, $7E, $7E, $3C, $00
