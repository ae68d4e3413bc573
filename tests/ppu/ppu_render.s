; Boots, draws a background and sprites, and counts NMIs in vertical blank.
; Status 0 after eight NMIs, each of which saw the vertical-blank flag set;
; 1 when an NMI came outside vertical blank.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
NROM_HEADER
CHR_TILES

.segment "ZEROPAGE"
nmis:     .res 1
bad:      .res 1
ptr:      .res 2

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta nmis
    sta bad
    RESULT_BEGIN
    WAIT_VBL
    WAIT_VBL

    ; palette
    SET_VADDR $3F00
    ldx #0
@pal:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @pal

    ; name table 0: tile (row + column) AND 15, attributes by quadrant
    SET_VADDR $2000
    ldy #0                      ; row
@row:
    ldx #0                      ; column
@col:
    txa
    sta ptr
    tya
    clc
    adc ptr
    and #$0F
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
    and #$03
    tay
    lda attr_bytes,y
    sta PPUDATA
    inx
    cpx #64
    bne @attr

    ; sprites: a diagonal of 16 in the OAM page, the rest hidden
    ldx #0
@spr:
    txa
    lsr a
    lsr a
    cpx #64
    bcs @hide
    asl a
    asl a
    asl a
    asl a                       ; Y = 16 * n
    adc #15
    sta $0200,x
    txa
    lsr a
    lsr a
    and #$07
    ora #$08
    sta $0201,x                 ; tile
    txa
    lsr a
    lsr a
    and #$03
    sta $0202,x                 ; palette
    txa
    asl a
    asl a
    sta $0203,x                 ; X = 16 * n
    jmp @next
@hide:
    lda #$FF
    sta $0200,x
    sta $0201,x
    sta $0202,x
    sta $0203,x
@next:
    inx
    inx
    inx
    inx
    bne @spr

    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10000000
    sta PPUCTRL

main:
    lda nmis
    cmp #8
    bcc main
    lda #0
    sta PPUCTRL
    lda bad
    bne fail
    FINISH 0, msg_ok
    jmp idle
fail:
    FINISH 1, msg_bad
idle:
    jmp idle

nmi:
    pha
    ; the NMI comes a few cycles after the flag is set, so the flag is still up
    lda PPUSTATUS
    bmi @in_vbl
    inc bad
@in_vbl:
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    inc nmis
    pla
irq:
    rti

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
attr_bytes:
    .byte $00, $55, $AA, $E4
msg_ok:  .byte "render ok", 0
msg_bad: .byte "NMI outside vertical blank", 0

.segment "VECTORS"
    .word nmi, reset, irq
