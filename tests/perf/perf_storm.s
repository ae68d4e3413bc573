; An IRQ storm: the APU's frame counter raises its flag and nobody clears it
; but the NMI handler, while the IRQ handler is a lone RTI, so the CPU goes
; from one interrupt entry to the next (7 + 6 cycles a round) for most of a
; frame, and the picture ends inside an entry on about half of the frames.
; The frame counter's sequence is 48 cycles longer than a frame, so the flag
; comes at a later point every frame; the NMI handler clears the flag on
; half of the frames, and on a quarter restarts the sequence after a delay of
; its own, so the storm starts and ends at many points of the frame. The frame run must return with the PPU and the APU at the CPU's
; clock whatever instruction or entry the picture ended in.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
NROM_HEADER
CHR_TILES

.segment "ZEROPAGE"
frame_flag: .res 1
scroll_x:   .res 1
scroll_y:   .res 1
tick:       .res 1
tmp:        .res 1
rnd:        .res 2
work:       .res 1

.include "bench_scene.inc"

    lda #$C3
    sta rnd
    lda #$5A
    sta rnd+1
    WAIT_VBL
    lda #%00011110
    sta PPUMASK
    lda #%10001000              ; NMI, sprites from $1000
    sta PPUCTRL
    FINISH 0, msg
    lda #$00                    ; four-step, frame IRQ on
    sta $4017
    cli

main:
    inc work                    ; RAM work between storms
    ldx work
    lda $0200,x
    eor tick
    sta $0700,x
    lda frame_flag
    beq main
    lda #0
    sta frame_flag
    jmp main

random:
    lda rnd
    asl a
    rol rnd+1
    bcc @done
    eor #$2D
@done:
    sta rnd
    rts

nmi:
    pha
    txa
    pha
    inc scroll_x
    inc tick
    bit PPUSTATUS
    lda scroll_x
    sta PPUSCROLL
    lda scroll_y
    sta PPUSCROLL
    lda #%10001000
    sta PPUCTRL
    jsr random
    and #$03
    beq @restart                ; a quarter of the frames: a new sequence
    cmp #1
    beq @leave                  ; a quarter: the storm goes on
    bit $4015                   ; else the flag is cleared here
    jmp @leave
@restart:
    lda rnd+1                   ; after a delay of up to 256 x 5 cycles
    tax
@delay:
    dex
    bne @delay
    lda #$00
    sta $4017
@leave:
    lda #1
    sta frame_flag
    pla
    tax
    pla
    rti

irq:
    rti

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $30
msg: .byte "storm", 0

.segment "VECTORS"
    .word nmi, reset, irq
