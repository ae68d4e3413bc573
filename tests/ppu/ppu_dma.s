; OAM DMA: the copy starts at the OAM address and wraps; a ROM page copies
; like a RAM page; then four DMAs at alternating cycle parities (the test
; that runs this program steps them and checks each stall).
; Status 0 when every case passes, else the number of the failing case.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.include "check.inc"
NROM_HEADER
CHR_TILES

.segment "ZEROPAGE"
idx:      .res 1
want:     .res 1
tmp:      .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    RESULT_BEGIN
    WAIT_VBL
    WAIT_VBL

    ; 1: RAM page $03 holding j EOR $A5, copied from OAM address $10 on
    ldx #0
@fill:
    txa
    eor #$A5
    sta $0300,x
    inx
    bne @fill
    lda #$10
    sta OAMADDR
    lda #$03
    sta OAMDMA
    ldx #0
@check:
    txa
    clc
    adc #$10
    sta idx
    sta OAMADDR
    txa
    eor #$A5
    jsr attr_mask
    sta want
    lda OAMDATA
    cmp want
    beq @ok1
    lda #1
    jmp fail
@ok1:
    inx
    bne @check

    ; 2: ROM page $80 (this program's first bytes), from OAM address 0
    lda #0
    sta OAMADDR
    lda #$80
    sta OAMDMA
    ldx #0
@check2:
    stx OAMADDR
    stx idx
    lda $8000,x
    jsr attr_mask
    sta want
    lda OAMDATA
    cmp want
    beq @ok2
    lda #2
    jmp fail
@ok2:
    inx
    bne @check2

    ; the four stalls, one and two cycles of padding between them
dma_runs:
    lda #$02
    sta OAMDMA
    nop
    sta OAMDMA
    lda tmp
    sta OAMDMA
    nop
    nop
    sta OAMDMA
dma_end:
    FINISH 0, msg_ok
idle:
    jmp idle

; A = the byte as $2004 reads it back at OAM index idx.
attr_mask:
    pha
    lda idx
    and #$03
    cmp #$02
    bne @plain
    pla
    and #$E3
    rts
@plain:
    pla
    rts

    CHECK_ROUTINES

nmi:
irq:
    rti

msg_ok: .byte "dma ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
