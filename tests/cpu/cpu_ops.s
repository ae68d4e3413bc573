; Exercises the interpreter and the bus on the machine: arithmetic and flags, the stack,
; indirect modes, the unofficial opcodes, BRK/RTI, work-RAM read-modify-write, open bus and
; the controller port. Leaves the result block: status 0 on success, else the failing case.
.setcpu "6502X"
.include "header.inc"
.include "result.inc"
NROM_HEADER

ptr      = $10          ; zero-page pointer
tmp      = $12
brk_p    = $13          ; P pushed by BRK
brk_hits = $14
case     = $15
nmi_hits = $16

; Compare A with \val; on mismatch fail with the current case number.
.macro EXPECT_A val
    .local ok
    cmp #val
    beq ok
    jmp fail
ok:
.endmacro

; Fail unless N, V, Z and C (of a PHP image) equal \val.
.macro EXPECT_P val
    php
    pla
    and #$C3
    EXPECT_A (val & $C3)
.endmacro

.macro CASE n
    lda #n
    sta case
.endmacro

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    RESULT_BEGIN

    ; 1: ADC overflow and carry
    CASE 1
    clc
    lda #$50
    adc #$50
    php
    EXPECT_A $A0
    plp
    EXPECT_P $C0            ; N V
    sec
    lda #$FF
    adc #$00
    EXPECT_P $03            ; Z C

    ; 2: SBC borrow and overflow
    CASE 2
    sec
    lda #$50
    sbc #$B0
    php
    EXPECT_A $A0
    plp
    EXPECT_P $C0            ; N V, borrow
    clc
    lda #$05
    sbc #$01
    EXPECT_A $03

    ; 3: decimal flag does not change ADC
    CASE 3
    sed
    clc
    lda #$09
    adc #$01
    cld
    EXPECT_A $0A

    ; 4: JSR/RTS and the stack
    CASE 4
    tsx
    stx tmp
    lda #$00
    jsr sub_inc_a
    jsr sub_inc_a
    EXPECT_A $02
    tsx
    cpx tmp
    beq :+
    jmp fail
:
    ; PHP pushes B and bit 5; PLP drops them
    lda #$00
    pha
    plp
    php
    pla
    sei
    and #$30
    EXPECT_A $30

    ; 5: JMP (abs) takes the high byte from the same page
    CASE 5
    lda #<jmp_ok
    sta $02FF
    lda #>jmp_ok
    sta $0200
    lda #>fail
    sta $0300
    .byte $6C, $FF, $02     ; JMP ($02FF)
jmp_back:

    ; 6: (zp,X) and (zp),Y with a page carry, zero-page wrap
    CASE 6
    lda #$F0
    sta ptr
    lda #$03
    sta ptr+1
    lda #$A5
    sta $0410
    ldy #$20
    lda (ptr),y
    EXPECT_A $A5
    ; (zp,X): $11 + X = $FF wraps to $10; the pointer there is $0421
    lda #$21
    sta $10
    lda #$04
    sta $11
    lda #$5C
    sta $0421
    ldx #$FF
    lda ($11,x)
    EXPECT_A $5C
    ldx #$20
    lda #$77
    sta $10
    lda $F0,x               ; $F0 + $20 wraps to $10
    EXPECT_A $77

    ; 7: unofficial loads and stores
    CASE 7
    lda #$96
    sta tmp
    lax tmp
    cpx #$96
    beq :+
    jmp fail
