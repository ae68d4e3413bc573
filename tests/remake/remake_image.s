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
    jmp wait_nmi

frame:
    lda #$5A
    sta $0F00
    lda $0154
    sta $0F04                   ; 0: the caller cleared it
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
    lda #$01
    sta $00BA
    stz $005C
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
    lda $0750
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
