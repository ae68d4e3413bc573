; Benchmark load of a raster-effect game: after a sprite-0 split near the
; top, a kernel writes the PPU's registers on every line, about seven writes
; a line at dots that drift across the line from frame to frame: PPUMASK
; (emphasis, greyscale, the left columns), a PPUSTATUS read and the four
; writes of a scroll change in the middle of the picture ($2006, $2005,
; $2005, $2006), and every few lines PPUCTRL (background table, sprite size,
; name table), a palette entry poked with rendering off for a moment, and an
; OAM byte written through OAMADDR/OAMDATA. The sound driver runs every
; frame and 20 sprites move. On the MMC3 board a scanline IRQ every 12 lines
; switches the background's CHR banks as well. Runs forever; the result block
; says "bench" once running.
.include "result.inc"
.include "ppu.inc"

.ifdef MMC3_BOARD
.segment "HEADER"
    .byte "NES", $1A, 2, 4, $41, $00    ; mapper 4, 32 KiB PRG, 32 KiB CHR, vertical
    .res 8, 0
CHR_BANKS = 32
.else
.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00    ; mapper 0, 32 KiB PRG, 8 KiB CHR, vertical
    .res 8, 0
CHR_BANKS = 8
.endif

; 1 KiB banks of 64 tiles; every tile a pattern of stripes and checks of its
; own, so each table, bank and tile shows which one was fetched.
.segment "CHARS"
.repeat CHR_BANKS, B
.repeat 64, T
.repeat 8, R
    .byte ((($96 << ((R + B) & 3)) | ((T * 13 + R * 5) & $1F)) ^ (B * 23)) & $FF
.endrepeat
.repeat 8, R
    .byte ((($C3 >> ((R + T) & 3)) ^ (T * 7 + B * 3)) & ($FF - (R & 2) * 5)) & $FF
.endrepeat
.endrepeat
.endrepeat

SPRITES = 20                    ; moving sprites after sprite 0
LINES   = 176                   ; kernel passes, about a line each
IRQ_LINES = 12

.segment "ZEROPAGE"
frame_flag: .res 1
frame:      .res 1
pass:       .res 1
ctrl_now:   .res 1
tmp:        .res 1
band:       .res 1              ; the MMC3's band of lines

.include "bench_music.inc"
.include "bench.inc"

.segment "CODE"
reset:
    BENCH_RESET
.ifdef MMC3_BOARD
    sta $E000                   ; no scanline IRQ yet
    lda #$80                    ; work RAM on, writable
    sta $A001
.endif
    RESULT_BEGIN
.ifdef MMC3_BOARD
    ldx #7
@banks:
    stx $8000
    lda bank_init,x
    sta $8001
    dex
    bpl @banks
    lda #0                      ; vertical mirroring
    sta $A000
.endif
    WAIT_VBL
    WAIT_VBL

    jsr bench_palette

    ; both name tables: tile numbers by row and column, attributes by place
    SET_VADDR $2000
    ldy #0
@row:
    ldx #0
@col:
    txa
    asl a
    sta tmp
    tya
    asl a
    asl a
    adc tmp
    adc tmp
    sta PPUDATA
    inx
    cpx #32
    bne @col
    iny
    cpy #60                     ; 30 rows of each table; the attributes are rewritten below
    bne @row
    SET_VADDR $23C0
    ldx #64
@at0:
    txa
    eor #$39
    sta PPUDATA
    dex
    bne @at0
    SET_VADDR $27C0
    ldx #64
@at1:
    txa
    asl a
    eor #$C6
    sta PPUDATA
    dex
    bne @at1

    ; sprite 0 on line 16 over an opaque part of the playfield, the others
    ; in rows below it
    lda #15
    sta $0200
    lda #$03
    sta $0201
    lda #$00
    sta $0202
    lda #96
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
    asl a
    adc #36
    sta $0200,x
    tya                         ; tile 3k: both tables in 8x16 mode
    asl a
    sta tmp
    tya
    adc tmp
    sta $0201,x
    tya
    and #$63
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
    sta frame
    WAIT_VBL
    lda #%00011110
    sta PPUMASK
.ifdef MMC3_BOARD
    lda #%10001000              ; NMI, sprites at $1000, background at $0000
.else
    lda #%10000000
.endif
    sta ctrl_now
    sta PPUCTRL
.ifdef MMC3_BOARD
    cli
.endif
    FINISH 0, bench_msg

