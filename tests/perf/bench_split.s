; Benchmark load of a plain-board game: the sound driver every frame, a
; status bar held still at the top and a playfield under it that scrolls, the
; split found each frame by waiting on the sprite-0 hit, and a main loop that
; moves 24 sprites. On the VS. board the playfield comes from a second CHR
; bank, switched at the split. Runs forever; the result block says "bench"
; once running.
; Two other shapes of the same game (bench_idle.s, bench_poll.s): with
; IDLE_JMP the main loop is a JMP to itself, the NMI handler moves the sprites
; too, and it changes the scroll 8 lines under the hit, timed by a delay loop
; (DEX, BNE); with POLL_VBL there is no NMI: the main loop polls PPUSTATUS for
; the vertical blank and calls the frame's work as a subroutine.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.ifdef VS_BOARD
    ; two CHR banks, the second picked by bit 2 of $4016
    .segment "HEADER"
    .byte "NES", $1A, 2, 2, $31, $61
    .res 8, 0
.else
NROM_HEADER
.endif
CHR_TILES
.ifdef VS_BOARD
    ; the second bank: every tile a pattern of stripes of its own
    .segment "CHARS"
    .repeat 512, T
    .repeat 8, R
    .byte ((T * 37) ^ (R * $11)) & $FF
    .endrepeat
    .repeat 8, R
    .byte ((T * 13) + (R << 4)) & $FF
    .endrepeat
    .endrepeat
.endif

SPRITES = 24                    ; moving sprites after sprite 0
.ifdef POLL_VBL
CTRL_NMI = 0
.else
CTRL_NMI = %10000000
.endif

.segment "ZEROPAGE"
frame_flag: .res 1
scroll_x:   .res 1
scroll_nt:  .res 1
col:        .res 1
row:        .res 1
page:       .res 1

.include "bench_music.inc"
.include "bench.inc"

.segment "CODE"
reset:
    BENCH_RESET
    RESULT_BEGIN
    WAIT_VBL
    WAIT_VBL

    jsr bench_palette

    ; both name tables: digit blocks in rows 0-2 and a solid row 3 (the
    ; status bar), diagonal bands of tiles 1-8 below
    SET_VADDR $2000
    lda #0
    sta page
@page:
    lda #0
    sta row
@row:
    lda #0
    sta col
@col:
    lda row
    cmp #3
    bcc @digits
    beq @solid
    asl a
    adc row
    adc col
    adc page
    and #$07
    clc
    adc #1
    bne @put
@digits:
    lda col
    and #$07
    ora #$08
    bne @put
@solid:
    lda #$03
@put:
    sta PPUDATA
    inc col
    lda col
    cmp #32
    bne @col
    inc row
    lda row
    cmp #30
    bne @row
    ldx #64
@attr:
    txa
    eor page
    sta PPUDATA
    dex
    bne @attr
    lda page
    eor #$55
    sta page
    cmp #$55
    beq @page

    ; sprite 0 on the solid row, the others in rows across the playfield
    lda #23
    sta $0200
    lda #$03
    sta $0201
    lda #$00
    sta $0202
    ; on the VS. board the hit comes early in the line, so the bank switch
    ; after it falls among the line's pixels
.ifdef VS_BOARD
    lda #16
.else
    lda #200
.endif
    sta $0203
    ldx #4
    ldy #0
@spr:
    tya
    and #$07
    asl a
    asl a
    asl a
    asl a
    adc #64
    sta $0200,x
    tya
    and #$07
    ora #$08
    sta $0201,x
    tya
    and #$23
    sta $0202,x
    tya
    asl a
    asl a
    asl a
    asl a
    sta $0203,x
    inx
    inx
    inx
    inx
    iny
    cpy #SPRITES
    bne @spr
    lda #$FF
@hide:
    sta $0200,x
    inx
    bne @hide

    jsr music_init
    lda #0
    sta frame_flag
    sta scroll_x
    sta scroll_nt
    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #CTRL_NMI
    sta PPUCTRL
    FINISH 0, bench_msg

.if .defined(IDLE_JMP)
main:
    jmp main                    ; everything happens in the NMI handler
.elseif .defined(POLL_VBL)
main:
    lda PPUSTATUS
    bpl main
    jsr nmi_work
    ldx #4
    ldy #SPRITES
    jsr bench_move
    jmp main
.else
main:
    lda frame_flag
    beq main
    lda #0
    sta frame_flag
    ldx #4                      ; the sprites after sprite 0
    ldy #SPRITES
    jsr bench_move
    jmp main
.endif

nmi:
    BENCH_PUSH
nmi_work:
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
.ifdef VS_BOARD
    lda #0
    sta $4016                   ; the status bar from the first CHR bank
.endif
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #CTRL_NMI
    sta PPUCTRL
    jsr music_play
    ; the split: the last frame's hit ends with the vertical blank, then
    ; sprite 0 meets the solid row under the status bar
@clear:
    bit PPUSTATUS
    bvs @clear
@hit:
    bit PPUSTATUS
    bvc @hit
.ifdef IDLE_JMP
    ldx #180                    ; 8 lines of 113 2/3 cycles
@delay:
    dex
    bne @delay
.endif
    lda scroll_x
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda scroll_nt
    ora #CTRL_NMI
    sta PPUCTRL
    inc scroll_x
    bne @same_nt
    lda scroll_nt
    eor #$01
    sta scroll_nt
@same_nt:
.ifdef VS_BOARD
    lda #$04
    sta $4016                   ; the playfield from the second
.endif
.ifdef POLL_VBL
    rts
.endif
.ifdef IDLE_JMP
    ldx #4
    ldy #SPRITES
    jsr bench_move
.endif
    lda #1
    sta frame_flag
    BENCH_PULL
irq:
    rti

.segment "RODATA"

.segment "VECTORS"
    .word nmi, reset, irq
