; Additions to the synthetic remake image for the picture tests: the intermission and
; title routines, the player's tiles and palette. Each record is a 24-bit address, a
; 16-bit length and the bytes, which the tests write into the image before loading it.
.p816
.smart off
.a8
.i8

.macro record addr, first, last
    .faraddr addr
    .word last - first
.endmacro

.segment "PATCH"

; $03:F861 (near): a screen of tile 1 in red on BG1, a green sprite, and a font on BG3.
    record $03F861, inter_a, inter_z
.org $03F861
inter_a:
    sep #$30
    lda #$01
    sta $2105                   ; mode 1
    lda #$15
    sta $212C                   ; BG1, BG3 and sprites
    stz $2107                   ; BG1 map at word 0
    lda #$58
    sta $2109                   ; BG3 map at word $5800
    lda #$02
    sta $210B                   ; BG1 characters at word $2000
    lda #$04
    sta $210C                   ; BG3 characters at word $4000
    lda #$03
    sta $2101                   ; sprite characters at word $6000
    lda #$01                    ; colour 1: red; colours 2, 3: dimmer reds
    sta $2121
    lda #$1F
    sta $2122
    stz $2122
    lda #$10
    sta $2122
    stz $2122
    lda #$08
    sta $2122
    stz $2122
    lda #$81                    ; sprite palette 0 colour 1: green
    sta $2121
    lda #$E0
    sta $2122
    lda #$03
    sta $2122
    lda #$80
    sta $2115
    stz $2116                   ; BG1 map: tile 1 everywhere
    stz $2117
    ldy #4
    ldx #0
@map:
    lda #$01
    sta $2118
    stz $2119
    inx
    bne @map
    dey
    bne @map
    lda #$10                    ; BG1 character 1: colour 1
    sta $2116
    lda #$20
    sta $2117
    jsr .loword(solid_rows)
    lda #$10                    ; sprite character 1: colour 1
    sta $2116
    lda #$60
    sta $2117
    jsr .loword(solid_rows)
    lda #$50                    ; BG3 character $0A (the letter A): colour 1
    sta $2116
    lda #$40
    sta $2117
    jsr .loword(solid_rows)
    ldx #0                      ; sprite table at WRAM $0800: all off but the first
@oam:
    lda #$F0
    sta $0801,x
    inx
    inx
    inx
    inx
    bne @oam
@oam2:
    lda #$F0
    sta $0901,x
    inx
    inx
    inx
    inx
    bne @oam2
    lda #100
    sta $0800
    sta $0801
    lda #$01
    sta $0802
    lda #$30
    sta $0803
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
