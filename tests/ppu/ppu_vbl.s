; Vertical blank and NMI as a program sees them.
; 1: a second $2002 read right after the flag was seen finds it clear.
; 2: NMIs come once a frame: a counting loop of 16 cycles runs about 1860
;    times between two (count left at $6100 low, $6101 high).
; 3: turning NMI on while the flag is up raises one at once.
; 4: after a $2002 read has cleared the flag, turning NMI on raises none.
; Status 0 when every case passes, else the number of the failing case.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.include "check.inc"
NROM_HEADER
CHR_TILES

FRAME_COUNT = $6100

.segment "ZEROPAGE"
nmis:     .res 1
cnt:      .res 2
period:   .res 2
mode:     .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta nmis
    sta mode
    RESULT_BEGIN
    WAIT_VBL
    WAIT_VBL

    ; 1
    WAIT_VBL
    lda PPUSTATUS
    EXPECT_BITS $80, $00, 1

    ; 2: the handler in mode 0 keeps the loop count of the last frame
    lda #$80
    sta PPUCTRL
@count:
    inc cnt
    bne @same
    inc cnt+1
@same:
    lda nmis
    cmp #4
    bcc @count
    lda #0
    sta PPUCTRL
    lda period
    sta FRAME_COUNT
    lda period+1
    sta FRAME_COUNT+1
    EXPECT $07, 2

    ; 3: mode 1: the handler turns NMI off and leaves the flag up
    lda #1
    sta mode
    lda #0
    sta nmis
    lda #$80
    sta PPUCTRL
@wait_nmi:
    lda nmis
    beq @wait_nmi
    lda #$80                    ; still in vertical blank, flag still set
    sta PPUCTRL
    nop
    lda nmis
    EXPECT 2, 3

    ; 4: clear the flag first: no NMI
    lda #0
    sta PPUCTRL
    lda PPUSTATUS
    lda #$80
    sta PPUCTRL
    nop
    nop
    lda nmis
    EXPECT 2, 4
    lda #0
    sta PPUCTRL

    FINISH 0, msg_ok
idle:
    jmp idle

    CHECK_ROUTINES

nmi:
    pha
    lda mode
    bne @off
    lda cnt
    sta period
    lda cnt+1
    sta period+1
    lda #0
    sta cnt
    sta cnt+1
    inc nmis
    pla
    rti
@off:
    lda #0
    sta PPUCTRL
    inc nmis
    pla
irq:
    rti

msg_ok: .byte "vbl ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
