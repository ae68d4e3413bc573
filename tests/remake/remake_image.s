; A stand-in for the remake ROM: the routines the presentation calls, each ending as the
; presentation expects (RTS or RTL) and writing the cells it reads, the tables the
; correspondence builder compares, and three sound streams with a small SPC700 program.
.p816
.smart off
.a8
.i8

; ---- bank $03 ----
.segment "S038000"
    jmp startup                 ; $03:8000 reset
    jmp frame                   ; $03:8003 the frame code (far)

.segment "S0381A9"
wait_nmi:
    bra wait_nmi                ; the start-up ends here

.segment "S038200"
startup:
    sep #$30
    lda #$42
    sta $0100
    lda #$01
    sta $0154                   ; the loader clears it again
    lda #$80
    sta $2115                   ; VRAM: one word at $1000
    stz $2116
    lda #$10
    sta $2117
    lda #$34
    sta $2118
    lda #$12
    sta $2119
    lda #$01                    ; CGRAM colour 1 := $7FFF
    sta $2121
    lda #$FF
    sta $2122
    lda #$7F
    sta $2122
    stz $2116                   ; DMA 16 bytes of $03:C000 to VRAM word $2000
    lda #$20
    sta $2117
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    lda #$00
    sta $4302
    lda #$C0
    sta $4303
    lda #$03
    sta $4304
    lda #16
    sta $4305
    stz $4306
    lda #$01
    sta $420B
    lda #$01
    sta $2105
    jsl look_setup              ; the registers, characters and colours of the pictures
    jmp wait_nmi