:   EXPECT_A $96
    lda #$F0
    ldx #$3C
    sax tmp
    lda tmp
    EXPECT_A $30

    ; 8: unofficial read-modify-write
    CASE 8
    lda #$41
    sta tmp
    lda #$40
    dcp tmp                 ; tmp = $40, compare equal
    EXPECT_P $03
    lda #$0F
    sta tmp
    sec
    lda #$20
    isc tmp                 ; tmp = $10, A = $10
    EXPECT_A $10
    lda #$81
    sta tmp
    lda #$01
    slo tmp                 ; tmp = $02, A = $03, C
    EXPECT_A $03
    lda #$80
    sta tmp
    sec
    lda #$FF
    rla tmp                 ; tmp = $01, A = $01
    EXPECT_A $01
    lda #$03
    sta tmp
    lda #$FF
    sre tmp                 ; tmp = $01, A = $FE
    EXPECT_A $FE
    lda #$03
    sta tmp
    clc
    lda #$10
    rra tmp                 ; ROR gives $01 and C, ADC $10 + $01 + 1
    EXPECT_A $12

    ; 9: unofficial immediates
    CASE 9
    lda #$FF
    anc #$80
    EXPECT_P $81
    lda #$FF
    alr #$03
    EXPECT_A $01
    sec
    lda #$FF
    arr #$FF
    php
    EXPECT_A $FF
    plp
    EXPECT_P $81            ; N C, V clear
    lda #$07
    ldx #$0F
    axs #$02                ; X = (A AND X) - 2
    cpx #$05
    beq :+
    jmp fail
:   lda #$00
    .byte $AB, $55          ; LXA #$55
    cpx #$55
    beq :+
    jmp fail
:   EXPECT_A $55
    lda #$00
    ldx #$FF
    .byte $8B, $FF          ; ANE #$FF: (A OR $EE) AND X AND imm
    EXPECT_A $EE

    ; 10: SHX/SHY/SHA store reg AND (high byte + 1)
    CASE 10
    ldx #$FF
    ldy #$02
    shx $0500,y             ; $FF AND $06
    lda $0502
    EXPECT_A $06
    ldy #$FF
    ldx #$03
    shy $0700,x             ; $FF AND $08
    lda $0703
    EXPECT_A $08

    ; 11: BRK pushes PC+2 and P with B; RTI returns there
    CASE 11
    lda #0
    sta brk_hits
    brk
    .byte $EA               ; skipped
    lda brk_hits
    EXPECT_A $01
    lda brk_p
    and #$30
    EXPECT_A $30

    ; 12: read-modify-write of work RAM and open bus
    CASE 12
    lda #$41
    sta $6100
    inc $6100
    asl $6100
    lda $6100
    EXPECT_A $84
    lda #$5A
    sta $6101
    lda $4000               ; nothing answers: the last byte written
    EXPECT_A $5A

    ; 13: controller port 1 (no buttons held): eight 0 bits, then 1s
    CASE 13
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
:   lda $4016
    and #$01
    beq :+
    jmp fail
:   dex
    bne :--
    lda $4016
    and #$41
    EXPECT_A $41

    ; 14: the PPU's NMI reaches the CPU while I is set
    CASE 14
    lda #0
    sta nmi_hits
    lda #$80
    sta $2000
:   lda nmi_hits
    beq :-
    lda #0
    sta $2000

    ; 15: OAM DMA copies page 2 from the OAM address on
    CASE 15
    ldx #0
:   txa
    eor #$A5
    sta $0200,x
    inx
    bne :-
    lda #$08
    sta $2003
    lda #$02
    sta $4014
    lda #$0D                ; OAM $0D holds page byte 5
    sta $2003
    lda $2004
    EXPECT_A ($05 ^ $A5)

    ; all passed
    ldx #0
:   lda pass_msg,x
    sta RESULT_TEXT,x
    beq :+
    inx
    bne :-
:   lda #0
    sta RESULT_STATUS
idle:
    jmp idle

fail:
    ldx #0
:   lda fail_msg,x
    sta RESULT_TEXT,x
    beq :+
    inx
    bne :-
:   lda case
    sta RESULT_STATUS
    jmp idle

jmp_ok:
    jmp jmp_back

sub_inc_a:
    clc
    adc #1
    rts

nmi:
    inc nmi_hits
    rti

irq:
    ; BRK: the pushed P is at S+1
    pha
    txa
    pha
    tsx
    lda $0103,x
    sta brk_p
    inc brk_hits
    pla
    tax
    pla
    rti

pass_msg: .byte "cpu ops ok", 0
fail_msg: .byte "cpu ops failed", 0

.segment "VECTORS"
    .word nmi, reset, irq
