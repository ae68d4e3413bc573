; Arithmetic, read-modify-write and width changes in native mode.
; Results at $0200-$020D and $0300; status bytes pushed at $0FFF downwards.
        .p816
        .segment "CODE"
        .a8
        .i8
start:  clc
        xce                     ; native
        rep #$30
        .a16
        .i16
        tsc
        sta $0400               ; caller's stack, restored at the end
        ldx #$0FFF
        txs
        clc
        lda #$7FFF
        adc #$0001              ; $8000: N V
        sta $0200
        php
        sec
        lda #$FFFF
        adc #$0000              ; $0000: Z C
        sta $0202
        php
        sec
        lda #$8000
        sbc #$0001              ; $7FFF: V C
        sta $0204
        php
        lda #$1234
        cmp #$1235              ; N, C clear, V kept
        php
        clv
        lda #$80FF
        sta $0300
        asl $0300               ; $01FE, C
        php
        ror $0300               ; $80FF, N
        php
        inc $0300               ; $8100
        lda #$0100
        trb $0300               ; $8000, Z clear
        php
        lda #$0001
        tsb $0300               ; $8001, Z set
        php
        bit $0300               ; N from bit 15, V from bit 14
        php
        sep #$20
        .a8
        lda #$FF
        clc
        adc #$01                ; $00: Z C, B untouched
        sta $0206
        php
        lda #$34
        xba
        lda #$12
        rep #$20
        .a16
        sta $0208               ; $3412
        php
        tax
        sep #$30
        .i8
        stx $020A               ; $12
        rep #$10
        .i16
        ldx #$8000
        stx $020B
        php
        sed
        sec
        sep #$20
        .a8
        lda #$58
        adc #$46                ; decimal: $05, C and V
        sta $020D
        php
        cld
        rep #$20
        .a16
        lda $0400
        tcs
        rtl