frame:
    lda #$5A
    sta $0F00
    lda $0154
    sta $0F04                   ; 0: the caller cleared it
    ; VRAM word $1000 := $B000 + the area code (the water tiles' source), and word
    ; $7000 + the area code := $C000 + the area code (which set-ups' pictures were kept)
    lda #$80
    sta $2115
    stz $2116
    lda #$10
    sta $2117
    lda $0750
    sta $2118
    lda #$B0
    sta $2119
    lda $0750
    sta $2116
    lda #$70
    sta $2117
    lda $0750
    sta $2118
    lda #$C0
    sta $2119
    rtl

.segment "S039438"
    .byte $00, $20, $40, $60    ; map16 groups 0-3 at $03:C000 + $20g
    .byte $C0, $C0, $C0, $C0

.segment "S039E0C"
area_setup:                     ; near
    lda $0750
    and #$1F
    sta $0F01
    lda $075B
    sta $0F02
    lda $0752
    sta $0F03
    lda $0750                   ; the area's kind from its code (kind x 32 + index)
    lsr
    lsr
    lsr
    lsr
    lsr
    sta $005C
    lda $0750                   ; class 3 for area code 1 (a water area), else 1
    cmp #$01
    bne @plain
    lda #$03
    bra @class
@plain:
    lda #$01
@class:
    sta $00BA
    rts

.segment "S03A436"
column:                         ; near: metatiles ((column + row) & $3F) | $40
    lda $0725
    asl
    asl
    asl
    asl
    ora $0726
    sta $00
    ldx #0
@row:
    txa
    clc
    adc $00
    and #$3F
    ora #$40
    sta $06A1,x
    inx
    cpx #13
    bne @row
    inc $0F20                   ; columns built
    lda $0F21                   ; and a running sum of their numbers
    clc
    adc $00
    sta $0F21
    rts

.segment "S03A5B2"
    cmp $A600,y                 ; the solidity bounds

.segment "S03A600"
    .byte $10, $50, $90, $D0

.segment "S03BA99"
    lda #$77
.segment "S03BEC6"
    ldy #$88
.segment "S03BED1"
    lda #$99

.segment "S03C000"
    ; map16 group 0: an extra entry first, then the arcade's metatiles 0-2 (palette bits set)
    .word $23FF, $23FF, $23FF, $23FF
    .repeat 3, i
    .word $2000 + i*4, $2000 + i*4 + 1, $2000 + i*4 + 2, $2000 + i*4 + 3
    .endrepeat
    ; groups 1-3 in the arcade's order
    .repeat 3, g
    .repeat 4, i
    .word (g+1)*16 + i*4, (g+1)*16 + i*4 + 1, (g+1)*16 + i*4 + 2, (g+1)*16 + i*4 + 3
    .endrepeat
    .endrepeat
    ; group 3's entries 4-55, which the level's metatiles of groups 1 and 2 beyond their
    ; four also read (each group's table runs on into the next): entry n (16-67) of the
    ; table from $03:C000 is blank but for n mod 8 of 6 and 7 (diagonal stripes of the
    ; column routine's metatiles), which shows characters $10 + (4n + k) mod 48
    .repeat 52, e
    .if (e + 16) .mod 8 >= 6
    .word $10 + (4 * (e + 16)) .mod 48, $10 + (4 * (e + 16) + 1) .mod 48, $10 + (4 * (e + 16) + 2) .mod 48, $10 + (4 * (e + 16) + 3) .mod 48
    .else
    .word 0, 0, 0, 0
    .endif
    .endrepeat

.segment "S03ECEF"
    .repeat 16, q
    .byte q + $80 + (q & 1)     ; odd power-up positions differ
    .endrepeat

.segment "S03ED8C"
    .repeat 258, q
    .if q < 6
    .byte q + 1
    .else
    .byte q & $FF
    .endif
    .endrepeat

.segment "S03EEA9"
    .repeat 27, t
    .byte (t & 7) << 1
    .endrepeat

; ---- bank $04 ----
.include "remake_deco.inc"

; ---- bank $12 ----
.include "remake_look.inc"

.segment "S04956B"
    ldy #0                      ; far: the first four bytes of the converted object list
@copy:
    lda [$FA],y
    sta $0F10,y
    iny
    cpy #4
    bne @copy
    rtl

.segment "S049A88"
    rtl

.segment "S04C01F"
    lda $0750                   ; the code the remake uses: 2 for code 1, else the code itself
    cmp #$01
    bne @same
    lda #$02
@same:
    rtl

.segment "S04C190"
    .byte 0, 2, 4, 30           ; first remake area of each kind

.segment "S04C194"
    .repeat 34, r
    .byte <($D000 + r*16)
    .endrepeat
.segment "S04C1B6"
    .repeat 34, r
    .byte >($D000 + r*16)
    .endrepeat

.segment "S04D000"
    ; remake areas 0-33, 16 bytes each; 2 and 3 are the arcade's 3 and 2 in remake form
    .repeat 34, r
    .if r = 2
    .byte $00, $80, $51, $11, $62, $22, $FD
    .res 9, 0
    .elseif r = 3
    .byte $04, $41, $12, $34, $2F, $F5, $00, $47, $81, $FD
    .res 6, 0
    .elseif r = 1
    .byte $01, $02, $13, $00, $5F, $F0, $20, $FD         ; the arcade's area (kind 0, index 9)
    .res 8, 0
    .else
    .byte $00, $00, $FD
    .res 13, 0
    .endif
    .endrepeat

; ---- sound ----
; SPC700 code, hand-assembled: sets up the DSP (voice 0 plays the looped BRR sample of the
; directory at $0200 at full gain) and then echoes ports 0 and 2 back forever.
.segment "S07FC00"
    .word spc_end - spc_start, $0500
spc_start:
    .byte $8F, $6C, $F2, $8F, $20, $F3     ; FLG := $20 (unmute, no echo writes)
    .byte $8F, $0C, $F2, $8F, $7F, $F3     ; MVOLL
    .byte $8F, $1C, $F2, $8F, $7F, $F3     ; MVOLR
    .byte $8F, $5D, $F2, $8F, $02, $F3     ; DIR := $02
    .byte $8F, $00, $F2, $8F, $7F, $F3     ; V0 VOLL
    .byte $8F, $01, $F2, $8F, $7F, $F3     ; V0 VOLR
    .byte $8F, $02, $F2, $8F, $00, $F3     ; V0 pitch low
    .byte $8F, $03, $F2, $8F, $10, $F3     ; V0 pitch high ($1000)
    .byte $8F, $04, $F2, $8F, $00, $F3     ; V0 SRCN 0
    .byte $8F, $05, $F2, $8F, $00, $F3     ; V0 ADSR1: use GAIN
    .byte $8F, $07, $F2, $8F, $7F, $F3     ; V0 GAIN direct $7F
    .byte $8F, $4C, $F2, $8F, $01, $F3     ; KON voice 0
spc_loop:
    .byte $E4, $F4, $C4, $F4               ; mov a,$F4 / mov $F4,a
    .byte $E4, $F6, $C4, $F6               ; mov a,$F6 / mov $F6,a
    .byte $2F, $F6                         ; bra spc_loop
spc_end:
    .word 0, $0500

.segment "S0B8000"
    .word 4, $0200
    .byte $00, $03, $00, $03               ; sample 0 starts and loops at $0300
    .word 9, $0300
    .byte $B3, $71, $71, $71, $71, $71, $71, $71, $71   ; range 11, loop, end
    .word 0, $0500

.segment "S1F8000"
    .word 0, $0500

; ---- the tables the pictures read (abstract contents, each value worked out by the tests) ----

.segment "S038B0C"
    ; the fixed pairs' tiles by code: $40 + code, but $0E at code 3 (an odd code: $10E drawn)
    .repeat 24, c
    .if c = 3
    .byte $0E
    .else
    .byte $40 + c
    .endif
    .endrepeat

.segment "S039D70"
    .repeat 29, i
    .byte $D0 + i               ; the intermission's 29 seeded cells
    .endrepeat

.segment "S03D53C"
    .byte $A9, $08              ; lda #$08 of the end-of-castle sequence

.segment "S03F53B"
    .byte $50, $52, $54, $56    ; kind 10: tile by horizontal speed & 3
    .byte $02, $04, $06, $08, $0A, $0C, $0E, $00, $02   ; kind 10: attributes by vertical speed

.segment "S04BD09"
    ; the back layers' 64 metatiles: word i of metatile m is $1000 + 4m + i (palette 4)
    .repeat 64, m
    .word $1000 + 4*m, $1000 + 4*m + 1, $1000 + 4*m + 2, $1000 + 4*m + 3
    .endrepeat

.segment "S04DD4E"
    .byte $30                   ; the ending figure's tile (kind 11, world index 7)

.segment "S04ED5A"
    ; bank $1E address of the second half of the figure's tile block, by world
    .repeat 8, w
    .word $C800 + (w & 3) * $800
    .endrepeat

.segment "S04F4B7"
    .byte $21                   ; ending pair: top tile
.segment "S04F4C5"
    .byte $22                   ; bottom tile
.segment "S04F4CD"
    .byte $35                   ; tile bit 8, palette 2, priority 3

.segment "S05CA3E"
    adc #$0F                    ; the bridge pieces' first line: 1 + $0F
.segment "S05CAE5"
    .repeat 72, k
    .byte $80 + k               ; bridge piece tiles, 8 per third of the step
    .endrepeat
    .repeat 10, i
    .byte $20 + 2*i             ; $05:CB2D: bridge piece lines
    .endrepeat
.segment "S05CB38"
    .repeat 16, v
    .byte $60 + v               ; kind 5
    .endrepeat
.segment "S05CDE2"
    .byte $10, $12, $14         ; kind 4: the pair's first tile by l
    .byte $31, $32, $33         ; $05:CDE5: the small sprite
.segment "S05CEDB"
    .repeat 32, j
    .byte $A0 + j               ; kind 9 tiles
    .endrepeat
    .repeat 32, j
    .byte j * 2                 ; $05:CEFB: kind 9 attributes (& $4E | $20)
    .endrepeat
    .byte 0, 8, 16, 24, 32      ; $05:CF1B: kind 9 x by column
    .repeat 84, k
    .byte k                     ; $05:CF20: kind 3 tiles, $100 + this
    .endrepeat
    .byte 1, 2, 3, 4, 5, 6, 7, 8, 9, 10   ; $05:CF74: kind 3 frames
    .byte 0, 1                  ; $05:CF7E: which frame by step
.segment "S05E9E8"
    .repeat 64, i
    .byte $E0 + (i & $1F)       ; kind 7 tiles
    .endrepeat
    .repeat 16, i
    .byte (i & 1) * $40         ; $05:EA28: kind 7 flips
    .endrepeat
.segment "S05ED40"
    .repeat 64, i
    .word $0400 + i             ; the player's palettes while the star counts
    .endrepeat

.segment "S06C000"
    ; the first animated tile set: frame f is $800 bytes of f + 1
    .repeat 8, f
    .res $800, f + 1
    .endrepeat
.segment "S0CFB00"
    ; the second: frame f is 64 bytes of $10 + f
    .repeat 8, f
    .res 64, $10 + f
    .endrepeat

.segment "S1EC000"
    ; the figure's tiles: 2,048 bytes of $E1, then a 2,048-byte block per world group of $E2-$E5
    .res $800, $E1
    .repeat 4, g
    .res $800, $E2 + g
    .endrepeat
