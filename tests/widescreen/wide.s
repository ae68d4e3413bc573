; The widescreen test program: a scrolling level in miniature, set up, built and drawn the
; way the arcade game does it, with its code at the game's hook and band-walk addresses.
;
; - $9651: the area set-up; the exec hook at $965C, the start page in A at $9681, stored
;   into parse_prefill_flag at $9687.
; - $A18B: the area parser's task driver: four tasks per 16-pixel column (render it with the
;   parser core at $A2D7, the left and the right tile column, the attributes), each queued
;   as VRAM records at $0341 for the NMI.
; - $AD6E: the engine sequence: at $ADAB the objects are moved and drawn into $0200 from
;   the screen edges ($071A-$071D) until $AE14.
; - $AE40: scrolling, with the scroll test at $AE52 and the left-edge push-back after $AEB2.
; - every other band-walk address holds the instruction the game has there, in small
;   routines that only the band-walk tests run.
;
; DIP switches 1-2 give the page the area starts at; Start begins the next world's area.
; Sprite 0 ends the status bar; the game runs after it, as the arcade game does.

.macro place addr
    .assert * <= addr, error, "code runs into a fixed address"
    .res addr - *, $EA
.endmacro

; the game's cells
tmp0 = $00
tmp1 = $01
tmp2 = $02
tmp3 = $03
tmp4 = $04
tmp5 = $05
tmp6 = $06
tmp7 = $07
obj_slot = $08
frame_tick = $09
keys_leftright = $0C
enemy_active = $0F
enemy_type = $16
obj_state = $1D
obj_x_speed = $57
obj_x_page = $6D
obj_x = $86
obj_y = $CE
oam_buffer = $0200
vram_col_len = $0340
vram_col_list = $0341
rel_x = $03AD
obj_x_frac = $0400
obj_box_kind = $0499
metatile_map = $0500
area_col_ofs = $06A0
area_col_buf = $06A1
obj_oam_ofs = $06E4
view_left_page = $071A
view_right_page = $071B
view_left_x = $071C
view_right_x = $071D
parse_tasks_left = $071F
parse_page = $0725
parse_column = $0726
parse_prefill_flag = $0728
area_kind = $074E
area_sub_id = $074F
area_entry_page = $0751
entry_mode = $0752
player_screen_x = $0755
player_block_b = $075B
level_index = $075C
world_index = $075F
area_index = $0760
game_mode = $0770
ppumask_shadow = $0779
area_list = $6200
; the program's own
prev_col = $07E0            ; 13 metatiles of the column before
pad_now = $07ED
pad_prev = $07EE
ctrl_now = $07EF            ; PPUCTRL for the VRAM list writer
bench_flag = $07FF          ; never $A5: the band-walk routines are reached only by the tests

.include "level.inc"

.segment "HEADER"
    .byte "NES", $1A, 2, 1
    .byte $31               ; mapper 99 (low nibble), vertical mirroring
    .byte $69               ; mapper 99 (high nibble), NES 2.0, VS. System
    .byte 0, 0, 0, 0, 0
    .byte $05               ; VS. PPU type 5, as the arcade board
    .byte 0, 0

.segment "CHARS"
chr_bg:
    .byte $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00  ; $00 blank
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F  ; $01 floor: checks
    .byte $FF, $81, $81, $81, $81, $81, $81, $FF, $01, $7F, $7F, $7F, $7F, $7F, $7F, $FF  ; $02 framed square
    .byte $FF, $FF, $00, $00, $FF, $FF, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00  ; $03 scenery: stripes
    .byte $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18, $18  ; $04 marker: a bar
    .byte $FF, $81, $BD, $A5, $A5, $BD, $81, $FF, $00, $7E, $42, $5A, $5A, $42, $7E, $00  ; $05 bonus block
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $00, $00, $00, $00, $00, $00, $00, $00  ; $06 status
    .byte $FF, $FF, $00, $FF, $FF, $00, $FF, $FF, $00, $00, $FF, $FF, $FF, $FF, $00, $00  ; $07 stripe
    .byte $F0, $F0, $F0, $F0, $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F  ; $08 column: stripes
    .byte $FF, $81, $81, $81, $81, $81, $81, $FF, $00, $7E, $7E, $7E, $7E, $7E, $7E, $00  ; $09 column top
