; The picture tests' slow variant of the synthetic remake image: its start-up sets the waste
; cells of the image's routines (about 1,000 steps a unit) so that each runs close to its
; step limit: $0F80 the area set-up (380 of 400,000), $0F82 the column routine (190 of
; 200,000), $0F84 the intermission's graphics (950 of 1,000,000), $0F86 its other routines
; (190 of 200,000).
.include "patch_record.inc"

.segment "PATCH"

    record $12FF00, more_a, more_z
.org $12FF00
more_a:
    php
    rep #$20
.a16
    lda #380
    sta $0F80
    lda #190
    sta $0F82
    lda #950
    sta $0F84
    lda #190
    sta $0F86
    plp
.a8
    rtl
more_z:
.reloc

    .faraddr 0                  ; end
