; Additions to the synthetic remake image for the picture tests: the intermission and
; title routines, the player's tiles and palette, the waste of the routines' steps.
.include "patch_record.inc"

.segment "PATCH"

; $03:F861 (near): the intermission screen, with the start-up's registers, characters and
; colours: BG1 blank (character 0) but for a box of character 5 (colour 9) over rows 8-16
; and columns 6-25; on BG3 "WORLD" at row 10, column 12, the world (from $075F) and level
; (from $075C) numbers from 1 at columns 18 and 20 with the bar between them, and at row
; 13 the cross at column 14 and the lives ($075A) at column 16, in the font; a sprite of
; character 1 (colour 1, green) at (100, 100).
    record $03F861, inter_a, inter_z
.org $03F861
inter_a:
    sep #$30
    lda #$15
    sta $212C                   ; BG1, BG3 and sprites
    lda #$80
    sta $2115
    rep #$10
.i16
    ldx #$0000                  ; BG1 map: character 0
    ldy #2048
    lda #$00
    jsr .loword(fill_words)
    ldx #$5800                  ; BG3 map: the blank glyph $28, in front
    ldy #2048
    lda #$28
    jsr .loword(fill_words)
    ldx #8 * 32 + 6             ; the box's top and bottom rows
    jsr .loword(box_row)
    ldx #16 * 32 + 6
    jsr .loword(box_row)
    ldx #9 * 32 + 6             ; and its sides
@side:
    stx $2116
    lda #$05
    sta $2118
    stz $2119
    rep #$20
.a16
    txa
    clc
    adc #19
    tax
    stx $2116
    sep #$20
.a8
    lda #$05
    sta $2118
    stz $2119
    rep #$20
.a16
    txa
    clc
    adc #32 - 19
    tax
    sep #$20
.a8
    cpx #16 * 32 + 6
    bne @side
    ldx #$5800 + 10 * 32 + 12   ; "WORLD"
    stx $2116
    ldx #0
@word:
    lda .loword(world_text),x
    sta $2118
    lda #$20
    sta $2119
    inx
    cpx #5
    bne @word
    ldx #$5800 + 10 * 32 + 18   ; world - level
    stx $2116
    lda $075F
    inc a
    jsr .loword(glyph)
    lda #$24
    jsr .loword(glyph)
    lda $075C
    inc a
    jsr .loword(glyph)
    ldx #$5800 + 13 * 32 + 14   ; x lives
    stx $2116
    lda #$25
    jsr .loword(glyph)
    lda #$28
    jsr .loword(glyph)
    lda $075A
    jsr .loword(glyph)
    lda #$10                    ; sprite character 1: colour 1
    sta $2116
    lda #$60
    sta $2117
    jsr .loword(solid_rows)
    ldx #0                      ; sprite table at WRAM $0800: all off but the first
@oam:
    lda #$F0
    sta $0801,x
    sta $0901,x
    inx
    inx
    inx
    inx
    cpx #$100
    bne @oam
    lda #100
    sta $0800
    sta $0801
    lda #$01
    sta $0802
    lda #$30
    sta $0803
    sep #$10
.i8
    rts
.i16
; Y words of A (high byte 0, or $20 for the BG3 map) from VRAM word X.
fill_words:
    stx $2116
    xba
    lda #$00
    cpx #$5800
    bne @low
    lda #$20
@low:
    xba
    rep #$20
.a16
@word:
    sta $2118
    dey
    bne @word
    sep #$20
.a8
    rts
; 20 words of character 5 from VRAM word X.
box_row:
    stx $2116
    ldy #20
@word:
    lda #$05
    sta $2118
    stz $2119
    dey
    bne @word
    rts
; The glyph A, in front, at the next BG3 map word.
glyph:
    sta $2118
    lda #$20
    sta $2119
    rts
solid_rows:
    ldx #8
@row:
    lda #$FF
    sta $2118
    stz $2119
    dex
    bne @row
    rts
world_text:
    .byte $20, $18, $1B, $15, $0D
.i8
inter_z:
.reloc

; The intermission's other calls only take time: about 1,000 steps for each unit in the
; 16-bit WRAM cell $0F84 ($04:92E7) or $0F86 (the rest); 0 in the pristine state.
    record $048000, rtl_a, rtl_z
.org $048000
rtl_a:
    php
    rep #$10
.i16
    ldy $0F86
    jsr .loword(waste_y)
    plp
