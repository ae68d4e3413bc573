; Emulation-mode rules (direct-page wrap, page-1 stack, REP), decimal counting,
; then 16-bit decimal in native mode and back. Results at $0600-$060B.
        .p816
        .segment "CODE"
        .a8
        .i8
start:  ldx #$20
        lda #$AA
        sta $10
        lda $F0,x               ; wraps to $00:0010
        sta $0600
        sed
        lda #$00
        ldx #123
        ldy #0
loop:   clc
        adc #$01
        bcc :+
        iny
:       dex
        bne loop
        cld
        sta $0601               ; $23
        sty $0602               ; one carry
        tsx
        stx $0603
        ldx #$00
        txs                     ; S = $0100
        lda #$5A
        pha                     ; writes $0100, S wraps to $01FF
        tsx
        stx $0604
        pla
        sta $0605
        ldx $0603
        txs
        rep #$30                ; M and X stay set
        php
        pla
        sta $0606
        clc
        xce
        rep #$38
        sed
        .a16
        .i16
        lda #$0999
        sec
        adc #$0000              ; $1000
        sta $0607
        lda #$0000
        sec
        sbc #$0001              ; $9999, C clear
        sta $0609
        php
        sep #$20
        .a8
        pla
        sta $060B
        cld
        sec
        xce                     ; back to emulation
        rtl
