; A program whose picture, RAM and sound depend on every part of the machine:
; NMI-driven scrolling, name-table and palette writes, moving sprites by OAM
; DMA, a pulse tone steered by a shift register, the controller, and a main
; loop that counts its own iterations between NMIs (so RAM follows the exact
; cycle timing).
.include "header.inc"
.include "result.inc"
.ifdef VS_BOARD
VS_HEADER
.else
NROM_HEADER
.endif

lfsr    = $10           ; 2 bytes
frame   = $12
spins   = $13           ; 2 bytes, main-loop iterations since the last NMI
pad     = $15
last    = $16           ; spins at the last NMI
oam_buf = $0200

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx $2000
    stx $2001
    RESULT_BEGIN
    bit $2002
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2
    lda #$A5
    sta lfsr
    lda #$1C
    sta lfsr+1
    ; palette
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@pal:
    lda palette,x
    sta $2007
    inx
    cpx #32
    bne @pal
    ; name table 0 and its attributes: tile = (x + y) & 3
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    ldy #0
@row:
    ldx #0
@col:
    txa
    sta $00
    tya
    clc
    adc $00
    and #3
    sta $2007
    inx
    cpx #32
    bne @col
    iny
    cpy #30
    bne @row
    ldx #64
    lda #$E4
@attr:
    sta $2007
    dex
    bne @attr
    ; sixteen sprites, the rest parked below the picture
    ldx #0
@spr:
    txa
    asl a
    asl a
    asl a
    adc #16
    sta oam_buf,x          ; y
    lda #1
    sta oam_buf+1,x        ; tile
    txa
    lsr a
    lsr a
    and #3
    sta oam_buf+2,x        ; palette
    txa
    asl a
    sta oam_buf+3,x        ; x
    inx
    inx
    inx
    inx
    cpx #64
    bne @spr
    lda #$F8
@park:
    sta oam_buf,x
    inx
    bne @park
    ; a pulse tone, frame IRQ off
    lda #$40
    sta $4017
    lda #$01
    sta $4015
    lda #$9F
    sta $4000
    lda #$FD
    sta $4002
    lda #$00
    sta $4003
    lda #0
    sta $2005
    sta $2005
    lda #$80
    sta $2000
    lda #$1E
    sta $2001
    ldx #0
@copy:
    lda msg,x
    sta RESULT_TEXT,x
    beq main
    inx
    bne @copy
main:
    lda #0
    sta RESULT_STATUS
@spin:
    inc spins
    bne @shift
    inc spins+1
@shift:
    lsr lfsr+1
    ror lfsr
    bcc @spin
    lda lfsr+1
    eor #$B4
    sta lfsr+1
    jmp @spin

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>oam_buf
    sta $4014
    ; one name-table byte from the shift register
    lda lfsr+1
    and #$03
    ora #$20
    sta $2006
    lda lfsr
    sta $2006
    lda spins
    and #3
    sta $2007
    ; a background colour that moves every eighth frame
    lda frame
    and #7
    bne @no_pal
    lda #$3F
    sta $2006
    lda #$01
    sta $2006
    lda frame
    lsr a
    lsr a
    lsr a
    and #$3F
    sta $2007
@no_pal:
    ; scroll and name table from the frame count
    bit $2002
    lda frame
    sta $2005
    lda #0
    sta $2005
    lda frame
    rol a
    rol a
    and #1
    ora #$80
    sta $2000
    ; sprites drift by their index and the pad
    ldx #0
@move:
    lda oam_buf+3,x
    clc
    adc pad
    adc #1
    sta oam_buf+3,x
    txa
    clc
    adc #4
    tax
    cpx #64
    bne @move
    ; the tone follows the shift register
    lda lfsr
    ora #$40
    sta $4002
    ; controller
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@pad:
    lda $4016
    lsr a
    rol pad
    dex
    bne @pad
    lda spins
    sta last
    lda #0
    sta spins
    sta spins+1
    inc frame
    pla
    tay
    pla
    tax
    pla
    rti

irq:
    rti

palette:
    .byte $0F, $01, $11, $21, $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $02, $12, $22
    .byte $0F, $14, $24, $34, $0F, $17, $27, $37, $0F, $1A, $2A, $3A, $0F, $00, $10, $30
msg: .byte "ok", 0

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, $00                                            ; tile 0: blank
    .byte $FF, $81, $BD, $A5, $A5, $BD, $81, $FF, $00, $7E, $42, $5A, $5A, $42, $7E, $00
    .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55, $CC, $CC, $33, $33, $CC, $CC, $33, $33
    .byte $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F, $FF, $00, $FF, $00, $FF, $00, $FF, $00
