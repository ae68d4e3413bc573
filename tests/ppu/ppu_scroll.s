; Scrolling. First the program checks the scroll with sprite-0 probes: row 20
; of both name tables is blank but for solid tiles (table 0 column 16, table 1
; columns 2 and 20), and a solid sprite 0 at X 100 over that row hits exactly
; when the scroll brings one of them under it; each probe is one whole frame
; with X scroll and name table written in the vertical blank before it, and its
; hit flag read in the vertical blank after. A wrong hit stops with the probe's
; number as the status. Then a fixed status bar over a playfield that scrolls
; right through both name tables: the NMI sets scroll 0 for the bar; the main
; loop waits for sprite 0 at the bar's bottom edge and then writes the
; playfield's X scroll and name table, which the PPU takes at the end of that
; line, and keeps the scroll it wrote at SHOWN. The result block says "scroll
; ok" after the probes and 16 split frames; it keeps scrolling.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.include "check.inc"
NROM_HEADER
CHR_TILES

SHOWN = $6020                   ; playfield X scroll of the frame, 9 bits
PROBE_ROW = 20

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

    ; table 0: bar rows 0-3 solid, then columns of the digit tiles; the probe
    ; row blank with column 16 solid
    SET_VADDR $2000
    ldy #0
@row0:
    ldx #0
@col0:
    lda #3
    cpy #4
    bcc @put0
    cpy #PROBE_ROW
    bne @digit0
    lda #0
    cpx #16
    bne @put0
    lda #1
    bne @put0
@digit0:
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
    ; table 1: stripes and boxes by row; the probe row blank with columns 2
    ; and 20 solid
    SET_VADDR $2400
    ldy #0
@row1:
    ldx #0
@col1:
    tya
    and #$01
    ora #$04
    cpy #PROBE_ROW
    bne @put1
    lda #0
    cpx #2
    beq @solid1
    cpx #20
    bne @put1
@solid1:
    lda #1
@put1:
    sta PPUDATA
    inx
    cpx #32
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

    ; the probes: sprite 0 solid over the probe row, the rest hidden
    ldx #0
    lda #$FF
@hide:
    sta $0200,x
    inx
    bne @hide
    lda #PROBE_ROW * 8 - 1
    sta $0200
    lda #3
    sta $0201
    lda #0
    sta $0202
    lda #100
    sta $0203
    lda #%00011110
    sta PPUMASK
    ldx #0
@probe:
    ; vertical blank: the read's bit 6 is the hit of the frame just drawn
    lda PPUSTATUS
    bpl @probe
    cpx #0
    beq @set
    and #$40
    cmp probe_hit-1,x
    beq @set
    txa
    jmp fail
@set:
    cpx #probe_count
    beq @probed
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda probe_nt,x
    sta PPUCTRL
    lda probe_x,x
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    inx
    jmp @probe
@probed:

    ; sprite 0 over the bar's last line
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
    lda scroll
    sta SHOWN
    lda scroll+1
    sta SHOWN+1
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

CHECK_ROUTINES

; Probes: X scroll, name table, and the hit expected of sprite 0 at X 100 over
; the probe row, which sees the playfield from X + 100 (table 1 from 256 on,
; wrapping at 512): column 16 of table 0 is 128-135, columns 2 and 20 of table
; 1 are 272-279 and 416-423.
probe_x:   .byte   0,  20,  21,  35,  36,  28,  60,  60, 172, 172
probe_nt:  .byte   0,   0,   0,   0,   0,   1,   1,   0,   0,   1
probe_hit: .byte   0,   0, $40, $40,   0,   0, $40,   0, $40,   0
probe_count = probe_hit - probe_nt

attrs:
    .byte $00, $55, $AA, $FF, $1B, $E4, $39, $C6
palette:
    .byte $0F, $16, $27, $30,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg_ok: .byte "scroll ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
