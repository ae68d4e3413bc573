; Scrolling: a fixed status bar over a playfield that scrolls right through
; both name tables. The NMI sets scroll 0 for the bar; the main loop waits
; for sprite 0 at the bar's bottom edge and then writes the playfield's X
; scroll and name table, which the PPU takes at the end of that line.
; The result block says "scroll ok" after 16 frames; it keeps scrolling.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
NROM_HEADER
CHR_TILES

.segment "ZEROPAGE"
scroll:   .res 2                ; playfield X, 9 bits
frames:   .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta frames
    sta scroll
    sta scroll+1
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

    ; table 0: bar rows 0-3 solid, then columns of the digit tiles
    SET_VADDR $2000
    ldy #0
@row0:
    ldx #0
@col0:
    lda #3
    cpy #4
    bcc @put0
    txa
    and #$07
    ora #$08
@put0:
    sta PPUDATA
    inx
    cpx #32
    bne @col0
    iny
    cpy #30
    bne @row0
    ldx #0
@at0:
    txa
    and #$07
    tay
    lda attrs,y
    sta PPUDATA
    inx
    cpx #64
    bne @at0
    ; table 1: stripes and boxes by row
    SET_VADDR $2400
    ldy #0
@row1:
    ldx #32
    tya
    and #$01
    ora #$04
@col1:
    sta PPUDATA
    dex
    bne @col1
    iny
    cpy #30
    bne @row1
    ldx #64
    lda #$E4
@at1:
    sta PPUDATA
    dex
    bne @at1

    ; sprite 0 over the bar's last line, the rest hidden
    ldx #0
    lda #$FF
@hide:
    sta $0200,x
    inx
    bne @hide
    lda #24
    sta $0200
    lda #3
    sta $0201
    lda #$20                    ; behind the background: hit, but not seen
    sta $0202
    lda #200
    sta $0203

    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10000000
    sta PPUCTRL

main:
    ; wait for the flag to clear (pre-render), then for the hit
@clear:
    bit PPUSTATUS
    bvs @clear
@hit:
    bit PPUSTATUS
    bvc @hit
    lda scroll+1
    and #$01
    ora #%10000000
    sta PPUCTRL
    lda scroll
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    ; next frame's scroll
    lda scroll
    clc
    adc #3
    sta scroll
    bcc @same
    inc scroll+1
@same:
    inc frames
    lda frames
    cmp #16
    bne main
    FINISH 0, msg_ok
    jmp main

nmi:
    pha
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #%10000000
    sta PPUCTRL
    pla
irq:
    rti

attrs:
    .byte $00, $55, $AA, $FF, $1B, $E4, $39, $C6
palette:
    .byte $0F, $16, $27, $30,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg_ok: .byte "scroll ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
