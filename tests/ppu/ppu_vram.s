; The $2007 read buffer, palette mirrors, increments, name-table mirroring
; (vertical), the OAM port and the write toggle, with rendering off.
; Status 0 when every case passes, else the number of the failing case.
.include "header.inc"
.include "result.inc"
.include "ppu.inc"
.include "chr.inc"
.include "check.inc"
NROM_HEADER
CHR_TILES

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

    ; 1-2: reads below the palette come one read late
    SET_VADDR $2005
    lda #$11
    sta PPUDATA
    lda #$22
    sta PPUDATA
    lda #$33
    sta PPUDATA
    SET_VADDR $2005
    lda PPUDATA
    lda PPUDATA
    EXPECT $11, 1
    lda PPUDATA
    EXPECT $22, 2

    ; 3: $3F10 is $3F00
    SET_VADDR $3F10
    lda #$2A
    sta PPUDATA
    SET_VADDR $3F00
    lda PPUDATA
    EXPECT $2A, 3
    ; 4: palette entries hold six bits
    SET_VADDR $3F01
    lda #$FF
    sta PPUDATA
    SET_VADDR $3F01
    lda PPUDATA
    EXPECT $3F, 4
    ; 5: a palette read loads the buffer with the name-table byte underneath
    SET_VADDR $2F01
    lda #$5A
    sta PPUDATA
    SET_VADDR $3F01
    lda PPUDATA
    SET_VADDR $2000
    lda PPUDATA
    EXPECT $5A, 5
    ; 6: $3F14 is $3F04, $3F11 is not $3F01
    SET_VADDR $3F14
    lda #$15
    sta PPUDATA
    lda #$16
    sta PPUDATA                 ; $3F15
    SET_VADDR $3F04
    lda PPUDATA
    EXPECT $15, 6
    lda PPUDATA
    cmp #$16
    bne @not_mirrored
    lda #7
    jmp fail
@not_mirrored:
    ; 8: increment 32
    lda #$04
    sta PPUCTRL
    SET_VADDR $2100
    lda #$44
    sta PPUDATA
    lda #$55
    sta PPUDATA
    lda #$00
    sta PPUCTRL
    SET_VADDR $2120
    lda PPUDATA
    lda PPUDATA
    EXPECT $55, 8
    ; 9-11: vertical mirroring: $2800 is $2000, $2400 is its own, $3000 is $2000
    SET_VADDR $2000
    lda #$77
    sta PPUDATA
    SET_VADDR $2400
    lda #$66
    sta PPUDATA
    SET_VADDR $2800
    lda PPUDATA
    lda PPUDATA
    EXPECT $77, 9
    SET_VADDR $2400
    lda PPUDATA
    lda PPUDATA
    EXPECT $66, 10
    SET_VADDR $3000
    lda PPUDATA
    lda PPUDATA
    EXPECT $77, 11
    ; 12: pattern reads come through the CHR window (tile 1, low plane)
    SET_VADDR $0010
    lda PPUDATA
    lda PPUDATA
    EXPECT $FF, 12
    ; 13-14: the OAM port; attribute bytes read back with bits 2-4 clear
    lda #$02
    sta OAMADDR
    lda #$FF
    sta OAMDATA
    lda #$02
    sta OAMADDR
    lda OAMDATA
    EXPECT $E3, 13
    lda OAMDATA                 ; the address does not move on reads
    EXPECT $E3, 14
    ; 15: $2002 resets the toggle between the two $2006 writes
    lda #$21
    sta PPUADDR
    bit PPUSTATUS
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda PPUDATA
    lda PPUDATA
    EXPECT $77, 15
    ; 16: $2006 $3F, $10 then $FF stores $3F in entry 0
    SET_VADDR $3F10
    lda #$FF
    sta PPUDATA
    SET_VADDR $3F00
    lda PPUDATA
    EXPECT $3F, 16

    FINISH 0, msg_ok
idle:
    jmp idle

    CHECK_ROUTINES

nmi:
irq:
    rti

msg_ok: .byte "vram ok", 0

.segment "VECTORS"
    .word nmi, reset, irq
