; The project's test cartridge: a small NMI-driven game. Eight balls bounce around a
; framed playfield with a scrolling band of crosses; the player's block moves with the pad (the
; attract mode steers it by itself until Start), A fires a shot, B goes back to the attract
; mode, each bounce beeps, a bass line plays on the triangle and the score counts in the top
; row. The reset handler only prepares the machine and idles; everything else runs in the
; NMI handler, which dispatches through a jump engine like the game's. Like the VS. board
; game it keeps its frame counter at $0009 (cleared at reset, counted by every NMI) and
; reads the cabinet's Start on the Select line, where the board wires it.
.include "header.inc"
NROM_HEADER

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007

BALLS     = 8
OAM       = $0200

; zero page
tmp       = $00
je_ptr    = $04
je_target = $06
frame     = $09
mode      = $11
pad       = $12
pad_new   = $13
pad_old   = $14
score     = $15         ; $15-$18: four decimal digits, most significant first
player_x  = $19
player_y  = $1A
shot_x    = $1B
shot_y    = $1C         ; 0: no shot
beep      = $1D         ; frames left of the bounce beep
note      = $1E
scroll    = $1F
rng       = $20
ball_x    = $30         ; $30-$37
ball_y    = $38         ; $38-$3F
ball_dx   = $40         ; $40-$47 (+1 or -1)
ball_dy   = $48         ; $48-$4F
ball_kind = $50         ; $50-$57: 0 plain, 1 fast, 2 wobbly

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
    sta $4017               ; no frame IRQ
@vb1:
    bit PPUSTATUS
    bpl @vb1
    txa
@clear:
    sta $00,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    lda #$F8                ; every sprite off screen
@hide:
    sta OAM,x
    inx
    bne @hide
@vb2:
    bit PPUSTATUS
    bpl @vb2
    jsr draw_screen
    jsr init_objects
    lda #$0F
    sta $4015
    lda #$88                ; NMI on, sprites from the second pattern table
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
idle:
    jmp idle                ; the game runs in the NMI handler

; ---- start-up ----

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
    ; the name table: a framed wall, a band of crosses, the checkered floor
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0                  ; row
@row:
    ldx #0                  ; column
@col:
    jsr tile_at
    sta PPUDATA
    inx
    cpx #32
    bne @col
    iny
    cpy #30
    bne @row
    ; attributes: palette by band of rows
    ldx #0
@attr:
    txa
    lsr a
    lsr a
    lsr a
    tay
    lda attr_rows,y
    sta PPUDATA
    inx
    cpx #64
    bne @attr
    rts

; The tile of column X, row Y.
tile_at:
    cpy #2
    bcc @top
    cpy #28
    bcs @floor
    cpx #1
    bcc @wall
    cpx #31
    bcs @wall
    cpy #3
    beq @wall
    cpy #27
    beq @wall
    ; the band: a cross where (x * 7 + y * 13) mod 16 is 0
    stx tmp
    tya
    asl a
    asl a
    asl a
    adc tmp
    sta tmp+1
    txa
    asl a
    asl a
    asl a
    sec
    sbc tmp
    clc
    adc tmp+1
    and #$0F
    bne @blank
    lda #$05
    rts
@blank:
    lda #$00
    rts
@wall:
    lda #$02
    rts
@floor:
    stx tmp
    tya
    eor tmp
    and #1
    clc
    adc #$03
    rts
@top:
    lda #$00
    rts

init_objects:
    ldx #BALLS - 1
@l:
    txa
    asl a
    asl a
    asl a
    asl a
    adc #$20
    sta ball_x,x
    txa
    asl a
    asl a
    asl a
    adc #$40
    sta ball_y,x
    lda #1
    sta ball_dx,x
    txa
    and #1
    beq @down
    lda #$FF
    bne @set
@down:
    lda #1
@set:
    sta ball_dy,x
    txa
    and #3
    cmp #3
    bne @kind
    lda #0
@kind:
    sta ball_kind,x
    dex
    bpl @l
    lda #$78
    sta player_x
    lda #$C0
    sta player_y
    lda #$5A
    sta rng
    rts

; ---- the frame ----

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>OAM
    sta $4014
    jsr draw_score
    lda PPUSTATUS
    lda scroll
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #$88
    sta PPUCTRL
    jsr read_pad
    lda mode
    jsr run_mode
    jsr move_balls
    jsr place_sprites
    jsr sound
    inc frame
    lda frame
    and #3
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

mode_attract:
    ; the player follows a slow sine by itself
    lda frame
    lsr a
    and #$3F
    tax
    lda sine,x
    clc
    adc #$40
    sta player_x
    lda frame
    and #$1F
    bne @nofire
    jsr fire