chr_bg_end:
    .res $1000 - (chr_bg_end - chr_bg), 0
; The player a block (colour 1, its ends colour 3), an enemy a square of checks (colours 3
; and 2), a bonus a bar with a stripe.
chr_spr:
    .byte $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $00, $00, $00, $00, $00, $00  ; $00 player
    .byte $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $00, $00, $00, $00, $00, $00  ; $01
    .byte $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $00, $00, $00, $00, $00, $00, $00, $00  ; $02
    .byte $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $00, $00, $00, $00, $00, $00, $00, $00  ; $03
    .byte $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $00, $00, $00, $00, $00, $00, $00, $00  ; $04
    .byte $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $00, $00, $00, $00, $00, $00, $00, $00  ; $05
    .byte $7F, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $00, $00, $00, $00, $00, $00, $7F, $7F  ; $06
    .byte $FE, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $00, $00, $00, $00, $00, $00, $FE, $FE  ; $07
    .byte $00, $70, $70, $70, $0F, $0F, $0F, $0F, $00, $7F, $7F, $7F, $7F, $7F, $7F, $7F  ; $08 enemy
    .byte $00, $F0, $F0, $F0, $0E, $0E, $0E, $0E, $00, $FE, $FE, $FE, $FE, $FE, $FE, $FE  ; $09
    .byte $70, $70, $70, $70, $0F, $0F, $0F, $00, $7F, $7F, $7F, $7F, $7F, $7F, $7F, $00  ; $0A
    .byte $F0, $F0, $F0, $F0, $0E, $0E, $0E, $00, $FE, $FE, $FE, $FE, $FE, $FE, $FE, $00  ; $0B
    .byte $00, $7F, $7F, $7F, $7F, $7F, $7F, $00, $00, $00, $00, $7F, $7F, $00, $00, $00  ; $0C bonus
    .byte $00, $FE, $FE, $FE, $FE, $FE, $FE, $00, $00, $00, $00, $FE, $FE, $00, $00, $00  ; $0D
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $00, $00, $00, $00, $00, $00, $00, $00  ; $0E hit
chr_spr_end:
    .res $0FF0 - (chr_spr_end - chr_spr), 0
    ; the area's header, read by the set-up through $2006/$2007: floor metatile, spare
    .byte $40, $00
    .res 14, 0

.segment "PRG"
.org $8000

; ---- start-up ----------------------------------------------------------------------------

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    bit $2002
@v1:
    bit $2002
    bpl @v1
@v2:
    bit $2002
    bpl @v2
    lda #0
    tax
@clear:
    sta $00,x
    sta $0100,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    jsr init_ppu
    jsr init_oam
    lda $4016               ; DIP switches 1-2: the start page
    lsr a
    lsr a
    lsr a
    and #3
    sta area_entry_page
    sta player_block_b
    lda #1
    sta entry_mode
    sta area_kind
    lda bench_flag
    cmp #$A5
    bne @go
    jsr bench_all
@go:
    lda #$88
    sta ctrl_now
    sta $2000
@idle:
    jmp @idle

irq:
    rti

init_ppu:
    lda $2002
    lda #$3F
    sta $2006
    lda #0
    sta $2006
    ldx #0
@pal:
    lda palette,x
    sta $2007
    inx
    cpx #32
    bne @pal
    lda #$20
    jsr init_nt
    lda #$24
    jmp init_nt

; A = the name table's high byte: the status bar (rows 0-3), blank level rows, attributes.
init_nt:
    sta tmp0
    lda $2002
    lda tmp0
    sta $2006
    lda #0
    sta $2006
    lda #$06
    ldx #96
