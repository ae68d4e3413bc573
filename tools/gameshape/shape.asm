; The hand-written part of the game-shaped test program: the frame code at the game's own
; addresses (reset, NMI, IRQ, the jump-table routine, the VRAM list drawer, controllers,
; coins, DIP switches, the mode dispatch), and a small scrolling level built, scrolled and
; drawn by the routines the widescreen view replays, with a cast of objects kept left of the
; screen for the band walk's sites. The generator fills the rest of the routine map with
; instructions of its own (see gameshape.cpp).
;
; The game's RAM cells come with their names from native/game_ram.h.
;
; .routine NAME: the code that follows is NAME's own, at the addresses given.
; .pins NAME:    instructions that NAME must hold at these addresses; the generator
;                builds the rest of NAME around them.

PPUCTRL = $2000
PPUMASK = $2001
PPUSTATUS = $2002
OAMADDR = $2003
PPUSCROLL = $2005
PPUADDR = $2006
PPUDATA = $2007
OAMDMA = $4014
APUSTATUS = $4015
DMCLEVEL = $4011
PORT1 = $4016
PORT2 = $4017
METER = $4020

prev_col = $0389            ; 13 metatiles of the column before (free in the game's RAM)
BLANK = $24                 ; the name-table clear's tile
JUMP_ENGINE = $90BB

; Routines that only return: targets of the jump-table entries no step of this program uses.
SPARE0 = $C239
SPARE1 = $C6FA
SPARE2 = $C7C4
SPARE3 = $C819
SPARE4 = $C877

.include "level.inc"

; ---- reset ---------------------------------------------------------------------------------
.routine r_prg_8000_8000_reset
.org $8000
reset:
    sei
    cld
    lda #$10
    sta PPUCTRL
    ldx #$FF
    txs
@vbl1:
    lda PPUSTATUS
    bpl @vbl1
@vbl2:
    lda PPUSTATUS
    bpl @vbl2
    ldy #$FE
    ldx #5
@scan:
    lda top_score,x
    cmp #10
    bcs @scanned
    dex
    bpl @scan
@scanned:
    jsr $975D
    sta DMCLEVEL
    sta a:game_mode
    lda #$A5
    sta random_bytes
    lda #$0F
    sta APUSTATUS
    lda #$06
    sta PPUMASK
    jsr $826E
    jsr $90D0
    inc render_off
    jsr $820C
    .assert * = $8046, "reset: work RAM clear"
    ldx #0
    lda #0
@wram:
    sta $6700,x
    sta $6600,x
    inx
    bne @wram
    .assert * = $8053, "reset: CHR read"
    lda #$06
    sta PORT1
    lda #$1E
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda PPUDATA
    ldy #$74
@chr:
    lda PPUDATA
    sta $6600,y
    iny
    bne @chr
    .assert * = $8070, "reset: CHR bank 0"
    lda #$02
    sta PORT1
    ldy #5
@top:
    lda $66BA,y
    sta top_score,y
    dey
    bpl @top
    .assert * = $8080, "reset: DIP switches"
    jsr $9274
    lda ppuctrl_shadow
    ora #$80
    jsr $91A5
    .assert * = $808B, "reset: idle loop"
@idle:
    jmp @idle

; VRAM lists by vram_list_sel: 0 the main list, 1 the title, 2 the status bar, 6 the
; column list; the others are empty.
.routine -
.org $808E
vram_lists_lo:
    .byte <(vram_list_len+1), <title_list, <status_list, <empty_list, <empty_list, <empty_list
    .byte <vram_col_list
.org $80B5
vram_lists_hi:
    .byte >(vram_list_len+1), >title_list, >status_list, >empty_list, >empty_list, >empty_list
    .byte >vram_col_list
.org $80BC
empty_list:
    .byte 0
; the two list offsets in page 3 whose length byte and end marker the NMI clears
.org $8108
    .byte $00, $40

; ---- NMI ---------------------------------------------------------------------------------
.routine r_prg_8000_810A_nmi
.org $810A
nmi:
    lda ppuctrl_shadow
    and #$7F
    sta ppuctrl_shadow
    and #$7E
    sta PPUCTRL
    lda ppumask_shadow
    and #$E6
    ldy render_off
    bne @masked
    lda ppumask_shadow
    ora #$1E
@masked:
    sta ppumask_shadow
    and #$E7
    sta PPUMASK
    .assert * = $812E, "nmi: scroll and DMA"
    ldx PPUSTATUS
    lda #$00
    jsr $919E
    sta OAMADDR
    lda #$02
    sta OAMDMA
    .assert * = $813E, "nmi: VRAM list"
    ldx vram_list_sel
    lda $808E,x
    sta tmp0
    lda $80B5,x
    sta tmp1
    jsr $9195
    .assert * = $814E, "nmi: list emptied"
    ldy #$00
    ldx vram_list_sel
    cpx #$06
    bne @main
    iny
@main:
    ldx $8108,y
    lda #$00
    sta $0300,x
    sta $0301,x
    sta vram_list_sel
    lda ppumask_shadow
    sta PPUMASK
    .assert * = $816C, "nmi: services"
    jsr $F236
    jsr $9324
    jsr $9362
    jsr $9389
    jsr $9113
    jsr $924F
    .assert * = $817E, "nmi: timers"
    lda freeze_timer
    beq @timers
    dec freeze_timer
    bne @tick
@timers:
    ldx #$14
    dec timer_divider
    bpl @count
    lda #$14
    sta timer_divider
    ldx #$23
@count:
    lda frame_timers,x
    beq @next
    dec frame_timers,x
@next:
    dex
    bpl @count
@tick:
    inc frame_tick
    .assert * = $81A3, "nmi: random bytes"
    ldx #$00
    ldy #$07
    lda random_bytes
    and #$02
    sta tmp0
    lda random_bytes+1
    and #$02
    eor tmp0
    clc
    beq @rotate
    sec
@rotate:
    ror random_bytes,x
    inx
    dey
    bne @rotate
    .assert * = $81C0, "nmi: split"
    lda split_enable
    beq @scroll
@old_hit:
    lda PPUSTATUS
    and #$40
    bne @old_hit
    jsr $8273
    jsr $8212
@hit:
    lda PPUSTATUS
    and #$40
    beq @hit
    ldy #$14
@delay:
    dey
    bne @delay
@scroll:
    .assert * = $81DE, "nmi: scroll"
    lda scroll_x
    sta PPUSCROLL
    lda scroll_y
    sta PPUSCROLL
    lda ppuctrl_shadow
    pha
    sta PPUCTRL
    .assert * = $81F1, "nmi: mode dispatch"
    jsr $825E
    lda PPUSTATUS
    pla
    ora #$80
    sta PPUCTRL
    .assert * = $81FD, "nmi: the only RTI"
    rti

; ---- IRQ and the small routines after it --------------------------------------------------
.routine r_prg_8000_81FE_irq
.org $81FE
irq:
    lda PORT1
    bmi @drop
    lda #$02
    sta PORT1
@drop:
    pla
    pla
    pla
    rts

.routine r_prg_8000_820C
.org $820C
    lda #$02
    sta PORT1
    rts

; The sprite-buffer offsets rotated every split frame; entries 15-23 rebuilt from 5-7.
.routine r_prg_8000_8212
.org $8212
    ldy area_kind
    lda #$28
    sta tmp0
    ldx #$0E
@rot:
    lda obj_oam_ofs,x
    cmp tmp0
    bcc @fixed
    ldy oam_rot_phase
    clc
    adc oam_rot_step,y
    bcc @store
    clc
    adc #$28
@store:
    sta obj_oam_ofs,x
@fixed:
    dex
    bpl @rot
    ldy oam_rot_phase
    iny
    cpy #3
    bne @phase
    ldy #0
@phase:
    sty oam_rot_phase
    ldx #8
    ldy #2
@group:
    lda obj_oam_ofs+5,y
    sta obj_oam_ofs+13,x
    clc
    adc #8
    sta obj_oam_ofs+14,x
    clc
    adc #8
    sta obj_oam_ofs+15,x
    dex
    dex
    dex
    dey
    bpl @group
    .assert * = $825D, "8212 ends at its RTS"
    rts

; game_mode: 0 title, 1 play
.routine r_prg_8000_825E
.org $825E
    lda game_mode
    jsr JUMP_ENGINE
    .word $8281, $AD50, $98CA, $98DC, $98F2

; All sprites hidden ($826E) or all but sprite 0 ($8273).
.routine r_prg_8000_826E
.org $826E
    ldy #$00
    jmp @hide
    .assert * = $8273, "8273"
    ldy #$04
@hide:
    lda #$F8
@entry:
    sta oam_buffer,y
    iny
    iny
    iny
    iny
    bne @entry
    rts

; the title's steps
.routine r_prg_8000_8281
.org $8281
    .fill $8297
    lda mode_step
    jsr JUMP_ENGINE
    .word title_off, title_draw, title_on, title_wait, $B658, $987F, $A122, $A10F, $941E

; ---- tables of the area (metatile tile groups) --------------------------------------------
.routine -
.org $8D09
    .byte <mt_group0, <mt_group1, <mt_group2, <mt_group3
    .byte >mt_group0, >mt_group1, >mt_group2, >mt_group3
; four tiles per metatile: top left, bottom left, top right, bottom right
mt_group0:
    .byte BLANK, BLANK, BLANK, BLANK   ; $00 empty
    .byte $12, $12, $12, $12           ; $01 ring (scenery)
    .byte $13, $13, $13, $13           ; $02 post (bars)
mt_group1:
    .byte $10, $10, $10, $10           ; $40 ground (checks)
    .byte $15, $15, $15, $15           ; $41 pillar (stripes)
    .byte $16, $16, $16, $16           ; $42 pillar top
mt_group2:
    .byte $11, $11, $11, $11           ; $80 block (a square)
mt_group3:
    .byte $14, $14, $14, $14           ; $C0 marked block (a square with a dot)

; The title: the palettes, a frame of blocks and rows of digits and shapes.
title_list:
    .byte $3F, $00, $20
    .byte $0F, $30, $16, $27,  $0F, $2A, $1A, $30,  $0F, $11, $21, $30,  $0F, $16, $26, $30
    .byte $0F, $30, $27, $16,  $0F, $21, $11, $30,  $0F, $2A, $1A, $30,  $0F, $30, $16, $26
    .byte $20, $84, $58, $11           ; top edge: 24 blocks
    .byte $22, $84, $58, $11           ; bottom edge
    .byte $20, $A4, $CF, $11           ; left edge, down
    .byte $20, $BB, $CF, $11           ; right edge, down
    .byte $21, $09, $0E, $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, BLANK, $12, $13, $14
    .byte $21, $89, $4E, $10           ; a row of checks
    .byte $21, $E9, $4E, $15           ; a row of stripes
    .byte 0

; The status bar: palettes, four solid rows on both name tables, and the digits' places.
status_list:
    .byte $3F, $00, $20
    .byte $21, $30, $16, $10,  $21, $27, $17, $0F,  $21, $29, $19, $0F,  $21, $30, $11, $01
    .byte $21, $30, $27, $16,  $21, $16, $27, $30,  $21, $2A, $1A, $30,  $21, $30, $16, $26
    .byte $20, $00, $60, $17
    .byte $20, $20, $60, $17
    .byte $20, $40, $60, $17
    .byte $20, $60, $60, $17
    .byte $24, $00, $60, $17
    .byte $24, $20, $60, $17
    .byte $24, $40, $60, $17
    .byte $24, $60, $60, $17
    .byte $23, $C0, $48, $00           ; attributes of the status rows
    .byte $27, $C0, $48, $00
    .byte 0

; ---- the title steps ----------------------------------------------------------------------
.routine r_prg_8000_8BE2
.org $8BE2
title_off:                  ; the screen goes dark at the next NMI
    lda #1
    sta render_off
    lda #0
    sta split_enable
    beq step_done
title_draw:                 ; dark now: clear it, hide the sprites, draw the title next NMI
    jsr $90D0
    jsr $826E
    lda #1
    sta vram_list_sel
    bne step_done
title_on:
    lda #0
    sta render_off
step_done:
    inc mode_step
title_done:
    rts
title_wait:                 ; the credits every second frame; Start with a credit begins a game
    lda frame_tick
    and #1
    bne @no_credits
    jsr $92E1
@no_credits:
    jsr $9B38
    lda pad_bits
    and #$20
    beq title_done
    lda vs_credits
    beq title_done
    dec vs_credits
    jsr $9643
    lda #1
    sta game_mode
    lda #0
    sta mode_step
    sta world_index
    jmp title_done

; ---- the jump-table routine ---------------------------------------------------------------
.routine r_prg_8000_90BB_JumpEngine
.org $90BB
    asl a
    tay
    pla
    sta tmp4
    pla
    sta tmp5
    iny
    lda (tmp4),y
    sta tmp6
    iny
    lda (tmp4),y
    sta tmp7
    .assert * = $90CD, "the only indirect jump"
    jmp (tmp6)

; ---- PPU routines -------------------------------------------------------------------------
.routine r_prg_8000_90D0
.org $90D0
    lda PPUSTATUS
    lda ppuctrl_shadow
    ora #$10
    and #$F0
    jsr $91A5
    lda #$24
    .assert * = $90DF, "90DF"
    jsr $90E4
    lda #$20
    .assert * = $90E4, "90E4"
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #4
    ldy #$C0
    lda #BLANK
@tiles:
    sta PPUDATA
    dey
    bne @tiles
    dex
    bne @tiles
    txa
    sta vram_list_len
    sta vram_list
    ldy #$40
@attr:
    sta PPUDATA
    dey
    bne @attr
    sta scroll_x
    sta scroll_y
    jmp $919E
    .assert * = $9113, "90D0 first stretch"
; one record of a VRAM list (A = its first byte, Y = 0)
.org $914A
@record:
    sta PPUADDR
    iny
    lda (tmp0),y
    sta PPUADDR
    iny
    lda (tmp0),y
    asl a
    pha
    lda ppuctrl_shadow
    ora #$04
    bcs @step
    and #$FB
@step:
    jsr $91A5
    pla
    asl a
    bcc @runs
    ora #$02
    iny
@runs:
    lsr a
    lsr a
    tax
@write:
    bcs @same
    iny
@same:
    lda (tmp0),y
    sta PPUDATA
    dex
    bne @write
    sec
    tya
    adc tmp0
    sta tmp0
    lda #0
    adc tmp1
    sta tmp1
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    sta PPUADDR
    sta PPUADDR
    .assert * = $9195, "the drawer"
    ldx PPUSTATUS
    ldy #0
    lda (tmp0),y
    bne @record
    .assert * = $919E, "919E"
    sta PPUSCROLL
    sta PPUSCROLL
    rts

; ---- controllers --------------------------------------------------------------------------
.routine r_prg_8000_9113
.org $9113
    lda #3
    sta PORT1
    lda #2
    sta PORT1
    ldx #0
    txa
    jsr $9125
    ldx #1
    .assert * = $9125, "9125"
    ldy #8
@bit:
    pha
    lda PORT1,x
    sta tmp0
    lsr a
    pla
    rol a
    dey
    bne @bit
    sta pad_bits,x
    tay
    and #$30
    and pad_prev_bits,x
    bne @held
    tya
    sta pad_prev_bits,x
    rts
@held:
    tya
    and #$CF
    sta pad_bits,x
    .assert * = $9149, "9113 ends"
    rts

.routine r_prg_8000_91A5
.org $91A5
    sta PPUCTRL
    sta ppuctrl_shadow
    rts

; status entries of draw_digits: name-table low byte and count, then end offsets
.routine -
.org $91AC
    .byte $F0, $03,  $62, $06,  $72, $06,  $6B, $02,  $7B, $02,  $7C, $03
    .byte $06, $0C, $12, $1F, $25, $24

; ---- draw_digits, the level timer and what joins them -------------------------------------
.routine r_prg_8000_91BE
.org $91BE
draw_digits:
    sta tmp0
    jsr $91C9
    lda tmp0
    lsr a
    lsr a
    lsr a
    lsr a
    .assert * = $91C9, "91C9"
    clc
    adc #1
    and #$0F
    cmp #6
    bcs @none
    sta tmp3
    asl a
    tay
    ldx vram_list_len
    lda #$20
    cpy #0
    bne @high
    lda #$22
@high:
    sta vram_list,x
    lda $91AC,y
    sta vram_list+1,x
    lda $91AD,y
    sta vram_list+2,x
    sta tmp2
    ldy tmp3
    lda $91B8,y
    sec
    sbc tmp2
    tay
@digit:
    lda top_score,y
    sta vram_list+3,x
    inx
    iny
    dec tmp2
    bne @digit
    lda #0
    sta vram_list+3,x
    inx
    inx
    inx
    stx vram_list_len
@none:
    .fill $9216, keep
    rts

.org $B5FC
level_timer_tick:
    lda game_mode
    beq @out
    lda player_routine
    cmp #8
    bcc @out
    cmp #$0B
    beq @out
    lda obj_y_page
    lsr a
    bne @out
    lda frame_timers+7
    bne @out
    lda time_digits
    ora time_digits+1
    ora time_digits+2
    beq @zero
    cmp #1                  ; digits of 0 and 1 only: 100 when the lower two are 0
    bne @length
    lda time_digits+1
    ora time_digits+2
    bne @length
    lda #$40
    sta music_req_event
@length:
    .assert * = $B630, "the tick length"
    ldy vs_dip+3
    .assert * = $B633, "the first tick length"
    lda #$12
    cpy #0
    bne @store
    nop
    .assert * = $B63A, "the second tick length"
    lda #$18
@store:
    sta frame_timers+7
    lda #$FF
    sta score_add+5
    ldy #$23
    jsr $9217
    lda #$A4
    .assert * = $B64B, "the digits of the time"
    jmp $91BE
@zero:
    sta power_level
    jsr $D888
    inc death_var
@out:
    rts
    .assert * = $B658, "scroll_hold_release"
    lda scroll_hold
    beq @out
    lda obj_y
    and obj_y_page
    bne @out
    sta scroll_hold
    inc warp_set
    .assert * = $B669, "91BE's stretch ends at its jump"
    jmp $C8DB

.pins r_prg_8000_91BE
.org $D4E3
    lda rel_x
    ldx #$01
    sta $0117,x

; ---- the digit adder ----------------------------------------------------------------------
; score_add's six digits added to the six digit cells ending at $07D7 + Y; the addend cleared.
.routine r_prg_8000_9217
.org $9217
    ldx #5
@digit:
    lda score_add,x
    clc
    adc top_score,y
    bmi @borrow
    cmp #10
    bcs @carry
@store:
    sta top_score,y
    dey
    dex
    bpl @digit
    lda #0
    ldx #6
@clear:
    sta score_add_carry,x
    dex
    bne @clear
    rts
@borrow:
    dec score_add_carry,x
    clc
    adc #10
    jmp @store
@carry:
    inc score_add_carry,x
    sbc #10
    jmp @store

; ---- DIP switches -------------------------------------------------------------------------
.routine r_prg_8000_9274
.org $9274
    jsr $820C
    lda PORT1
    sta vs_dip
    lsr a
    lsr a
    lsr a
    and #3
    sta tmp0
    lda PORT2
    sta vs_dip+1
    and #$FC
    ora tmp0
    ldx #8
@reverse:
    asl a
    ror tmp1
    dex
    bne @reverse
    lda tmp1
    and #1
    sta vs_dip+4
    lsr tmp1
    lda tmp1
    and #1
    sta vs_dip+3
    lsr tmp1
    lda tmp1
    and #3
    sta vs_dip+2
    lsr tmp1
    lsr tmp1
    lda tmp1
    and #1
    sta vs_dip+5
    lsr tmp1
    lda tmp1
    and #7
    sta vs_dip+6
    rts
    .assert * <= $92C5, "9274 runs into the credit templates"

; credit display templates: vram_list_len, one record of nine tiles, the end
.routine -
.org $92C5
    .byte $0C, $22, $4B, $09, $0A, $0B, $0C, $0D, $0E, $0F, BLANK, $00, $00, $00
    .byte $0C, $22, $4B, $09, $0B, $0B, $0D, $0D, $0F, $0F, BLANK, BLANK, BLANK, $00

; ---- coins and credits --------------------------------------------------------------------
.routine r_prg_8000_92E1
.org $92E1
    jsr $820C
    ldx #$0D
    lda vs_dip+6
    cmp #7
    bne @credits
@free:
    lda $92D3,x
    sta vram_list_len,x
    dex
    bpl @free
    rts
@credits:
    lda $92C5,x
    sta vram_list_len,x
    dex
    bpl @credits
    lda vs_credits
@tens:
    cmp #10
    bcc @units
    sbc #10
    inc $030B
    bne @tens
@units:
    sta $030C
    rts
    .assert * <= $9314, "92E1 runs into the coinage tables"

.routine -
.org $9314
    .byte 1, 2, 1, 3, 1, 4, 2, 1      ; coins for one grant, by coinage row
    .byte 1, 1, 3, 1, 4, 1, 1, 1      ; credits per grant

.routine r_prg_8000_9324
.org $9324
    jsr $820C
    lda vs_meter_timer
    bne @running
    lda vs_meter_pending
    beq @done
    dec vs_meter_pending
    lda #4
    sta vs_meter_timer2
    inc vs_meter_timer
    lda #1
    sta METER
@done:
    rts
@running:
    dec vs_meter_timer2
    bne @done
    lda vs_meter_timer
    cmp #1
    bne @idle
    lda #0
    sta METER
    lda #6
    sta vs_meter_timer2
    inc vs_meter_timer
    rts
@idle:
    lda #0
    sta vs_meter_timer
    rts

.routine r_prg_8000_9362
.org $9362
    jsr $820C
    lda vs_service_prev
    bne @held
    lda PORT1
    and #4
    beq @done
    lda #1
    sta vs_service_prev
@done:
    rts
@held:
    lda PORT1
    and #4
    bne @done
    ldx #2
    .assert * = $9380, "the service grant"
    jsr $93E7
    lda #0
    sta vs_service_prev
    rts

.routine r_prg_8000_9389
.org $9389
    jsr $820C
    lda vs_dip+6
    cmp #7
    bne @coins
    lda #$20
    sta vs_credits
@coins:
    lda PORT1
    sta tmp0
    ldx #0
    jsr $93A6
    .assert * = $93A2, "93A2"
    ldx #1
    lsr tmp0
    .assert * = $93A6, "the slot step"
    lda vs_coin_prev,x
    bne @seen
    lda tmp0
    and #$20
    beq @done
    lda #1
    sta vs_coin_prev,x
    lda #$0F
    sta vs_coin_timer,x
@done:
    rts
@seen:
    lda tmp0
    and #$20
    bne @held
    lda vs_coin_prev,x
    cmp #$FF
    beq @clear
    .assert * = $93C9, "the coin grant"
    jsr $93E0
    inc vs_meter_pending
@clear:
    lda #0
    sta vs_coin_prev,x
    rts
@held:
    dec vs_coin_timer,x
    bne @done
    lda #$FF
    sta vs_coin_prev,x
    .assert * = $93DF, "9389 ends"
    rts

.routine r_prg_8000_93E0
.org $93E0
    jsr $820C
    lda #1
    sta sfx_req_pulse2
    .assert * = $93E7, "93E7"
    lda vs_dip+6
    cmp #7
    beq @done
    inc vs_coin_count,x
    txa
    pha
    ldy vs_dip+6
    lda $9314,y
    sec
    sbc vs_coin_count,x
    beq @grant
    bpl @keep
@grant:
    lda #0
    sta vs_coin_count,x
    lda vs_credits
    sec
    sbc #$5C
    bpl @keep
    lda vs_credits
    clc
    adc $931C,y
    sta vs_credits
@keep:
    pla
    tax
@done:
    rts
    .assert * <= $941E, "93E0 runs into 941E"

; ---- RAM clears ---------------------------------------------------------------------------
.routine r_prg_8000_9643
.org $9643
    ldy #$6F
    jsr $975D
    ldy #$1F
@sound:
    sta sound_work,y
    dey
    bpl @sound
    rts

; ---- the area set-up ----------------------------------------------------------------------
.routine r_prg_8000_9651
.org $9651
area_setup:
    lda #0
    sta ppumask_shadow
    .fill $965C
    .assert * = $965C, "the area starts (exec hook)"
    ldy #$4B                ; the game's RAM clear up to $074B starts here
    jsr $96E4
    jsr $96FF
    level_entry_page
    .fill $9681, keep
    level_setup_page
    jsr $977E
    rts

; The area's header from the CHR ROM, as the game loads its area data.
.routine r_prg_8000_96E4
.org $96E4
    lda PPUSTATUS
    lda #$1F
    sta PPUADDR
    lda #$F0
    sta PPUADDR
    lda PPUDATA
    lda PPUDATA
    sta area_list
    rts

.routine r_prg_8000_96FF
.org $96FF
clear_level:
    lda #0
    ldx #0
@map:
    sta metatile_map,x
    cpx #$A0
    bcs @half
    sta metatile_map+$100,x
@half:
    inx
    bne @map
    ldx #21
@objects:
    sta obj_state,x
    dex
    bpl @objects
    ldx #5
@enemies:
    sta enemy_active,x
    sta enemy_type,x
    dex
    bpl @enemies
    rts

.routine r_prg_8000_975D
.org $975D
    ldx #7
    lda #0
    sta tmp6
@page:
    stx tmp7
@byte:
    cpx #1
    bne @clear
    cpy #$60
    bcs @kept
@clear:
    sta (tmp6),y
@kept:
    dey
    cpy #$FF
    bne @byte
    dex
    bpl @page
    rts

; The player at the area's start, the timer at 400.
.routine r_prg_8000_977E
.org $977E
    level_place_player
    sta time_digits+1
    sta time_digits+2
    sta frame_timers+7
    lda #1
    sta obj_state
    sta obj_y_page
    lda #4
    sta time_digits
    lda #8
    sta player_routine
    rts

; ---- the play steps -----------------------------------------------------------------------
; The area is set up and its first screen and a half built with the picture off.
.routine r_prg_8000_97CB
.org $97CB
area_start:
    lda #0
    sta PPUMASK
    sta split_enable
    lda #1
    sta render_off
    sta entry_mode
    lda world_index
    and #1
    clc
    adc #1
    sta area_entry_page
    jsr $9651
    ; The cast: enemy slots 0-5 live with the contact of objects off the screen (slot 5 the
    ; climbing object, slot 2 a vine), fireball 0 flying and 1 exploding, block object 0,
    ; misc object 0; offscreen bits of objects left of the screen.
    ldx #5
@enemy:
    lda #1
    sta enemy_active,x
    sta enemy_contact,x
    sta obj_state+1,x
    lda #4
    sta obj_box_kind+1,x
    txa
    ora #$10
    sta enemy_type,x
    dex
    bpl @enemy
    lda #$2F
    sta enemy_type+5
    lda #1
    sta obj_state+7
    sta obj_state+9
    sta obj_state+13
    sta vine_len
    lda #$80
    sta obj_state+8
    lda #2
    sta vine_slots+1
    lda #7
    sta obj_box_kind+7
    sta obj_box_kind+8
    lda #$0F
    sta offscreen_mask+1
    sta offscreen_mask+2
@columns:
    jsr $A15D
    bcc @built
    jsr $A18B
    lda #<vram_col_list
    sta tmp0
    lda #>vram_col_list
    sta tmp1
    jsr $9195
    lda #0
    sta vram_col_len
    sta vram_col_list
    sta vram_list_sel
    jmp @columns
@built:
    lda #<status_list
    sta tmp0
    lda #>status_list
    sta tmp1
    jsr $9195
    jsr $826E
    level_sprite0
    lda #$04
    sta obj_oam_ofs
    lda #1
    sta split_enable
    lda #0
    sta render_off
    inc mode_step
    rts

; One frame of play: the engine, the rest of the program, and Start for the next area.
.routine r_prg_8000_9A4E
.org $9A4E
engine_step:
    jsr $AD6E
    ; The cast for the next frame: objects 1-13 six pixels apart, the first 6 + d pixels
    ; left of the screen's edge, d sweeping 0-127 once every 128 frames; so some are in
    ; the band and some beyond it. (Object 6 is placed again at the climb snap.)
    lda frame_tick
    and #$7F
    eor #$FF
    sec
    adc view_left_x
    sta tmp0
    lda view_left_page
    adc #$FF
    sta tmp1
    ldx #1
@cast:
    lda tmp0
    clc
    adc #$FA
    sta tmp0
    sta obj_x,x
    lda tmp1
    adc #$FF
    sta tmp1
    sta obj_x_page,x
    txa
    asl a
    asl a
    asl a
    adc #$40
    sta obj_y,x
    inx
    cpx #14
    bne @cast
    ; the sprite offsets of the cast (entries 15-23 follow 5-7 at every split)
    lda #$40
    sta obj_oam_ofs+1
    lda #$70
    sta obj_oam_ofs+3
    lda #$A0
    sta obj_oam_ofs+8
    lda #$B0
    sta obj_oam_ofs+9
    lda #$C0
    sta obj_oam_ofs+13
    lda #$C8
    sta obj_oam_ofs+5
    jsr $9B38
    lda pad_bits
    and #$20
    beq @playing
    inc world_index
    lda #0
    sta mode_step
@playing:
    rts
    .assert * <= $9ACD, "engine_step runs into the cast's rows"

; the cast's sprites: object, sprite offset (that of its obj_oam_ofs entry), sprites
.routine -
.org $9ACD
cast_obj:
    .byte 1, 3, 9, 8, 7, 13
cast_ofs:
    .byte $40, $70, $A0, $B0, $C0, $C8
cast_count:
    .byte 2, 6, 4, 4, 1, 2
    .assert * <= $9AE3, "the cast's rows run into 9AE3"

; ---- the area parser ----------------------------------------------------------------------
; Carry set while the parser is less than 320 pixels ahead of the screen's left edge.
.routine r_prg_8000_A15D
.org $A15D
    level_parser_needed

; One task a call, eight to a list, four to a column.
.routine r_prg_8000_A18B
.org $A18B
    level_tasks_left
    adc #9
    and #7
    dec parse_tasks_left
    jsr $A1A3
    .assert * = $A1A2, "A18B ends before A1A3"
    rts

.routine r_prg_8000_A1A3
.org $A1A3
    jsr JUMP_ENGINE
    .word $A2D7, task_left, task_right, task_attr, $A2D7, task_left, task_right, task_attr

.routine r_prg_8000_A1B6
.org $A1B6
task_left:
    lda #0
    beq col_record
task_right:
    lda #1
    bne col_record
; A = 0 (left) or 1 (right): the column's tile column as one record, step 32, 26 tiles.
    level_col_record
    lda #6
    sta vram_list_sel
    jmp tasks_done
    level_next_column
tasks_done:
    rts
; After an odd column: the seven attribute bytes of the column pair, one record each; then
; the next column.
task_attr:
    level_attr_records
    lda #6
    sta vram_list_sel
; the column kept for the attributes of the next one
    level_save_column
    jmp next_column
    .assert * <= $A2D7, "A1B6 runs into the parser core"

; The column parse_page:parse_column into area_col_buf and, solid metatiles only, into its
; half of metatile_map. Odd pages have a gap, every page a post as tall as its number.
.routine r_prg_8000_A2D7_AreaParserCore
.org $A2D7
    level_parser_core
core_done:
    rts
; (tmp4) := the four tiles of metatile A, from the group tables at $8D09/$8D0D. X kept; it ends
; at the parser core's RTS, whose routine it belongs to.
    level_mt_tiles_ptr
    jmp core_done
    .assert * <= $A3DF, "the parser core runs into the thresholds"

.routine -
.org $A3DF
    .byte $02, $40, $80, $C0


; ---- the play mode's steps ----------------------------------------------------------------
.routine r_prg_8000_AD50
.org $AD50
    lda mode_step
    jsr JUMP_ENGINE
    .word $97CB, $9A4E, $AD60, SPARE4, SPARE0

; ---- the engine ---------------------------------------------------------------------------
.routine r_prg_8000_AD6E
.org $AD6E
engine:
    jsr $AF16
    jsr $AE40
    ; The cast's sprites, placed with 8-bit X as the game places its objects' sprites: left
    ; of the screen they wrap to the far side. The rows of the cast's table, last first.
    ldx #5
@row:
    ldy cast_obj,x
    lda a:obj_x,y
    sec
    sbc view_left_x
    sta tmp4
    lda a:obj_y,y
    sta tmp5
    lda cast_count,x
    sta tmp3
    ldy cast_ofs,x
@sprite:
    lda tmp5
    sta oam_buffer,y
    lda tmp4
    sta oam_buffer+3,y
    clc
    adc #8
    sta tmp4
    iny
    iny
    iny
    iny
    dec tmp3
    bne @sprite
    dex
    bpl @row
    .fill $ADAB
    .assert * = $ADAB, "the objects of the frame (exec hook)"
    jsr $B4D1               ; the fireballs and bubbles, as the game's engine calls them here
    jsr $E392
    .fill $ADC6
    jsr $BDE3
    .fill $ADD9
    jsr $B8B0
    .fill $ADE2
    jsr $B5FC
    .fill $AE14
    .assert * = $AE14, "the frame's sprites are in $0200"
    jsr $A15D
    bcc @no_column
    jsr $A18B
@no_column:
    .assert * = $AE1C, "AE1C"
    .fill $AE3F
    rts

; Scrolling: the screen follows the player past x = $50.
.routine r_prg_8000_AE40
.org $AE40
scroll:
    level_scroll_follow
    .fill $AE52, keep
    .assert * = $AE52, "the scroll test"
    level_scroll_test
    .fill $AE71, keep
    .assert * = $AE71, "AE71"
    level_right_edge
    lda ppuctrl_shadow
    and #$FC
    sta tmp0
    lda view_left_page
    and #1
    ora tmp0
    sta ppuctrl_shadow
    lda view_left_x
    sta scroll_x
    ldx #0
    jsr $F15B
    .fill $AEB2, keep
    .assert * = $AEB2, "the left edge"
    level_left_edge
    .fill $AEE0
    rts

; ---- the player ---------------------------------------------------------------------------
; Left and right: 1.5 pixels a frame in the signed 4.4 speed.
.routine r_prg_8000_AF16
.org $AF16
player_control:
    lda pad_bits
    and #3
    sta keys_leftright
    level_player_move
    .fill $B007
    .assert * = $B007, "the player's box is built"
    jsr $DBBD
    .fill $B0A6
    .link
    rts
    .assert * = $B0AD, "AF16's first stretch"

; ---- sprites ------------------------------------------------------------------------------
; The player's four sprites, placed with 8-bit X as the game places them: left of the
; screen they wrap to the other side.
.routine r_prg_8000_E392
.org $E392
draw_player:
    level_player_screen_x
    lda #2
    sta tmp3
    lda #$00
    sta tmp4
    sta tmp5
    ldy obj_oam_ofs
    jsr $E525
    .fill $E40A
    rts

; A group two sprites wide from entry offset Y: tmp0/tmp1 the 16-bit screen x, tmp2 the top
; row's Y byte, tmp3 rows, tmp4 the first tile (rows step by 2), tmp5 the attribute.
.routine r_prg_8000_E525
.org $E525
draw_group:
    lda #0
    sta tmp7
    lda tmp1
    beq @on_screen
    cmp #$FF
    bne @draw
    lda tmp0
    cmp #$F0
    bcc @draw
    lda #3
    sta tmp7
    bne @draw
@on_screen:
    lda #1
    sta tmp7
    lda tmp0
    cmp #$F8
    bcs @draw
    lda #3
    sta tmp7
@draw:
    ldx #0
@row:
    lda #$F8
    sta oam_buffer,y
    sta oam_buffer+4,y
    lda tmp7
    lsr a
    bcc @right
    lda tmp2
    sta oam_buffer,y
@right:
    lda tmp4
    sta oam_buffer+1,y
    clc
    adc #1
    sta oam_buffer+5,y
    lda tmp5
    sta oam_buffer+2,y
    sta oam_buffer+6,y
    lda tmp0
    sta oam_buffer+3,y
    clc
    adc #8
    sta oam_buffer+7,y
    lda tmp7
    and #2
    beq @next
    lda tmp2
    sta oam_buffer+4,y
@next:
    tya
    clc
    adc #8
    tay
    lda tmp2
    clc
    adc #8
    sta tmp2
    lda tmp4
    clc
    adc #2
    sta tmp4
    inx
    cpx tmp3
    bcc @row
    .fill $E5B1
    rts

; Horizontal offscreen bits of object X: $80 left of the screen, $40 right of it, else 0.
.routine r_prg_8000_F15B
.org $F15B
    level_offscreen_test
    beq @done
@left:
    lda #$80
    bne @done
@right:
    lda #$40
@done:
    .fill $F18F, keep
    rts

; Box kinds: left (signed), top, right (signed), bottom offsets.
.routine -
.org $E153
    level_box_offsets

; the page step of the climb snap
.org $DD7F
    .byte $00, $01, $FF

; ---- the instructions the band walk patches, in routines the generator completes ---------
;
; Each site is given what the game hands it there: the object in obj_slot (or X), its
; offscreen bits, the box offsets of the overlap tests, the sprite just written, the part's
; screen x of the rotating chain. The cast (above) keeps those objects left of the screen.
.pins r_prg_8000_B4D1
.org $B51B
    lda area_kind

; the fireball's offscreen bits
.pins r_prg_8000_B536
.org $B58A
    ldx #0
    stx obj_slot
    lda offscreen_mask+2
    and #$CC
    bne *+4

; the vine (enemy slot 2): its offscreen bits, its page against the screen's
.pins r_prg_8000_B7FF
.org $B833
    ldx #2
    stx obj_slot
    lda offscreen_mask+1
    and #$0C
    beq *+4
.org $B870
    ldy #4
    lda obj_x_page+3
    sec
    sbc view_left_page
    bmi *+4
    cpy #$09
    bcs *+4

; the rotating chain (enemy slot 0): its offscreen bits, then its centre sprite
.pins r_prg_8000_CC7F
.org $CC7F
    ldx #0
    nop
    lda offscreen_mask+1
    and #$08
    bne *+4
.org $CCAD
    ldx #0
    stx obj_slot
    ldy #$40
    lda obj_x+1
    sec
    sbc view_left_x
    sta rel_x+1
    sta oam_buffer+3,y
    sta tmp6
    lda obj_y+1
    sta oam_buffer,y
    sta tmp7
    .assert * = $CCC8, "the centre sprite"
    lda #$01

; one part of the chain, up to 31 pixels right of its centre
.pins r_prg_8000_CCFE
.org $CD12
    ldx #0
    stx obj_slot
    lda obj_x+1
    sec
    sbc view_left_x
    sta tmp6
    lda frame_tick
    and #$1F
    tay
    clc
    adc tmp6
    sta tmp6
    tya
    .assert * = $CD29, "the part's distance"
    cmp #$59
.org $CD3D
    ldy #$44
    lda tmp6
    sta oam_buffer+3,y
    lda obj_y+1
    sta oam_buffer,y
    .assert * = $CD49, "the part's sprite"
    sta tmp7
.org $CD83
    lda tmp6
    cmp #$F0
    bcs *+3
    nop
    lda oam_buffer+7
    adc #$04
    sta tmp4
    sec
    sbc tmp6
    .assert * = $CD94, "the player-to-part distance"
    bpl *+4

; fireball 0 against enemy slot 0
.pins r_prg_8000_D630
.org $D660
    lda #0
    sta obj_slot
    sta tmp1
    tax
    lda enemy_contact,x
    .assert * = $D66A, "the fireball's enemy contact"
    bne *+2
    ldy #$1C
    lda #$04
    tax
    lda tmp1
    .assert * = $D673, "the fireball's overlap test"
    jsr $E27D
    ldx obj_slot

; the player against misc object 0, and against enemy slot 0
.pins r_prg_8000_CF2F
.org $D72D
    ldy #$24
    jsr $E27B
    ldx obj_slot
    bcc *+4
.org $D7B0
    ldx #0
    stx obj_slot
    lda enemy_contact,x
    bne *+4
.org $D7C6
    ldy #$04
    jsr $E27B
    ldx obj_slot
; the kick's score table at $D7E9 lies between $D7E6 and $D7EC: the code jumps over it
.org $D7E4
    ldx obj_slot
.org $D7EC
    lda obj_contact_bits+1,x
    and #$01
    ora enemy_contact,x
    bne *+4
; a halt after an always-taken branch, the first byte of a table: never run
.org $D8B8
    lda #$0B
    bne *+6
    .assert * = $D8BC, "the JAM"
    jam

; enemy slot 0 against enemy slot 1
.pins r_prg_8000_D968
.org $D968
    ldx #0
    stx obj_slot
    lda a:obj_x+1
    sec
    sbc view_left_x
    sta rel_x+1
    ldx #$02
    sta $0117,x
.org $D99A
    ldx #0
    stx obj_slot
    lda #1
    sta tmp1
    lda enemy_contact,x
    bne *+4
.org $D9C1
    ldx #1
    lda enemy_contact,x
    bne *+2
    ldy #$04
    ldx #$08
    lda tmp1
    nop
    .assert * = $D9CF, "two enemies' overlap test"
    jsr $E27D
    ldx obj_slot

; the player against block object 0 (box 9) and against block object 1
.pins r_prg_8000_DA9C
.org $DAC5
    ldy #$24
    jsr $E27B
    bcc *+4

.pins r_prg_8000_DAD2
.org $DAF1
    ldy #$28
    jsr $E27B
    bcs *+4

; the climb snap: the climbing object (enemy slot 5) where the player is; the page the
; player is placed on, the screen's right page plus the table's step to the player's own
; page (none while the player is left of the screen, where the climbing object gives it)
.pins r_prg_8000_861E
.org $DDED
    lda obj_x
    sta obj_x+6
    lda obj_x_page
    sta obj_x_page+6
    ldy #0
    lda obj_x
    cmp view_left_x
    lda obj_x_page
    sbc view_left_page
    bcc *+11
    lda obj_x_page
    cmp view_right_page
    beq *+4
    ldy #2
    clc
    lda view_right_page
    adc $DD7F,y
    .assert * = $DE13, "the climb snap"
    sta obj_x_page

; The overlap test of the box at obj_box + X and the box at obj_box + Y (unsigned bytes, a
; box may wrap past 255): carry set when they overlap on both axes, X then Y. Y is kept, X
; comes back advanced by the axes looked at. $E27B: the player's box (X = 0).
.routine r_prg_8000_E27B
.org $E27B
    ldx #0
    .assert * = $E27D, "the overlap test of X's box"
    sty a:tmp6
    lda #1
    sta a:tmp7
@axis:
    lda obj_box,y
    cmp obj_box,x
    bcc @below
    cmp obj_box+2,x
    beq @overlap
    bcc @overlap
    cmp obj_box+2,y
    beq @none
    bcc @none
@b_vs_c:
    lda obj_box+2,y
    cmp obj_box,x
    bcs @overlap
@none:
    ldy a:tmp6
    clc
    rts
@below:
    cmp obj_box+2,x
    beq @overlap
    bcs @above_d
    lda obj_box+2,x
    cmp obj_box,x
    bcs @b_vs_c
    bcc @overlap
@above_d:
    lda obj_box+2,y
    cmp obj_box,y
    bcs @b_vs_c
@overlap:
    inx
    iny
    dec a:tmp7
    bpl @axis
    .fill $E2D9
    ldy a:tmp6
    sec
    .assert * = $E2DD, "the overlap test's last RTS"
    rts

; a decode inside another instruction: the branch is never taken
.pins r_prg_8000_B927
.org $E91D
    bcs $E920
    .assert * = $E91F, "E91F"
    bit a:$00A9