@nofire:
    jsr move_shot
    lda pad_new
    and #$20                ; the cabinet's Start, on the Select line
    beq @stay
    lda #1
    sta mode
    lda #0
    ldx #3
@zero:
    sta score,x
    dex
    bpl @zero
@stay:
    rts

mode_play:
    lda pad
    and #$02                ; Left
    beq @noleft
    lda player_x
    cmp #$10
    bcc @noleft
    dec player_x
    dec player_x
@noleft:
    lda pad
    and #$01                ; Right
    beq @noright
    lda player_x
    cmp #$E8
    bcs @noright
    inc player_x
    inc player_x
@noright:
    lda pad
    and #$08                ; Up
    beq @noup
    lda player_y
    cmp #$28
    bcc @noup
    dec player_y
@noup:
    lda pad
    and #$04                ; Down
    beq @nodown
    lda player_y
    cmp #$D0
    bcs @nodown
    inc player_y
@nodown:
    lda pad_new
    and #$80                ; A
    beq @nofire
    jsr fire
@nofire:
    jsr move_shot
    lda pad_new
    and #$40                ; B: back to the attract mode
    beq @stay
    lda #0
    sta mode
@stay:
    rts

fire:
    lda shot_y
    bne @busy
    lda player_x
    clc
    adc #4
    sta shot_x
    lda player_y
    sta shot_y
    lda #$0F                ; noise burst
    sta $400C
    lda #$04
    sta $400E
    lda #$18
    sta $400F
@busy:
    rts

move_shot:
    lda shot_y
    beq @none
    sec
    sbc #4
    cmp #$20
    bcs @keep
    lda #0
@keep:
    sta shot_y
@none:
    rts

move_balls:
    ldx #BALLS - 1
@l:
    lda ball_kind,x
    jsr ball_step
    dex
    bpl @l
    rts

ball_fast:
    jsr ball_plain
ball_plain:
    lda ball_x,x
    clc
    adc ball_dx,x
    sta ball_x,x
    cmp #$0C
    bcc @flip_x
    cmp #$EC
    bcc @y
@flip_x:
    lda #0
    sec
    sbc ball_dx,x
    sta ball_dx,x
    jsr bounce
@y:
    lda ball_y,x
    clc
    adc ball_dy,x
    sta ball_y,x
    cmp #$24
    bcc @flip_y
    cmp #$D4
    bcc @hit
@flip_y:
    lda #0
    sec
    sbc ball_dy,x
    sta ball_dy,x
    jsr bounce
@hit:
    ; a shot within eight pixels scores
    lda shot_y
    beq @done
    sec
    sbc ball_y,x
    cmp #8
    bcs @done
    lda shot_x
    sec
    sbc ball_x,x
    clc
    adc #4
    cmp #12
    bcs @done
    lda #0
    sta shot_y
    jsr add_score
@done:
    rts

ball_wobbly:
    jsr ball_plain
    lda frame
    and #$07
    bne @out
    lda rng
    asl a
    bcc @noeor
    eor #$1D
@noeor:
    sta rng
    and #1
    bne @out
    lda #0
    sec
    sbc ball_dx,x
    sta ball_dx,x
@out:
    rts

bounce:
    lda #6
    sta beep
    lda ball_y,x
    sta $4002
    lda #$B6
    sta $4000
    lda #$08
    sta $4003
    rts

add_score:
    ldy #3
@carry:
    lda score,y
    clc
    adc #1
    cmp #10
    bcc @store
    lda #0
    sta score,y
    dey
    bpl @carry
    rts
@store:
    sta score,y
    rts

draw_score:
    lda #$20
    sta PPUADDR
    lda #$4E
    sta PPUADDR
    ldx #0
@d:
    lda score,x
    clc
    adc #$10                ; digit tiles start at $10
    sta PPUDATA
    inx
    cpx #4
    bne @d
    ; the backdrop breathes
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda frame
    lsr a
    lsr a
    lsr a
    and #$07
    tax
    lda backdrops,x
    sta PPUDATA
    rts

place_sprites:
    ldx #BALLS - 1
    ldy #0
@l:
    lda ball_y,x
    sta OAM,y
    lda #$01
    sta OAM+1,y
    txa
    and #3
    sta OAM+2,y
    lda ball_x,x
    sta OAM+3,y
    iny
    iny
    iny
    iny
    dex
    bpl @l
    lda player_y
    sta OAM,y
    lda #$02
    sta OAM+1,y
    lda #$00
    sta OAM+2,y
    lda player_x
    sta OAM+3,y
    lda shot_y
    bne @shot
    lda #$F8