@s:
    sta $2007
    dex
    bne @s
    lda #$07
    ldx #32
@t:
    sta $2007
    dex
    bne @t
    lda #0
    ldy #13
@b:
    ldx #64
@b2:
    sta $2007
    dex
    bne @b2
    dey
    bne @b
    lda #$AA
    ldx #8
@a:
    sta $2007
    dex
    bne @a
    lda #0
    ldx #56
@a2:
    sta $2007
    dex
    bne @a2
    rts

init_oam:
    ldx #0
    lda #$F8
@h:
    sta oam_buffer,x
    inx
    bne @h
    ; sprite 0, behind the status bar's last row, marks where the level starts
    level_sprite0
    ldx #0
@o:
    lda oam_offsets,x
    sta obj_oam_ofs,x
    inx
    cpx #24
    bne @o
    rts

; Colour indices of the RGB PPU type 5 (its own order): $28 dark teal, $31 white, $3B pale
; blue, $0B near black, $26 grey, $29 light grey, $33 red, $0C cream, $22 brown, $24 violet,
; $3A lilac, $3E cyan, $12 blue. $14, black there, is left to the bands.
palette:
    .byte $28, $31, $3B, $0B,  $28, $26, $29, $0B,  $28, $0B, $31, $33,  $28, $3A, $24, $0B
    .byte $28, $33, $0C, $22,  $28, $22, $0C, $0B,  $28, $3E, $31, $12,  $28, $31, $08, $26

; obj_oam_ofs: the player, six enemy slots, fireballs and blocks, misc objects
oam_offsets:
    .byte $04, $24, $3C, $54, $6C, $84, $9C, $B4, $B4, $C4, $D4, $D4
    .byte $D4, $D4, $D8, $DC, $E4, $EC, $F4, $EC, $F4, $EC, $F4, $EC

; ---- the frame ---------------------------------------------------------------------------

nmi:
    pha
    txa
    pha
    tya
    pha
    lda game_mode
    cmp #2
    beq @play
    jsr start_area
    jmp @out
@play:
    lda #0
    sta $2003
    lda #>oam_buffer
    sta $4014
    jsr draw_col_list
    lda $2002
    lda #$88
    sta $2000
    lda #0
    sta $2005
    sta $2005
    jsr read_pad
    inc frame_tick
    ; the level starts where sprite 0 hits; the flag of the last picture drops first
@wait_clear:
    bit $2002
    bvs @wait_clear
@wait_hit:
    bit $2002
    bvc @wait_hit
    lda view_left_page
    and #1
    ora #$88
    sta $2000
    lda view_left_x
    sta $2005
    lda #0
    sta $2005
    jsr engine
    jsr check_start
@out:
    pla
    tay
    pla
    tax
    pla
    rti

; With the screen off and the NMI held: the area's set-up and its first screen and a half.
start_area:
    lda #$08
    sta ctrl_now
    sta $2000
    lda #0
    sta $2001
    jsr area_setup
@render:
    jsr parser_needed
    bcc @done
    jsr task_driver
    jsr draw_col_list
    jmp @render
@done:
    lda #0
    sta $2003
    lda #>oam_buffer
    sta $4014
    lda #2
    sta game_mode
    lda #$88
    sta ctrl_now
    lda $2002               ; a vertical blank flag left up would start an NMI at once
    lda view_left_page
    and #1
    ora #$88
    sta $2000
    lda view_left_x
    sta $2005
    lda #0
    sta $2005
    lda #$1E
    sta $2001
    rts

; Start begins the next world's area.
check_start:
    lda pad_now
    and #$08
    beq @keep
    lda pad_prev
    and #$08
    bne @keep
    inc world_index
    lda #0
    sta game_mode
@keep:
    lda pad_now
    sta pad_prev
    rts

read_pad:
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@bit:
    lda $4016
    lsr a
    ror pad_now
    dex
    bne @bit
    lda #0
    sta keys_leftright
    lda pad_now
    bpl @left
    lda #1
    sta keys_leftright
    rts
