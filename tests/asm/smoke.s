; Smallest program: sets the result block to "ok" and idles.
.include "header.inc"
.include "result.inc"
NROM_HEADER

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    RESULT_BEGIN
    ldx #0
@copy:
    lda msg,x
    sta RESULT_TEXT,x
    beq @done
    inx
    bne @copy
@done:
    lda #0
    sta RESULT_STATUS
idle:
    jmp idle
nmi:
irq:
    rti
msg: .byte "ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
