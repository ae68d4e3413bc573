; A program that asks for the reset button (status $81) and, after the reset,
; times 14 frames before it rewrites its status: the request it made before
; the reset stands all that while, and a runner that answers it again resets
; the program over and over. RAM survives the reset and counts the boots; the
; text ends in that count ("reset late ok, boot N").
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
NROM_HEADER

boots    = $0700
sig      = $0701                ; $5A $A5 once the first boot has run

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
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
    lda #$81                    ; press reset, please
    sta RESULT_STATUS
@wait:
    jmp @wait

again:
    inc boots
    ldy #14                     ; the timing loop, the request still standing
wait_frame:
    WAIT_VBL
    dey
    bne wait_frame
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

nmi:
irq:
    rti

msg: .byte "reset late ok, boot ", 0

.segment "VECTORS"
    .word nmi, reset, irq