@left:
    and #$40
    beq @none
    lda #2
    sta keys_leftright
@none:
    rts

; The VRAM records at $0341 (high, low, control, data) to the PPU; the list is then empty.
draw_col_list:
    lda $2002
    ldx #0
@rec:
    lda vram_col_list,x
    beq @done
    sta $2006
    lda vram_col_list+1,x
    sta $2006
    lda vram_col_list+2,x
    sta tmp0
    lda ctrl_now
    and #$FB
    bit tmp0
    bpl @h
    ora #$04
@h:
    sta $2000
    lda tmp0
    and #$3F
    tay
    inx
    inx
    inx
@b:
    lda vram_col_list,x
    sta $2007
    inx
    dey
    bne @b
    jmp @rec
@done:
    lda #0
    sta vram_col_len
    sta vram_col_list
    lda ctrl_now
    sta $2000
    rts

; ---- the player and the objects -----------------------------------------------------------

; Left and right: 1.5 pixels a frame in the signed 4.4 speed, moved as the game's mover does.
player_control:
    level_player_move
    rts

; The enemies go left half a pixel a frame.
move_enemies:
    ldx #0
@slot:
    lda enemy_active,x
    beq @next
    lda obj_x_frac+1,x
    sec
    sbc #$80
    sta obj_x_frac+1,x
    lda obj_x+1,x
    sbc #0
    sta obj_x+1,x
    lda obj_x_page+1,x
    sbc #0
    sta obj_x_page+1,x
@next:
    inx
    cpx #6
    bcc @slot
    rts

; The player's eight sprites, placed with 8-bit X as the game places them: left of the
; screen they wrap to the other side.
draw_player:
    level_player_screen_x
    lda #4
    sta tmp3
    lda #$00
    sta tmp4
    sta tmp5
    sta tmp6
    ldy obj_oam_ofs
    jmp draw_group

; The enemies: 16 x 16 from their slot's six entries; a column off either edge is hidden.
draw_enemies:
    ldx #0
@slot:
    stx obj_slot
    ldy obj_oam_ofs+1,x
    lda enemy_active,x
    beq @off
    lda obj_x+1,x
    sec
    sbc view_left_x
    sta tmp0
    lda obj_x_page+1,x
    sbc view_left_page
    sta tmp1
    lda obj_y+1,x
    sec
    sbc #1
    sta tmp2
    lda #2
    sta tmp3
    lda #$08
    sta tmp4
    lda #$01
    sta tmp5
    lda #$80
    sta tmp6
    jsr draw_group
    lda #$F8
    sta oam_buffer,y
    sta oam_buffer+4,y
    jmp @next
@off:
    ldx #6
    jsr hide_entries
@next:
    ldx obj_slot
    inx
    cpx #6
    bcc @slot
    rts

; A group two sprites wide from entry offset Y: tmp0/tmp1 the 16-bit screen x, tmp2 the
; top row's Y byte, tmp3 rows, tmp4 the first tile (rows step by 2), tmp5 the attribute,
; tmp6 bit 7: hide partly visible columns instead of wrapping them.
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
    bit tmp6
    bmi @clean
    lda #3
    sta tmp7
    bne @draw
@clean:
    lda tmp0
    cmp #$F8
    bcc @draw
    lda #2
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
    lda tmp7
    lsr a
    bcc @hide_l
    lda tmp2
    sta oam_buffer,y
    lda tmp4
    sta oam_buffer+1,y
    lda tmp5
    sta oam_buffer+2,y
    lda tmp0
    sta oam_buffer+3,y
    jmp @right
@hide_l:
    lda #$F8
    sta oam_buffer,y
@right:
    iny
    iny
    iny
    iny
    lda tmp7
    and #2
    beq @hide_r
    lda tmp2
    sta oam_buffer,y
    lda tmp4
    clc
    adc #1
    sta oam_buffer+1,y
    lda tmp5
    sta oam_buffer+2,y
    lda tmp0
    clc
    adc #8
    sta oam_buffer+3,y
    jmp @next
