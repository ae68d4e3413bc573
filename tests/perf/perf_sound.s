; Sound load for the machine equivalence test: all five channels playing and
; changing every frame (sweeps, envelopes, the linear counter, both noise
; modes, ultrasonic and muted periods, a DMC sample that loops or ends with its
; IRQ), frame-counter modes with their IRQ, $4015 polls, and register writes
; at points of the frame that a pseudo-random spin and the pads decide.
.include "header.inc"
NROM_HEADER

.segment "ZEROPAGE"
tick:   .res 1
rnd:    .res 2
pad:    .res 1
status: .res 1
irqs:   .res 1
tmp:    .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    sta tick
    sta irqs
    lda #$A5
    sta rnd
    lda #$5A
    sta rnd+1
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2
    lda #$1F
    sta $4015
    lda #$00                    ; four-step, frame IRQ on
    sta $4017
    lda #$0A                    ; background on: frames have their short dot
    sta $2001
    lda #$80
    sta $2000
    cli

main:
    lda $4015
    sta status
    jsr random
    and #$0F
    tax
@spin:
    dex
    bpl @spin
    lda rnd
    and #$1F
    bne main
    ; now and then a write in the middle of the frame
    lda rnd+1
    and #$03
    beq @level
    cmp #1
    beq @pulse
    cmp #2
    beq @noise
    lda rnd
    sta $400A
    jmp main
@level:
    lda rnd+1
    lsr a
    sta $4011
    jmp main
@pulse:
    lda rnd
    sta $4006
    jmp main
@noise:
    lda rnd+1
    and #$8F
    sta $400E
    jmp main

; 16-bit Galois shift register; returns the low byte in A.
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
    tya
    pha
    inc tick
    ; pads
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@read:
    lda $4016
    lsr a
    rol pad
    dex
    bne @read

    ; pulse 1: duty and envelope from the tick, sweeps from a table
    lda tick
    asl a
    asl a
    and #$C0
    ora #$20
    sta tmp
    lda tick
    lsr a
    lsr a
    lsr a
    and #$0F
    ora tmp
    sta tmp
    lda pad
    and #$01
    beq @env1
    lda tmp
    ora #$10
    sta tmp
@env1:
    lda tmp
    sta $4000
    lda tick
    and #$0F
    bne @nosweep1
    lda tick
    lsr a
    lsr a
    lsr a
    lsr a
    and #$07
    tax
    lda sweeps,x
    sta $4001
@nosweep1:
    lda rnd
    sta $4002
    lda tick
    and #$07
    bne @nohi1
    lda rnd+1
    and #$F8
    ora #$01
    sta $4003
@nohi1:

    ; pulse 2: constant volume, a rising period that passes the muted range
    lda tick
    and #$0F
    ora #$B0
    sta $4004
    lda tick
    lsr a
    lsr a
    lsr a
    and #$07
    tax
    lda sweeps,x
    sta $4005
    lda tick
    asl a
    asl a
    sta $4006
    lda tick
    and #$03
    bne @nohi2
    lda tick
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    and #$07
    sta tmp
    lda rnd
    and #$F8
    ora tmp
    sta $4007
@nohi2:

    ; triangle: linear counter with and without control, now and then period 0 or 1
    lda pad
    and #$02
    beq @linear
    lda #$FF
    bne @tri
@linear:
    lda tick
    and #$7F
@tri:
    sta $4008
    lda tick
    and #$1F
    cmp #3
    bne @tri_period
    lda tick
    and #$01
    sta $400A
    lda #$08
    sta $400B
    jmp @tri_done
@tri_period:
    lda rnd+1
    sta $400A
    lda tick
    and #$07
    bne @tri_done
    lda tick
    and #$F8
    sta tmp
    lda rnd
    and #$01
    ora tmp
    sta $400B
@tri_done:

    ; noise: envelope, both modes, every period
    lda tick
    and #$3F
    sta $400C
    lda tick
    and #$80
    sta tmp
    lda pad
    and #$04
    beq @mode
    lda tmp
    eor #$80
    sta tmp
@mode:
    lda rnd
    and #$0F
    ora tmp
    sta $400E
    lda tick
    and #$01
    bne @nolen
    lda rnd
    and #$F8
    sta $400F
@nolen:

    ; DMC: looping sample at a changing rate; every 32nd frame one that ends with its IRQ
    lda tick
    and #$1F
    bne @loop
    lda tick
    lsr a
    lsr a
    and #$0F
    ora #$80
    sta $4010
    jmp @dmc_addr
@loop:
    lda tick
    lsr a
    lsr a
    and #$0F
    ora #$40
    sta $4010
@dmc_addr:
    lda tick
    lsr a
    lsr a
    lsr a
    lsr a
    and #$03
    sta $4012
    lda tick
    and #$03
    sta $4013
    lda tick
    and #$03
    bne @no_restart
    lda #$1F
    sta $4015
@no_restart:

    ; frame counter: every 64 frames another mode
    lda tick
    and #$3F
    bne @no_fc
    lda tick
    rol a
    rol a
    rol a
    and #$03
    tax
    lda modes,x
    sta $4017
@no_fc:
    pla
    tay
    pla
    tax
    pla
    rti

irq:
    pha
    inc irqs
    lda $4015
    sta status
    and #$80
    beq @frame
    lda #$1F                    ; DMC: acknowledge and start again
    sta $4015
@frame:
    pla
    rti

sweeps: .byte $00, $08, $89, $9A, $AB, $F1, $C2, $8F
modes:  .byte $00, $40, $80, $C0

.segment "VECTORS"
    .word nmi, reset, irq