main:
    lda frame_flag
    beq main
    lda #0
    sta frame_flag
    ldx #4
    ldy #SPRITES
    jsr bench_move
    ; the split: the last frame's hit ends with the vertical blank, then
    ; sprite 0 meets the playfield
@clear:
    bit PPUSTATUS
    bvs @clear
@hit:
    bit PPUSTATUS
    bvc @hit
    ; a delay of 0-7 x 5 cycles, so that the writes fall on other dots each frame
    lda frame
    and #$07
    tax
@delay:
    dex
    bpl @delay
    lda #0
    sta pass
kernel:
    ldx pass
    txa
    clc
    adc frame
    tay
    lda masks,y                 ; emphasis, greyscale, the left columns
    sta PPUMASK
    ; the scroll change: name table, Y, X, then the low byte that sets v
    bit PPUSTATUS
    lda nt_of,y
    sta PPUADDR
    txa
    sta PPUSCROLL
    lda wave,y
    sta PPUSCROLL
    lsr a
    lsr a
    lsr a
    sta tmp
    txa
    asl a
    asl a
    and #$E0
    ora tmp
    sta PPUADDR
    txa
    and #$07
    cmp #$03
    bne @no_ctrl
    ; every eighth pass: the background table, the sprite size and the name table
    lda ctrl_now
    eor #%00110001
    sta ctrl_now
    sta PPUCTRL
@no_ctrl:
    txa
    and #$0F
    cmp #$0B
    bne @no_poke
    ; every sixteenth: a palette entry with rendering off for a moment
    lda #0
    sta PPUMASK
    lda #$3F
    sta PPUADDR
    lda frame
    and #$0E
    ora #$01
    sta PPUADDR
    lda frame
    sta PPUDATA
    lda masks,y
    sta PPUMASK
@no_poke:
    txa
    and #$1F
    cmp #$15
    bne @no_oam
    ; every 32nd: sprite 5's Y through OAMADDR/OAMDATA
    lda #$14
    sta OAMADDR
    lda frame
    and #$3F
    adc #80
    sta OAMDATA
@no_oam:
    inc pass
    lda pass
    cmp #LINES
    beq @done
    jmp kernel
@done:
    lda #0
    sta PPUMASK
    lda #%00011110
    sta PPUMASK
    jmp main

nmi:
    BENCH_PUSH
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    ; one colour of the palette cycles
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$11
    sta PPUADDR
    lda frame
    lsr a
    lsr a
    and #$3F
    sta PPUDATA
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
.ifdef MMC3_BOARD
    lda #%10001000
.else
    lda #%10000000
.endif
    sta ctrl_now
    sta PPUCTRL
    lda #%00011110
    sta PPUMASK
.ifdef MMC3_BOARD
    lda #0
    sta band
    jsr set_banks
    lda #IRQ_LINES - 1
    sta $C000
    sta $C001                   ; reload at the next count
    sta $E000
    sta $E001
.endif
    jsr music_play
    inc frame
    lda #1
    sta frame_flag
    BENCH_PULL
.ifndef MMC3_BOARD
irq:
.endif
    rti

.ifdef MMC3_BOARD
irq:
    pha
    txa
    pha
    sta $E000                   ; acknowledge
    sta $E001
    inc band
    jsr set_banks
    pla
    tax
    pla
    rti

; The background's two 2 KiB banks for band `band`.
set_banks:
    lda band
    clc
    adc frame
    and #$07
    asl a
    asl a
    tax
    lda #0
    sta $8000
    stx $8001
    inx
    inx
    lda #1
    sta $8000
    stx $8001
    rts

.segment "RODATA"
bank_init: .byte 0, 2, 24, 25, 26, 27, 0, 1
.endif

.segment "RODATA"
; By (pass + frame) AND 255.
masks:
.repeat 256, I
.if (I & 15) = 9
    .byte $18 | ((I * 3) & $E0)         ; the left columns hidden
.elseif (I & 7) = 5
    .byte $1F | ((I * 3) & $E0)         ; greyscale
.elseif (I & 31) = 27
    .byte $0E | ((I * 3) & $E0)         ; sprites off
.else
    .byte $1E | ((I * 3) & $E0)
.endif
.endrepeat
nt_of:
.repeat 256, I
    .byte ((I >> 4) & $01) << 2
.endrepeat
wave:
.repeat 256, I
    .byte (I * 5 + ((I & 16) * 3)) & $FF
.endrepeat

.segment "VECTORS"
    .word nmi, reset, irq
