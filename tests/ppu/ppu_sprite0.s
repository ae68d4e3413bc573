; Sprite-0 hit and sprite overflow as a program sees them through $2002.
; Each case loads OAM by DMA in vertical blank, lets one frame render and
; reads the flags at the next vertical blank. Case 12 times the hit: it
; counts polling loops from the pre-render line until the flag rises and
; leaves the count at $6100 (low) and $6101 (high).
; Status 0 when every case passes, else the number of the failing case.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.include "check.inc"
NROM_HEADER
CHR_TILES

HIT_COUNT = $6100

.segment "ZEROPAGE"
ptr:      .res 2
case_no:  .res 1
mask_val: .res 1
expected: .res 1
count:    .res 1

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
    ; name table 0: blank, with solid rows 0, 10 and 11; attributes 0
    SET_VADDR $2000
    ldy #0
@row:
    lda #0
    cpy #0
    beq @solid
    cpy #10
    beq @solid
    cpy #11
    bne @fill
@solid:
    lda #1
@fill:
    ldx #32
@col:
    sta PPUDATA
    dex
    bne @col
    iny
    cpy #30
    bne @row
    lda #0
    ldx #64
@attr:
    sta PPUDATA
    dex
    bne @attr

    lda #1
    sta case_no
    ldx #0
@next_case:
    lda cases,x
    sta ptr
    lda cases+1,x
    sta ptr+1
    ora ptr
    beq @timing
    txa
    pha
    jsr run_case
    pla
    tax
    inx
    inx
    inc case_no
    bne @next_case

@timing:
    ; sprite 0 over the solid row 10 again; from the moment the flag clears
    ; on the pre-render line, count loops until it rises on line 80
    lda #<case_hit
    sta ptr
    lda #>case_hit
    sta ptr+1
    jsr run_case
@wait_clear:
    bit PPUSTATUS
    bvs @wait_clear
    ldx #0
    ldy #0
@poll:
    inx
    bne @same
    iny
@same:
    bit PPUSTATUS
    bvc @poll
    stx HIT_COUNT
    sty HIT_COUNT+1
    tya
    EXPECT 3, 12

    FINISH 0, msg_ok
idle:
    jmp idle

; Case at ptr: mask, expected flags ($2002 AND $60), sprite count, sprites.
run_case:
    ldy #0
    lda (ptr),y
    sta mask_val
    iny
    lda (ptr),y
    sta expected
    iny
    lda (ptr),y
    sta count
    ldx #0
    lda #$FF
@hide:
    sta $0200,x
    inx
    bne @hide
    ldx #0
@copy:
    lda count
    beq @loaded
    iny
    lda (ptr),y
    sta $0200,x
    inx
    iny
    lda (ptr),y
    sta $0200,x
    inx
    iny
    lda (ptr),y
    sta $0200,x
    inx
    iny
    lda (ptr),y
    sta $0200,x
    inx
    dec count
    jmp @copy
@loaded:
    WAIT_VBL
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda mask_val
    sta PPUMASK
    lda #0
    sta PPUCTRL
    sta PPUSCROLL
    sta PPUSCROLL
@frame:
    lda PPUSTATUS
    bpl @frame
    and #$60
    cmp expected
    beq @ok
    lda case_no
    jmp fail
@ok:
    rts

    CHECK_ROUTINES

nmi:
irq:
    rti

; mask, expected, count, then Y, tile, attributes, X per sprite
case_1:  .byte $1E, $40, 1,  79, 3, 0, 100
case_2:  .byte $1E, $00, 1,  79, 3, 0, 255     ; only x = 255 overlaps
case_3:  .byte $1E, $40, 1,  79, 3, 0, 254
case_4:  .byte $1E, $40, 1,  79, 3, 0, 0
case_5:  .byte $18, $00, 1,  79, 3, 0, 0       ; both hidden on the left
case_6:  .byte $1A, $00, 1,  79, 3, 0, 0       ; sprites hidden on the left
case_7:  .byte $1C, $00, 1,  79, 3, 0, 0       ; background hidden on the left
case_8:  .byte $1E, $00, 1,  40, 3, 0, 100     ; over blank background
case_9:  .byte $1E, $20, 10, 40, 3, 0, 100
         .repeat 9, I
         .byte 120, 3, 0, I * 16
         .endrepeat
case_10: .byte $1E, $00, 8
         .repeat 8, I
         .byte 120, 3, 0, I * 16
         .endrepeat
; parked below the picture: an 8-bit "line - Y" would put them on lines 0-7
case_11: .byte $1E, $00, 9
         .repeat 9, I
         .byte $FF - I, 3, 0, 100
         .endrepeat
case_hit: .byte $1E, $40, 1, 79, 3, 0, 100
cases:   .word case_1, case_2, case_3, case_4, case_5, case_6, case_7, case_8
         .word case_9, case_10, case_11, 0

palette:
    .byte $0F, $16, $27, $30,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg_ok: .byte "sprite 0 ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
