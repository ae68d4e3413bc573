; Length counters as a program on the machine sees them through $4015.
; 1: a disabled channel does not load its counter.
; 2: enabled channels load theirs from the length table.
; 3: each five-step $4017 write clocks a half frame at once: two of them empty the
;    counters of length 2, but not the halted one or the one of length 254.
; 4: writing 0 to $4015 empties every counter.
; Then the four-step sequence counts a length of 10 down over five sequences, just over
; five frames: $20-$27 keep $4015 AND $0F at the eight NMIs after it was loaded (pulse 1
; counting, pulse 2 halted). Status 0 when cases 1-4 pass, else the failing case.
.include "header.inc"
.include "result.inc"
NROM_HEADER

case    = $10
go      = $11           ; set by the main program: the next NMI loads the counters
count   = $12           ; NMIs since the load, up to 8
seen    = $20           ; $20-$27

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    RESULT_BEGIN
    lda #0
    sta go
    sta count
    lda #$40            ; four-step, no frame IRQ
    sta $4017

    lda #1
    sta case
    lda #0
    sta $4015
    lda #$08            ; index 1: 254
    sta $4003
    sta $4007
    sta $400B
    sta $400F
    lda $4015
    and #$0F
    beq :+
    jmp fail
:

    inc case
    lda #$0F
    sta $4015
    lda #$00
    sta $4000           ; pulse 1 counts
    sta $4008           ; triangle counts
    sta $400C           ; noise counts
    lda #$20
    sta $4004           ; pulse 2 halted
    lda #$18            ; index 3: 2
    sta $4003
    sta $4007
    sta $400F
    lda #$08            ; index 1: 254
    sta $400B
    lda $4015
    and #$0F
    cmp #$0F
    beq :+
    jmp fail
:

    inc case
    lda #$C0            ; five-step, no frame IRQ
    sta $4017
    nop
    sta $4017
    lda $4015
    and #$0F
    cmp #$06            ; pulse 2 (halted) and the triangle remain
    beq :+
    jmp fail
:

    inc case
    lda #0
    sta $4015
    lda $4015
    and #$0F
    beq :+
    jmp fail
:

    ; The counting run, timed by the NMIs.
wait_vbl1:
    bit $2002
    bpl wait_vbl1
wait_vbl2:
    bit $2002
    bpl wait_vbl2
    lda #1
    sta go
    lda #$80
    sta $2000
wait_count:
    lda count
    cmp #9
    bcc wait_count
    lda #0
    sta $2000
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
    lda case
    sta RESULT_STATUS
    jmp idle

nmi:
    pha
    lda count
    beq @load_or_wait
    cmp #9
    bcs @out
    tax
    lda $4015
    and #$0F
    sta seen - 1,x
    inc count
@out:
    pla
    rti
@load_or_wait:
    lda go
    beq @out
    lda #$03
    sta $4015
    lda #$40            ; restart the four-step sequence
    sta $4017
    lda #$00
    sta $4000           ; pulse 1 counts
    lda #$20
    sta $4004           ; pulse 2 halted
    lda #$00            ; index 0: 10
    sta $4003
    sta $4007
    inc count
    pla
    rti
irq:
    rti
msg: .byte "length ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
