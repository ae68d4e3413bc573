; Subroutines for the sandbox tests on an MMC1 board (8 KiB work RAM, PRG
; banking), listed in a table at $C000 in this order.
.include "result.inc"

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $10, $00     ; mapper 1, 2 x 16 KiB PRG, 8 KiB CHR
    .res 8, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    RESULT_BEGIN
    lda #0
    sta RESULT_STATUS
idle:
    jmp idle
nmi:
irq:
    rti

; sums $00-$0F into $10, copies it to $6000 and $0400, X + 1
sub_sum:
    lda #0
    ldy #15
    clc
@add:
    adc $00,y
    dey
    bpl @add
    sta $10
    sta $6000
    sta $0400
    inx
    rts

sub_read_4016:
    lda $4016
    sta $11
    rts

sub_read_2002:
    lda #$55
    lda $2002
    sta $12
    rts

; $23C0 through $2006/$2007: old buffer to $13, the byte to $14
sub_vram:
    lda #$23
    sta $2006
    lda #$C0
    sta $2006
    lda $2007
    sta $13
    lda $2007
    sta $14
    rts

; selects PRG bank 1 at $8000 on the MMC1 (five writes) and resets it
sub_bank:
    lda #$80
    sta $8000
    lda #$01
    sta $E000
    lsr a
    sta $E000
    sta $E000
    sta $E000
    sta $E000
    rts

; work RAM above the first 2 KiB
sub_wram_high:
    lda #$5A
    sta $6800
    sta $7FFF
    lda $6800
    sta $15
    rts

sub_jam:
    .byte $02

sub_loop:
    jmp sub_loop

; register writes that the sandbox drops
sub_io_writes:
    lda #$1F
    sta $4015
    sta $4000
    sta $4017
    sta $2001
    sta $2003
    sta $2004
    sta $4014
    sta $5000
    lda #$0E
    sta $4016
    rts

sub_read_2000:
    lda $2000
    rts

sub_read_4015:
    lda $4015
    rts

sub_read_5000:
    lda $5000
    rts

; $2006 high byte only: the second half comes in the next run
sub_addr_hi:
    lda #$23
    sta $2006
    rts

sub_addr_lo_read:
    lda #$C0
    sta $2006
    lda $2007
    sta $13
    lda $2007
    sta $14
    rts

; a pattern-table read: $0010 is tile 1's first row
sub_chr:
    lda #$00
    sta $2006
    lda #$10
    sta $2006
    lda $2007
    lda $2007
    sta $16
    rts

; the exec hook is off, the patch hook on: A is whatever the hook left
sub_hooked:
    nop
    sta $17
    rts

.segment "FIXED"
table:
    .word sub_sum, sub_read_4016, sub_read_2002, sub_vram, sub_bank, sub_wram_high
    .word sub_jam, sub_loop, sub_io_writes, sub_read_2000, sub_read_4015, sub_read_5000
    .word sub_addr_hi, sub_addr_lo_read, sub_chr, sub_hooked

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, $00
    .byte $C3, $81, $00, $00, $00, $00, $81, $C3, $00, $00, $00, $00, $00, $00, $00, $00
