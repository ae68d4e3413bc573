; The reset button and the frame counter's IRQ flag. The first boot lets the
; frame counter raise its flag with interrupts disabled, then asks for a reset
; (status $81). After the reset $4015 must read the flag clear, since the
; reset drops the CPU's IRQ line; and the frame IRQ must still come once
; interrupts are enabled. RAM survives the reset and counts the boots; the
; text ends in that count ("apu reset ok, boot N").
; $10 the $4015 value read first after a reset, $11 frame IRQs taken.
.include "header.inc"
.include "result.inc"
NROM_HEADER

first    = $10
irqs     = $11
boots    = $0700
sig      = $0701                ; $5A $A5 once the first boot has run

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda sig
    cmp #$5A
    bne first_boot
    lda sig+1
    cmp #$A5
    beq again

first_boot:
    lda #$5A
    sta sig
    lda #$A5
    sta sig+1
    lda #1
    sta boots
    RESULT_BEGIN
    lda #$00                    ; four-step, IRQ not inhibited; I stays set
    sta $4017
    ldy #3                      ; three frames: the flag is raised and stays
@frame:
    bit $2002
@vbl:
    bit $2002
    bpl @vbl
    dey
    bne @frame
    lda #$81                    ; press reset, please
    sta RESULT_STATUS
@wait:
    jmp @wait

again:
    lda $4015
    sta first
    inc boots
    lda #0
    sta irqs
    lda first
    and #$40
    bne fail_flag
    ; the frame counter still interrupts: the sequence restarted at the reset
    cli
    ldx #0
    ldy #0
@spin:
    lda irqs
    bne @got
    dex
    bne @spin
    dey
    bne @spin
    jmp fail_irq
@got:
    sei
    ldx #0
@copy:
    lda msg,x
    sta RESULT_TEXT,x
    beq @digit
    inx
    bne @copy
@digit:
    lda boots
    ora #'0'
    sta RESULT_TEXT,x
    lda #0
    sta RESULT_TEXT+1,x
    sta RESULT_STATUS
@done:
    jmp @done

fail_flag:
    lda #1
    sta RESULT_STATUS
    jmp fail_flag
fail_irq:
    lda #2
    sta RESULT_STATUS
    jmp fail_irq

nmi:
    rti

irq:
    pha
    inc irqs
    lda $4015                   ; acknowledges the frame IRQ
    pla
    rti

msg: .byte "apu reset ok, boot ", 0

.segment "VECTORS"
    .word nmi, reset, irq