@hide_r:
    lda #$F8
    sta oam_buffer,y
@next:
    iny
    iny
    iny
    iny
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
    rts

; X entries from offset Y hidden.
hide_entries:
    lda #$F8
@e:
    sta oam_buffer,y
    iny
    iny
    iny
    iny
    dex
    bne @e
    rts

; ---- the area ------------------------------------------------------------------------------

; The area's header from the CHR ROM, as the game loads its area data.
load_area:
    lda $2002
    lda #$1F
    sta $2006
    lda #$F0
    sta $2006
    lda $2007
    lda $2007
    sta area_list
    lda $2007
    sta area_list+1
    rts

clear_level:
    lda #0
    ldx #0
@m:
    sta metatile_map,x
    cpx #$A0
    bcs @k
    sta metatile_map+$100,x
@k:
    inx
    bne @m
    ldx #21
@o:
    sta obj_state,x
    dex
    bpl @o
    ldx #5
@e:
    sta enemy_active,x
    sta enemy_type,x
    dex
    bpl @e
    rts

; The player, three enemies and two bonus objects, placed relative to the start page.
    level_place_player
    lda #1
    sta obj_state
    ldx #0
@e:
    lda enemy_page,x
    clc
    adc view_left_page
    sta obj_x_page+1,x
    lda enemy_x,x
    sta obj_x+1,x
    lda #192
    sta obj_y+1,x
    lda #1
    sta enemy_active,x
    sta obj_state+1,x
    lda #6
    sta enemy_type,x
    lda #3
    sta obj_box_kind+1,x
    lda #0
    sta obj_x_frac+1,x
    inx
    cpx #3
    bcc @e
    ldx #0
@m:
    lda bonus_page,x
    clc
    adc view_left_page
    sta obj_x_page+13,x
    lda bonus_x,x
    sta obj_x+13,x
    lda #120
    sta obj_y+13,x
    lda #1
    sta obj_state+13,x
    inx
    cpx #2
    bcc @m
    rts

enemy_page:  .byte 0, 1, 1
enemy_x:     .byte $C8, $50, $B0
bonus_page:  .byte 0, 1
bonus_x:     .byte $70, $20

; Carry set while the parser is less than 320 pixels ahead of the screen's left edge.
    level_parser_needed

parser_tick:
    jsr parser_needed
    bcc @done
    jsr task_driver
@done:
    rts

; A = 0 (left) or 1 (right): the column's tile column as one record, step 32, 26 tiles.
    level_col_record
    rts

; (tmp4) := the four tiles of metatile A, from the group tables at $8D09/$8D0D. X kept.
    level_mt_tiles_ptr
    rts

; After an odd column: the seven attribute bytes of the column pair, one record each.
    level_attr_records
    level_save_column
    rts

    level_next_column
    rts

; Every band-walk routine, so that the translator finds them; never run by the program.
bench_all:
    jsr bench_b007
    jsr bench_b51b
    jsr bench_b593
    jsr bench_b83c
    jsr bench_b878
    jsr bench_cc87
    jsr bench_cd29
    jsr bench_d4e8
    jsr bench_d66a
    jsr bench_d734
    jsr bench_d7b7
    jsr bench_d978
    jsr bench_daca
    jsr bench_daf6
    jsr bench_de13
    rts

; ---- the game's tables ---------------------------------------------------------------------

    place $8D09
metatile_gfx_ptrs_lo:
    .byte <mt_group0, <mt_group1, <mt_group2, <mt_group3
metatile_gfx_ptrs_hi:
    .byte >mt_group0, >mt_group1, >mt_group2, >mt_group3
; four tiles per metatile: top left, bottom left, top right, bottom right
mt_group0:
    .byte $00, $00, $00, $00    ; $00 empty
    .byte $03, $03, $03, $03    ; $01 scenery
    .byte $04, $04, $04, $04    ; $02 marker
