; A VS. board cartridge for the desktop program's test modes. It keeps the cells and
; wiring the shell's checks read the way the arcade game does: the frame counter at $0009
; (cleared at reset, counted by every NMI), the cabinet's Start on the Select line, coin 1
; on $4016 bit 5, the picture off until the first NMI after reset, and battery-backed work
; RAM that changes while a game runs. The title screen bounces a ball by itself; Start
; begins play, where the pad steers the ball and A beeps. The background scrolls one
; pixel every second frame, so every frame's picture differs.
.segment "HEADER"
    .byte "NES", $1A, 2, 1, $32, $61      ; 2 x 16 KiB PRG, 8 KiB CHR, mapper 99, battery, horizontal
    .res 8, 0

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOY1      = $4016

OAM       = $0200

frame_tick = $09
mode      = $10             ; 0 title, 1 play
pad       = $11             ; A, B, Select, Start, Up, Down, Left, Right from bit 7 down
pad_old   = $12
pad_new   = $13
ball_x    = $14
ball_y    = $15
ball_dx   = $16
ball_dy   = $17
scroll    = $18
beep      = $19
coin_old  = $1A
seconds   = $1B             ; frames towards the next second of play

credits   = $6000           ; battery-backed
boots     = $6001
play_secs = $6002

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    stx $4010
    lda #$40
    sta $4017
@vb1:
    bit PPUSTATUS
    bpl @vb1
    txa
@clear:
    sta $00,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    lda #$F8
@hide:
    sta OAM,x
    inx
    bne @hide
@vb2:
    bit PPUSTATUS
    bpl @vb2
    jsr draw_screen
    inc boots
    lda #$40
    sta ball_x
    lda #$60
    sta ball_y
    lda #1
    sta ball_dx
    sta ball_dy
    lda #$0F
    sta $4015
    lda #$80                ; NMI on
    sta PPUCTRL
idle:
    jmp idle

draw_screen:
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
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0
@row:
    ldx #0
@col:
    jsr tile_at
    sta PPUDATA
    inx
    cpx #32
    bne @col
    iny
    cpy #30
    bne @row
    ldx #0
@attr:
    txa
    lsr a
    lsr a
    lsr a
    and #7
    tay
    lda attr_rows,y
    sta PPUDATA
    inx
    cpx #64
    bne @attr
    rts

; The tile of column X, row Y: a top bar, diagonal bands, a checkered band, a floor.
tile_at:
    cpy #4
    bcc @bar
    cpy #26
    bcs @floor
    cpy #18
    bcs @check
    stx $00
    tya
    clc
    adc $00
    lsr a
    lsr a
    and #3
    clc
    adc #1
    cmp #4
    bne @band
    lda #0
@band:
    rts
@check:
    lda #4
    rts
@bar:
    lda #1
    rts
@floor:
    lda #6
    rts

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>OAM
    sta OAMDMA
    jsr draw_status
    lda PPUSTATUS
    lda scroll
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #$80
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
    jsr read_pad
    jsr read_coin
    lda mode
    bne @play
    jsr title_step
    jmp @moved
@play:
    jsr play_step
@moved:
    jsr place_ball
    jsr sound
    inc frame_tick
    lda frame_tick
    and #1
    bne @out
    inc scroll
@out:
    pla
    tay
    pla
    tax
    pla
    rti

irq:
    rti

; Row 1 of the name table: the credits and the mode as digits.
draw_status:
    lda #$20
    sta PPUADDR
    lda #$22
    sta PPUADDR
    lda credits
    and #7
    ora #$10
    sta PPUDATA
    lda #0
    sta PPUDATA
    lda mode
    ora #$10
    sta PPUDATA
    rts

read_pad:
    lda pad
    sta pad_old
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    ldx #8
@bit:
    lda JOY1
    lsr a
    rol pad
    dex
    bne @bit
    lda pad_old
    eor #$FF
    and pad
    sta pad_new
    rts

read_coin:
    lda JOY1
    and #$20
    tax
    beq @none
    lda coin_old
    bne @none
    inc credits
@none:
    stx coin_old
    rts