@shot:
    sta OAM+4,y
    lda #$03
    sta OAM+5,y
    lda #$01
    sta OAM+6,y
    lda shot_x
    sta OAM+7,y
    rts

read_pad:
    lda pad
    sta pad_old
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@b:
    lda $4016
    lsr a
    rol pad                 ; A, B, Select, Start, Up, Down, Left, Right from bit 7 down
    dex
    bne @b
    lda pad_old
    eor #$FF
    and pad
    sta pad_new
    rts

sound:
    lda beep
    beq @quiet
    dec beep
    jmp @bass
@quiet:
    lda #$30
    sta $4000
@bass:
    lda frame
    and #$0F
    bne @out
    inc note
    lda note
    and #$07
    tax
    lda #$C0
    sta $4008
    lda bass,x
    sta $400A
    lda #$01
    sta $400B
@out:
    rts

; ---- at fixed addresses: testcart.map names them ----
.segment "FIXED"
run_mode:
run_mode_jsr:
    jsr jump_engine
    .word mode_attract, mode_play

; The game's jump engine: A is the index into the table of words after the JSR.
jump_engine:
    asl a
    tay
    pla
    sta je_ptr
    pla
    sta je_ptr+1
    iny
    lda (je_ptr),y
    sta je_target
    iny
    lda (je_ptr),y
    sta je_target+1
    jmp (je_target)

ball_step:
ball_step_jsr:
    jsr jump_engine
    .word ball_plain, ball_fast, ball_wobbly


.assert run_mode_jsr = $C000, error, "testcart.map: jump table"
.assert jump_engine = $C007, error, "testcart.map: engine"
.assert ball_step_jsr = $C01C, error, "testcart.map: jump table"

.segment "RODATA"
palette:
    .byte $0F, $11, $16, $1A, $0F, $21, $30, $27, $0F, $13, $23, $33, $0F, $08, $18, $28
    .byte $0F, $30, $27, $16, $0F, $2A, $1A, $30, $0F, $24, $14, $30, $0F, $21, $11, $30
backdrops:
    .byte $0F, $01, $02, $0C, $0F, $0C, $02, $01
attr_rows:
    .byte $00, $55, $55, $55, $55, $55, $AA, $FF
bass:
    .byte $FD, $D5, $BD, $A9, $FD, $BD, $D5, $A9
sine:
    .repeat 64, i
    .byte ((i & 32) = 0) * (i * 4) + ((i & 32) <> 0) * ((63 - i) * 4)
    .endrepeat

.segment "CHARS"
; background tiles: 0 blank, 1 solid, 2 the wall (a framed square), 3 and 4 the floor
; checker, 5 a cross
    .res 16, $00
    .res 8, $FF
    .res 8, $00
    .byte $FF, $81, $81, $81, $81, $81, $81, $FF, $00, $00, $3C, $3C, $3C, $3C, $00, $00
    .byte $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $0F, $0F, $0F, $0F, $F0, $F0, $F0, $F0, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
    .byte $00, $08, $08, $3E, $08, $08, $00, $00, $00, $00, $08, $1C, $08, $00, $00, $00
    .res 16 * 10, $00
; digit tiles $10-$19
    .byte $3C, $66, $6E, $76, $66, $66, $3C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $18, $38, $18, $18, $18, $18, $7E, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $3C, $66, $06, $0C, $30, $60, $7E, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $3C, $66, $06, $1C, $06, $66, $3C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $0C, $1C, $3C, $6C, $7E, $0C, $0C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $7E, $60, $7C, $06, $06, $66, $3C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $3C, $60, $7C, $66, $66, $66, $3C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $7E, $06, $0C, $18, $30, $30, $30, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $3C, $66, $66, $3C, $66, $66, $3C, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .byte $3C, $66, $66, $3E, $06, $0C, $38, $00, $00, $00, $00, $00, $00, $00, $00, $00
    .res $1000 - 16 * 26, $00
; sprite tiles: 0 blank, 1 ball (a circle), 2 the player (a block, colour 3 above colour 1),
; 3 shot
    .res 16, $00
    .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C, $00, $18, $3C, $7E, $7E, $3C, $18, $00
    .byte $7E, $7E, $7E, $7E, $7E, $7E, $7E, $7E, $7E, $7E, $7E, $7E, $00, $00, $00, $00
    .byte $18, $18, $18, $18, $00, $00, $00, $00, $18, $3C, $3C, $18, $00, $00, $00, $00
    .res $1000 - 16 * 4, $00

.segment "VECTORS"
    .word nmi, reset, irq