mt_group1:
    .byte $01, $01, $01, $01    ; $40 floor
    .byte $08, $08, $08, $08    ; $41 column
    .byte $09, $09, $09, $09    ; $42 column top
mt_group2:
    .byte $06, $06, $06, $06    ; $80
mt_group3:
    .byte $05, $05, $05, $05    ; $C0 bonus block

; ---- the area set-up -----------------------------------------------------------------------

    place $9651
area_setup:
    lda #0
    sta ppumask_shadow
    place $965C
    jsr load_area           ; $965C: the area starts (exec hook)
    jsr clear_level
    level_entry_page
    place $9681
    level_setup_page
    jsr place_objects
    rts

; ---- the area parser -----------------------------------------------------------------------

; One task a call, eight to a list, four to a column.
    place $A18B
task_driver:
    level_tasks_left
    adc #1
    and #3
    beq @core
    cmp #1
    beq @left
    cmp #2
    beq @right
    jsr attr_records
    jsr next_column
    jmp @done
@core:
    jsr parser_core
    jmp @done
@left:
    lda #0
    jsr col_record
    jmp @done
@right:
    lda #1
    jsr col_record
@done:
    dec parse_tasks_left
    rts

; The column parse_page:parse_column into area_col_buf and, solid metatiles only, into its
; half of metatile_map. Odd pages have a gap in the floor, every page a marker as tall as its
; number.
    place $A2D7
    level_parser_core
    rts

    place $A3DF
metatile_thresholds:
    .byte $02, $40, $80, $C0

; ---- the engine sequence -------------------------------------------------------------------

    place $AD6E
engine:
    jsr player_control
    jsr scroll_handler
    place $ADAB
    jsr move_enemies        ; $ADAB: the objects are processed and drawn (exec hook)
    jsr draw_player
    place $ADC6
    jsr player_after        ; $ADC6 (band walk): the player's sprites are placed
    jsr draw_enemies
    place $ADD9
    jsr misc_draw           ; $ADD9 (band walk)
    place $AE14
    jsr parser_tick         ; $AE14: the frame's sprites are in $0200
    rts

    place $AE40
scroll_handler:
    level_scroll_follow
    place $AE52
    level_scroll_test
    level_right_edge
    ldx #0
    jsr offscreen_bits
    place $AEB2
    level_left_edge
    rts

; ---- the other band-walk addresses, each with the game's instruction ---------------------

    place $B004
bench_b007:
    ldx #0
    nop
    jsr bg_collision        ; $B007
    rts

    place $B51B
bench_b51b:
    lda area_kind           ; $B51B
    rts

    place $B58E
bench_b593:
    lda $03D2
    and #$CC
    bne @k                  ; $B593
    nop
@k:
    rts

    place $B837
bench_b83c:
    lda $03D1
    and #$0C
    beq @k                  ; $B83C
    nop
@k:
    rts

    place $B873
bench_b878:
    lda $73
    sbc view_left_page
    bmi @m                  ; $B878
    cpy #$09
@m:
    bcs @k                  ; $B87C
    nop
@k:
    rts

; The misc objects (the bonus objects), two sprites each, wrapped as the player's are.
    place $B8B0
misc_draw:
    ldx #0
@obj:
    stx obj_slot
    ldy obj_oam_ofs+15,x
    lda obj_state+13,x
    beq @off
    bmi @off
    lda obj_x+13,x
    sec
    sbc view_left_x
    sta tmp0
    lda obj_x_page+13,x
    sbc view_left_page
    sta tmp1
    lda frame_tick
    lsr a
    lsr a
    lsr a
    and #3
    clc
    adc obj_y+13,x
    sta tmp2
    lda #1
    sta tmp3
    lda #$0C
    sta tmp4
    lda #$02
    sta tmp5
    lda #0
    sta tmp6
    jsr draw_group
    jmp @next