title_step:
    jsr bounce
    lda pad_new
    and #$20                ; the cabinet's Start, on the Select line
    beq @stay
    lda #1
    sta mode
    lda #0
    sta seconds
@stay:
    rts

play_step:
    lda pad
    and #$01
    beq @noright
    inc ball_x
    inc ball_x
@noright:
    lda pad
    and #$02
    beq @noleft
    dec ball_x
    dec ball_x
@noleft:
    lda pad
    and #$08
    beq @noup
    dec ball_y
@noup:
    lda pad
    and #$04
    beq @nodown
    inc ball_y
@nodown:
    lda pad_new
    and #$80
    beq @noa
    lda #8
    sta beep
@noa:
    inc seconds
    lda seconds
    cmp #60
    bne @done
    lda #0
    sta seconds
    inc play_secs
    bne @done
    inc play_secs+1
@done:
    rts

bounce:
    lda ball_x
    clc
    adc ball_dx
    sta ball_x
    cmp #$08
    bcc @flipx
    cmp #$F0
    bcc @y
@flipx:
    lda #0
    sec
    sbc ball_dx
    sta ball_dx
@y:
    lda ball_y
    clc
    adc ball_dy
    sta ball_y
    cmp #$28
    bcc @flipy
    cmp #$C8
    bcc @done
@flipy:
    lda #0
    sec
    sbc ball_dy
    sta ball_dy
    lda #4
    sta beep
@done:
    rts

place_ball:
    lda ball_y
    sta OAM
    lda #5
    sta OAM+1
    lda #0
    sta OAM+2
    lda ball_x
    sta OAM+3
    rts

sound:
    lda beep
    beq @quiet
    dec beep
    lda #$9A
    sta $4000
    lda #$70
    sta $4002
    lda #$01
    sta $4003
    rts
@quiet:
    lda #$30
    sta $4000
    rts

.segment "RODATA"
palette:
    .byte $0F, $01, $21, $31, $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $0C, $1C, $2C
    .byte $0F, $16, $27, $30, $0F, $12, $22, $32, $0F, $14, $24, $34, $0F, $18, $28, $38
attr_rows:
    .byte $00, $55, $AA, $FF, $55, $AA, $FF, $00

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .byte $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $00, $00, $00, $00, $00, $00, $00, $00, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
    .byte $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $F0, $F0, $F0, $F0
    .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C, $3C, $42, $81, $81, $81, $81, $42, $3C
    .byte $00, $7E, $42, $5A, $5A, $42, $7E, $00, $00, $00, $3C, $3C, $3C, $3C, $00, $00
    .res 16 * 9, 0
    .byte $7C, $C6, $CE, $D6, $E6, $C6, $7C, $00, $7C, $C6, $CE, $D6, $E6, $C6, $7C, $00
    .byte $18, $38, $18, $18, $18, $18, $7E, $00, $18, $38, $18, $18, $18, $18, $7E, $00
    .byte $7C, $C6, $06, $1C, $70, $C0, $FE, $00, $7C, $C6, $06, $1C, $70, $C0, $FE, $00
    .byte $7C, $C6, $06, $1C, $06, $C6, $7C, $00, $7C, $C6, $06, $1C, $06, $C6, $7C, $00
    .byte $0C, $1C, $34, $64, $FE, $04, $04, $00, $0C, $1C, $34, $64, $FE, $04, $04, $00
    .byte $FE, $C0, $FC, $06, $06, $C6, $7C, $00, $FE, $C0, $FC, $06, $06, $C6, $7C, $00
    .byte $3C, $60, $C0, $FC, $C6, $C6, $7C, $00, $3C, $60, $C0, $FC, $C6, $C6, $7C, $00
    .byte $FE, $06, $0C, $18, $30, $30, $30, $00, $FE, $06, $0C, $18, $30, $30, $30, $00
    .byte $7C, $C6, $C6, $7C, $C6, $C6, $7C, $00, $7C, $C6, $C6, $7C, $C6, $C6, $7C, $00
    .byte $7C, $C6, $C6, $7E, $06, $0C, $78, $00, $7C, $C6, $C6, $7E, $06, $0C, $78, $00
