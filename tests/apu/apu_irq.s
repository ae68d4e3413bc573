; Frame-counter and DMC interrupts taken by the CPU, acknowledged through $4015.
; $10 frame IRQs seen, $11 status bits seen in the frame handler,
; $12 DMC IRQs seen, $13 status seen in the DMC handler, $14 frame IRQs after inhibit.
.include "header.inc"
.include "result.inc"
NROM_HEADER

frames   = $10
fstatus  = $11
dmcs     = $12
dstatus  = $13
late     = $14

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    RESULT_BEGIN
    lda #0
    sta frames
    sta fstatus
    sta dmcs
    sta dstatus
    sta late
    sta $4015
    lda #$00            ; four-step, IRQ enabled
    sta $4017
    cli
@wait_frames:
    lda frames
    cmp #4
    bcc @wait_frames
    lda #$40            ; inhibit: no further frame IRQs
    sta $4017
    lda frames
    sta late
    ; one-byte sample at $C000 with its IRQ: raised within the $4015 write
    lda #$8F
    sta $4010
    lda #$00
    sta $4012
    sta $4013
    lda #$10
    sta $4015
    nop
    nop
    lda dmcs
    cmp #1
    bne fail
    ; a 17-byte sample: its IRQ comes later
    lda #$01
    sta $4013
    lda #$10
    sta $4015
@wait_dmc:
    lda dmcs
    cmp #2
    bcc @wait_dmc
    lda frames
    sec
    sbc late
    sta late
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
fail:
    lda #1
    sta RESULT_STATUS
    jmp idle

irq:
    pha
    lda $4015
    bpl @frame
    sta dstatus
    inc dmcs
    lda #$0F            ; IRQ off acknowledges the DMC
    sta $4010
    lda #$8F
    sta $4010
    pla
    rti
@frame:
    sta fstatus
    inc frames
    pla
    rti
nmi:
    rti
msg: .byte "ok", 0

.segment "FIXED"
    .byte $AA

.segment "VECTORS"
    .word nmi, reset, irq
