; Addressing modes across banks, stack-relative forms, calls, PEI/PER and MVN.
; Results at $00:0400-$0414 and $00:0500-$0503.
        .p816
        .segment "CODE"
        .a8
        .i8
start:  clc
        xce
        rep #$30
        .a16
        .i16
        pea $7E7E
        plb
        plb                     ; DBR = $7E
        lda #$BEEF
        sta $1000               ; $7E:1000
        ldx #$0010
        lda $0FF0,x
        sta f:$000400           ; $BEEF
        lda #$CAFE
        sta f:$7F0002
        ldx #$0004
        lda $FFFE,x             ; $7E:FFFE + 4 = $7F:0002
        sta f:$000402
        lda #$0300
        tcd
        lda #$FFF0
        sta $10                 ; pointer at $00:0310
        ldy #$0012
        lda ($10),y             ; $7E:FFF0 + $12 = $7F:0002
        sta f:$000404
        lda #$0000
        sta $20
        lda #$007F
        sta $22                 ; [dp] pointer $7F:0000
        ldy #$0002
        lda [$20],y
        eor #$FFFF
        sta f:$000406           ; $3501
        pea $1234
        lda $01,s
        sta f:$000408
        pla
        pea $1000
        ldy #$0000
        lda ($01,s),y           ; $7E:1000
        sta f:$00040A
        pla
        ldx #$0002
        lda f:$7F0000,x
        sta f:$00040C
        phd
        pei ($10)
        pld                     ; D = $FFF0
        tdc
        sta f:$00040E
        pld                     ; D = $0300
        lda #$0000
        jsr sub1
        jsl sub2
        sta f:$000410           ; 3
        per here
here:   pla
        sta f:$000412           ; address of here
        lda #$0003
        ldx #$1000
        ldy #$0500
        mvn #$7E,#$00           ; four bytes, DBR := $00
        sep #$20
        .a8
        phb
        pla
        sta f:$000414
        rtl

sub1:   inc a
        rts
sub2:   inc a
        inc a
        rtl