@off:
    ldx #2
    jsr hide_entries
@next:
    ldx obj_slot
    inx
    cpx #2
    bcc @obj
    rts

    place $BDE3
player_after:
    lda obj_x_speed
    rts

    place $CC82
bench_cc87:
    lda $03D1
    and #$08
    bne @k                  ; $CC87
    nop
@k:
    place $CCC5
    sta oam_buffer,y
    lda #$01                ; $CCC8
    rts

    place $CD27
bench_cd29:
    lda tmp6
    cmp #$59                ; $CD29
    bcc @k
    lda #$F8
@k:
    place $CD46
    sta oam_buffer,y
    sta tmp7                ; $CD49
    place $CD83
    lda tmp6
    cmp #$F0
    bcs @far                ; $CD87
    clc
@far:
    lda oam_buffer+7
    adc #$04
    sta tmp4
    sec
    sbc tmp6
    bpl @near               ; $CD94
    nop
@near:
    rts

    place $D4E5
bench_d4e8:
    lda rel_x
    sta $0117,x             ; $D4E8
    rts

    place $D667
bench_d66a:
    lda $03D8,x
    bne @k                  ; $D66A
    place $D673
    jsr overlap             ; $D673
    ldx obj_slot            ; $D676
@k:
    rts

    place $D72F
bench_d734:
    jsr overlap_player
    ldx obj_slot
    bcc @k                  ; $D734
    nop
@k:
    rts

    place $D7B4
bench_d7b7:
    lda $03D8,x
    bne @k                  ; $D7B7
    place $D7C8
    jsr overlap_player      ; $D7C8
    ldx obj_slot            ; $D7CB
    place $D7EC
    lda $0491,x
    and #$01
    ora $03D8,x
    bne @k                  ; $D7F4
    nop
@k:
    rts

    place $D975
bench_d978:
    lda rel_x+1
    sta $0117,x             ; $D978
    place $D9A2
    lda $03D8,x
    bne @k                  ; $D9A5
    place $D9C3
    lda $03D8,x
    bne @k                  ; $D9C6
    place $D9CF
    jsr overlap             ; $D9CF
    ldx obj_slot            ; $D9D2
@k:
    rts

    place $DAC7
bench_daca:
    jsr overlap_player
    bcc @k                  ; $DACA
    nop
@k:
    rts

    place $DAF3
bench_daf6:
    jsr overlap_player
    bcs @k                  ; $DAF6
    nop
@k:
    rts

    place $DBBD
bg_collision:
    lda $04AC
    rts

    place $DD7F
climb_page_step:
    .byte $00, $01, $FF

    place $DE08
bench_de13:
    lda tmp6
    bne @k
    nop
    lda view_right_page
    adc climb_page_step,y
    sta obj_x_page          ; $DE13
@k:
    rts

; Box kinds: left (signed), top, right (signed), bottom offsets.
    place $E153
box_offset_table:
    level_box_offsets

; Overlap of the box at $04AC + Y with the box at $04AC + X: carry set when they meet. A kept.
    place $E27B
overlap_player:
    ldx #$00
overlap:                    ; $E27D
    pha
    lda $04AE,x
    cmp $04AC,y
    bcc @no
    lda $04AE,y
    cmp $04AC,x
    bcc @no
    lda $04AF,x
    cmp $04AD,y
    bcc @no
    lda $04AF,y
    cmp $04AD,x
    bcc @no
    pla
    sec
    rts
@no:
    pla
    clc
    rts

; Horizontal offscreen bits of object X: $80 left of the screen, $40 right of it, else 0.
    place $F15B
offscreen_bits:
    level_offscreen_test
    rts
@left:
    lda #$80
    rts
@right:
    lda #$40
    rts

    place $FFFA
    .word nmi, reset, irq

.assert task_driver = $A18B, error, "task driver"
.assert parser_core = $A2D7, error, "parser core"
.assert overlap = $E27D, error, "overlap test"