.i8
    rtl
rtl_z:
.reloc
    record $0492E7, rtl2_a, rtl2_z
.org $0492E7
rtl2_a:
    php
    rep #$10
.i16
    ldy $0F84
    jsr .loword(waste_y)
    plp
.i8
    rtl
.i16
waste_y:                        ; about 1,000 steps for each unit in Y (16-bit index)
    cpy #0
    beq @done
@outer:
    ldx #499
@inner:
    dex
    bne @inner
    dey
    bne @outer
@done:
    rts
.i8
rtl2_z:
.reloc
    record $05DD7A, rtl3_a, rtl3_z
.org $05DD7A
rtl3_a:
    rtl
rtl3_z:
.reloc
    record $0390FC, rts_a, rts_z
.org $0390FC
rts_a:
    php
    rep #$10
.i16
    ldy $0F86
    jsr .loword(waste3)
    plp
.i8
    rts
rts_z:
.reloc
    record $039224, rts2_a, rts2_z
.org $039224
rts2_a:
    php
    rep #$10
.i16
    ldy $0F86
    jsr .loword(waste3)
    plp
.i8
    rts
rts2_z:
.reloc

; $03:8E65 (near): the title: map word i := $1000 + i for the first 1024 words.
    record $038E65, title_a, title_z
.org $038E65
title_a:
    rep #$30
.a16
.i16
    lda #$0080
    sep #$20
.a8
    sta $2115
    rep #$20
.a16
    stz $2116
    ldx #0
@w:
    txa
    clc
    adc #$1000
    sta $2118
    inx
    cpx #1024
    bne @w
    sep #$30
.a8
.i8
    rts
title_z:
.reloc

; Player frame 0: tile k in colour k + 1 (4 bits per pixel, 32 bytes a tile).
    record $0A8000, ptiles_a, ptiles_z
.org $0A8000
ptiles_a:
.repeat 8, k
    .repeat 8
    .byte <-(((k + 1) >> 0) & 1), <-(((k + 1) >> 1) & 1)
    .endrepeat
    .repeat 8
    .byte <-(((k + 1) >> 2) & 1), <-(((k + 1) >> 3) & 1)
    .endrepeat
.endrepeat
ptiles_z:
.reloc

; The player's palette (power level 0, player 1): colour j := j x $0421.
    record $0499FD, ppal_a, ppal_z
.org $0499FD
ppal_a:
.repeat 16, j
    .word j * $0421
.endrepeat
ppal_z:
.reloc

; $04:ED7A (far): the end figure's object code. Counts its runs at $0F70 and puts one
; sprite at X = the count; in world 5 it breaks (a failing call). Each run first wastes
; about 1,000 steps for each unit in the 16-bit WRAM cell $0F88 (0 in the pristine state).
    record $04ED7A, fig_a, fig_z
.org $04ED7A
fig_a:
    sep #$30
    lda $075F
    cmp #5
    bne @run
    brk
@run:
    rep #$10
.i16
    ldy $0F88
    jsr .loword(waste_y)
    sep #$10
.i8
    inc $0F70
    lda $0F70
    sta $0800
    lda #50
    sta $0801
    lda #$05
    sta $0802
    lda #$30
    sta $0803
    rtl
fig_z:
.reloc

; The area set-up and the column routine begin with the same waste, counted in thousands
; of steps by WRAM $0F80 and $0F82 (0 in the pristine state): the tests of work spread
; over frames make them as long as the remake's own.
    record $039E0C, setup_a, setup_z
.org $039E0C
setup_a:
    jsr .loword(slow_setup)     ; in place of its first LDA $0750
setup_z:
.reloc
    record $03A436, col_a, col_z
.org $03A436
col_a:
    jsr .loword(slow_column)    ; in place of its first LDA $0725
col_z:
.reloc
    record $03FB00, slow_a, slow_z
.org $03FB00
slow_a:
slow_setup:
    php
    rep #$10
.i16
    ldy $0F80
    jsr .loword(waste3)
    plp
.i8
    lda $0750
    rts
slow_column:
    php
    rep #$10
.i16
    ldy $0F82
    jsr .loword(waste3)
    plp
.i8
    lda $0725
    rts
waste3:
.i16
    cpy #0
    beq @done
@outer:
    ldx #499
@inner:
    dex
    bne @inner
    dey
    bne @outer
@done:
    rts
.i8
slow_z:
.reloc

    .faraddr 0                  ; end
