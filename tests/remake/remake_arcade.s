; A stand-in for the arcade game as the remake presentation sees it: an area set-up at
; $965C that loads area (kind 1, index 0) into work RAM, a parser core at $A2D7 that
; renders one column of metatiles ((column + row) & $3F) into area_col_buf and moves on,
; and the tables the correspondence builder reads.
.setcpu "6502"

parse_page    = $0725
parse_column  = $0726
area_col_ofs  = $06A0
area_col_buf  = $06A1
area_list_ptr = $E7
area_kind     = $074E
frame_tick    = $09

.segment "HEADER"
    .byte "NES", $1A, 2, 2, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    tax
@clear:
    sta $0000,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    lda #1
    sta area_kind               ; area kind 1, everything else 0
    jsr $965C
main:
    jsr $A2D7
    inc frame_tick
    ldx #40                     ; about two frames between columns
    ldy #0
@wait:
    dey
    bne @wait
    dex
    bne @wait
    jmp main
nmi:
irq:
    rti

.segment "MTPTR"
    .byte $00, $10, $20, $30    ; low bytes of groups 0-3
    .byte $8E, $8E, $8E, $8E    ; high bytes

.segment "MTDATA"
    ; group g metatile i: tiles g*16 + i*4 + 0..3 (groups 0-2: 4 metatiles, group 3: 6)
    .repeat 4, g
    .repeat 4, i
    .byte g*16 + i*4, g*16 + i*4 + 1, g*16 + i*4 + 2, g*16 + i*4 + 3
    .endrepeat
    .endrepeat
    .byte $70, $71, $72, $73, $74, $75, $76, $77

.segment "SETUP"
    ; area (kind 1, index 0): copy its list to $6200 and start at column 0 of the entry page
    ldx #0
@copy:
    lda list_1_0,x
    sta $6200,x
    inx
    cpx #list_1_0_end - list_1_0
    bne @copy
    lda #$02
    sta area_list_ptr
    lda #$62
    sta area_list_ptr + 1
    lda $075B
    sta parse_page
    lda #0
    sta parse_column
    sta area_col_ofs
    rts

.segment "PARSER"
    lda parse_page
    asl
    asl
    asl
    asl
    ora parse_column
    sta $00
    ldx #0
@row:
    txa
    clc
    adc $00
    and #$3F
    sta area_col_buf,x
    inx
    cpx #13
    bne @row
    inc area_col_ofs
    inc parse_column
    lda parse_column
    cmp #16
    bne @done
    lda #0
    sta parse_column
    inc parse_page
@done:
    rts

.segment "THRESH"
    .byte $00, $00, $00, $00

.segment "AREAS"
    .byte 0, 2, 4, 37           ; first area number of each kind
    ; object data addresses (low 13 bits + $2000 = CHR offset) of area numbers 0-38
    .repeat 39, n
    .if n = 2
    .word $0100
    .elseif n = 3
    .word $0200
    .else
    .word $0000
    .endif
    .endrepeat

.segment "LOOPS"
    .res 11, $FF                ; no castle loops
    .res 11, $00

.segment "LISTS"
list_1_0:
    .byte $04, $41, $12, $34, $2F, $05, $47, $81, $FD
list_1_0_end:

.segment "POWERUP"
    .repeat 16, q
    .byte q + $80
    .endrepeat

.segment "ENEMY"
    .repeat 258, q
    .byte q & $FF
    .endrepeat

.segment "ENPAL"
    .repeat 27, t
    .if t = 5
    .byte $FF
    .else
    .byte t
    .endif
    .endrepeat

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .byte $00, $00, $FD         ; area data of every other area: an empty list
    .res $100 - 3, 0
    .byte $04, $41, $12, $34, $2F, $05, $47, $81, $FD   ; area number 2 (kind 1, index 0)
    .res $100 - 9, 0
    .byte $00, $80, $51, $11, $62, $22, $FD             ; area number 3 (kind 1, index 1)
