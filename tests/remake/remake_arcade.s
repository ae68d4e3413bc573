; A stand-in for the arcade game as the remake presentation sees it: an area set-up at
; $965C (the start page in A at $9681, stored into parse_prefill_flag at $9687) that loads
; the chosen area into work RAM, a parser core at $A2D7 that renders one column of
; metatiles into area_col_buf and metatile_map and moves on, a task driver at $A18B that
; renders a column and queues its two tile columns as VRAM records at $0341, a loop check
; that takes the castle loop of the loop tables, the engine's object point at $ADAB, and
; the tables the correspondence builder and the sprite and bridge drawing read.
;
; The scenario record at $FFF0 (world, kind, index, entry page, flags) chooses the area;
; flags bit 0: the object list position advances a page at a time and the loop check runs
; (metatiles then depend on it, so the laps of a castle loop differ); bit 1: the screen
; follows the parser, 320 pixels behind it.
.setcpu "6502"

tmp0          = $00
ptr           = $02             ; and $03
frame_tick    = $09
area_list_ptr = $E7
vram_col_len  = $0340
vram_col_list = $0341
metatile_map  = $0500
area_col_ofs  = $06A0
area_col_buf  = $06A1
view_left_page  = $071A
view_right_page = $071B
view_left_x     = $071C
view_right_x    = $071D
parse_tasks_left = $071F
parse_page    = $0725
parse_column  = $0726
parse_prefill_flag = $0728
obj_parse_page = $072A
obj_page_set_flag = $072B
area_list_ofs = $072C
area_kind     = $074E
area_sub_id   = $074F
area_entry_page = $0751
entry_mode    = $0752
player_block_b = $075B
world_index   = $075F
area_extra_data = $6000
area_list     = $6200
; the program's own
laps          = $07F0           ; castle loops taken
task_half     = $07F1           ; 1: the task driver's next task is a column's right half
task_column   = $07F2           ; the column whose right half is next

scen_world    = $FFF0
scen_kind     = $FFF1
scen_index    = $FFF2
scen_page     = $FFF3
scen_flags    = $FFF4

.segment "HEADER"
    .byte "NES", $1A, 2, 2, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    tax
@clear:
    sta $0000,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    lda scen_world
    sta world_index
    lda scen_kind
    sta area_kind
    lda scen_index
    sta area_sub_id
    lda scen_page
    sta player_block_b
.ifdef SHOW
    jmp show_main
.endif
    jsr $965C
main:
    jsr $A2D7
    jsr loop_check
    jsr follow
    jsr $ADAB
    inc frame_tick
    ldx #40                     ; about two frames between columns
    ldy #0
@wait:
    dey
    bne @wait
    dex
    bne @wait
    jmp main
nmi:
irq:
    rti

; The enemy parser's loop check: at the first column of a page, an entry of the loop tables
; for this world and page whose third value is the list position sends the parser (and its
; object page) four pages back; the list position stays. Taken once.
loop_check:
    lda scen_flags
    and #1
    beq @done
    lda laps
    bne @done
    lda parse_column
    bne @done
    ldx #0
@entry:
    lda $BF84,x
    cmp world_index
    bne @next
    lda $BF8F,x
    cmp parse_page
    bne @next
    lda area_extra_data,x
    cmp area_list_ofs
    bne @next
    lda parse_page
    sec
    sbc #4
    sta parse_page
    lda obj_parse_page
    sec
    sbc #4
    sta obj_parse_page
    lda #0
    sta obj_page_set_flag
    lda area_extra_data,x
    sta area_list_ofs
    inc laps
    rts
@next:
    inx
    cpx #11
    bne @entry
@done:
    rts

; The screen's left edge 320 pixels behind the parser (never below 0), the right edge 255
; pixels on.
follow:
    lda scen_flags
    and #2
    beq @done
    lda parse_column
    asl
    asl
    asl
    asl
    sec
    sbc #$40
    sta view_left_x
    lda parse_page
    sbc #$01
    bcs @keep
    lda #0
    sta view_left_x
@keep:
    sta view_left_page
    lda view_left_x
    clc
    adc #$FF
    sta view_right_x
    lda view_left_page
    adc #0
    sta view_right_page
@done:
    rts

; The chosen area's list to $6200, its loop values to $6000, the list position; then on
; at $9681 with the start page in A.
area_setup:
    lda area_kind
    asl
    asl
    asl
    asl
    ora area_sub_id
    ldx #0
@find:
    cmp area_keys,x
    beq @found
    inx
    cpx #AREAS
    bne @find
    ldx #0
@found:
    lda list_lo,x
    sta ptr
    lda list_hi,x
    sta ptr + 1
    lda list_ofs,x
    sta area_list_ofs
    ldy #0
@copy:
    lda (ptr),y
    sta area_list,y
    iny
    cmp #$FD
    bne @copy
    ldx #10
@extra:
    lda loop_values,x
    sta area_extra_data,x
    dex
    bpl @extra
    lda #<(area_list + 2)
    sta area_list_ptr
    lda #>(area_list + 2)
    sta area_list_ptr + 1
    lda entry_mode
    bne @entry_page
    lda player_block_b
    jmp $9681
@entry_page:
    lda area_entry_page
    jmp $9681


.segment "MTPTR"
    .byte $00, $10, $20, $30    ; low bytes of groups 0-3
    .byte $8E, $8E, $8E, $8E    ; high bytes

.segment "MTDATA"
    ; group g metatile i: tiles g*16 + i*4 + 0..3 (groups 0-2: 4 metatiles, group 3: 6)
    .repeat 4, g
    .repeat 4, i
    .byte g*16 + i*4, g*16 + i*4 + 1, g*16 + i*4 + 2, g*16 + i*4 + 3
    .endrepeat
    .endrepeat
    .byte $70, $71, $72, $73, $74, $75, $76, $77

.segment "SETUP"
    jmp area_setup              ; $965C: the area set-up

.segment "SETPAGE"
set_page:
    ; $9681: A is the page the area starts at
    sta view_left_page
    sta parse_page
    sta parse_prefill_flag      ; $9687
    sta obj_parse_page
    sta view_right_page
    lda #0
    sta parse_column
    sta area_col_ofs
    sta view_left_x
    sta parse_tasks_left
    sta task_half
    lda #$FF
    sta view_right_x
    rts

; The areas the scenario can choose: key kind x 16 + index, list, list position.
AREAS = 4
area_keys:
    .byte $10, $11, $09, $30
list_lo:
    .byte <list_1_0, <list_1_1, <list_0_9, <list_3_0
list_hi:
    .byte >list_1_0, >list_1_1, >list_0_9, >list_3_0
list_ofs:
    .byte 0, 0, 0, 10

.segment "TASKS"
task_driver:
    ; $A18B: one task of the parser's list of 8: a column and its left tile column, or its
    ; right tile column, queued as a VRAM record at $0341
    lda parse_tasks_left
    bne @counted
    lda #8
    sta parse_tasks_left
@counted:
    dec parse_tasks_left
    lda task_half
    bne @right
    lda parse_page
    asl
    asl
    asl
    asl
    ora parse_column
    sta task_column
    jsr $A2D7
    ldx #0                      ; left tiles: 0 and 1 of each metatile
    jsr queue_tiles
    lda #1
    sta task_half
    rts
@right:
    ldx #2
    jsr queue_tiles
    lda #0
    sta task_half
    rts

; The tile column X/2 of the column in task_column: PPU address, step 32, 26 tiles (two
; per metatile row, rows 4-29), from area_col_buf through the metatile tables.
queue_tiles:
    stx tmp0
    lda task_column
    and #$10
    lsr
    lsr
    ora #$20                    ; $2000 or $2400
    sta vram_col_list
    lda task_column
    and #15
    asl
    sta ptr
    txa
    lsr
    ora ptr
    ora #$80                    ; row 4
    sta vram_col_list + 1
    lda #$80 | 26
    sta vram_col_list + 2
    ldy #0
@row:
    lda area_col_buf,y
    and #$3F                    ; group 0's table runs on through the others
    asl
    asl
    ora tmp0
    tax
    lda $8E00,x
    sta vram_col_list + 3,y
    lda $8E01,x
    sta vram_col_list + 16,y
    iny
    cpy #13
    bne @row
    ; the two rows of each metatile in order: top, bottom
    ldy #12
@order:
    lda vram_col_list + 3,y
    sta $0380,y
    lda vram_col_list + 16,y
    sta $0390,y
    dey
    bpl @order
    ldy #0
    ldx #0
@put:
    lda $0380,y
    sta vram_col_list + 3,x
    inx
    lda $0390,y
    sta vram_col_list + 3,x
    inx
    iny
    cpy #13
    bne @put
    lda #0
    sta vram_col_list + 29
    lda #29
    sta vram_col_len
    rts

.segment "PARSER"
parser_core:
    ; $A2D7: metatiles (column + row + bias) & $3F, bias the list position when it advances
    lda parse_page
    asl
    asl
    asl
    asl
    ora parse_column
    sta tmp0
    lda scen_flags
    and #1
    beq @no_bias
    lda tmp0
    clc
    adc area_list_ofs
    sta tmp0
@no_bias:
    lda parse_column            ; metatile_map: the column's half, then its column
    sta ptr
    lda parse_page
    and #1
    beq @first_half
    lda ptr
    clc
    adc #$D0
    sta ptr
@first_half:
    lda #>metatile_map
    sta ptr + 1
    ldx #0
    ldy #0
@row:
    txa
    clc
    adc tmp0
    and #$3F
    sta area_col_buf,x
    sta (ptr),y
    tya
    clc
    adc #16
    tay
    inx
    cpx #13
    bne @row
    inc area_col_ofs
    inc parse_column
    lda parse_column
    cmp #16
    bne @done
    lda #0
    sta parse_column
    inc parse_page
    inc obj_parse_page
    lda scen_flags
    and #1
    beq @done
    inc area_list_ofs
@done:
    rts

.segment "THRESH"
    .byte $00, $00, $00, $00

.segment "FIXPAIR"
    ; fixed_tile_pairs: pair j at +2j (j = 1..11): tiles $D0 + 2j and $D1 + 2j
    .repeat 12, j
    .byte $D0 + 2*j, $D1 + 2*j
    .endrepeat

.segment "ENDING"
    ; ending_pair_table, rows 1-7 (offset $E9 and above: not used): row 1 at entry 8, Y $60, X $40
    .byte 0, $20, $F0, $F0, $F0, $F0, $F0, $F0
    .byte $60, $60, 0, 0, 0, 0, 0
    .byte $40, 0, 0, 0, 0, 0, 0

.segment "BIGOBJ"
    ; bigobj_changes: change i with high byte $05 and low byte $80 + 2i: row 4, column slot 16 + i
    .repeat 15, i
    .byte $80 + 2*i
    .endrepeat
.segment "BIGOBJ_HI"
    lda #$05                    ; $CF6A

.segment "BOX"
    ; box_offset_table: kind k: left, top, right, bottom
    .repeat 18, k
    .byte 2, k, 13, 16 + k
    .endrepeat

.segment "PTILES"
    ; player_tile_table: 26 frames of 8 tiles, frame f tiles $40 + 8f + i
    .repeat 26, f
    .repeat 8, i
    .byte ($40 + 8*f + i) & $FF
    .endrepeat
    .endrepeat

.segment "BRIDGE"
    .byte $05, $06, $07         ; what the type-$2D changes leave: changes 0, 1, 2 and on

.segment "AREAS"
    .byte 0, 12, 14, 37         ; first area number of each kind
    ; object data addresses (low 13 bits + $2000 = CHR offset) of area numbers 0-38
    .repeat 39, n
    .if n = 12
    .word $0100
    .elseif n = 13
    .word $0200
    .elseif n = 9
    .word $0300
    .elseif n = 37
    .word $0400
    .else
    .word $0000
    .endif
    .endrepeat

.segment "ENGINE"
engine:
    ; $ADAB: the objects are about to be processed; nothing is drawn here
    jmp $AE14
.segment "ENGINE_END"
    rts

.segment "LOOPS"
    ; one castle loop: world 3, page 5, list position 15 (the set-up's 10 and five pages)
    .byte $03
    .res 10, $FF
    .byte $05
    .res 10, $00

.segment "LISTS"
list_1_0:
    .byte $04, $41, $12, $34, $2F, $05, $47, $81, $FD
list_1_1:
    .byte $00, $80, $51, $11, $62, $22, $FD
list_0_9:
    .byte $01, $02, $13, $00, $5F, $20, $FD
list_3_0:
    .byte $03, $C0, $1F, $31, $26, $40, $3F, $12, $FD
loop_values:
    .byte 15
    .res 10, 0

.segment "POWERUP"
    .repeat 16, q
    .byte q + $80
    .endrepeat

.segment "ENEMY"
    .repeat 258, q
    .byte q & $FF
    .endrepeat

.segment "ENPAL"
    .repeat 27, t
    .if t = 5
    .byte $FF
    .else
    .byte t
    .endif
    .endrepeat

.segment "SCENARIO"
.ifdef SHOW
    .byte 0, 1, 0, 0, 2         ; world 0, kind 1, index 0, page 0, the screen following
.else
    .byte 0, 1, 0, 0, 0         ; world 0, kind 1, index 0, page 0, no flags
.endif

.segment "VECTORS"
.ifdef SHOW
    .word show_nmi, reset, irq
.else
    .word nmi, reset, irq
.endif

.segment "CHARS"
    .byte $00, $00, $FD         ; area data of every other area: an empty list
    .res $100 - 3, 0
    .byte $04, $41, $12, $34, $2F, $05, $47, $81, $FD   ; area number 12 (kind 1, index 0)
    .res $100 - 9, 0
    .byte $00, $80, $51, $11, $62, $22, $FD             ; area number 13 (kind 1, index 1)
    .res $100 - 7, 0
    .byte $01, $02, $13, $00, $5F, $20, $FD             ; area number 9 (kind 0, index 9)
    .res $100 - 7, 0
    .byte $03, $C0, $1F, $31, $26, $40, $3F, $12, $FD   ; area number 37 (kind 3, index 0)

.ifdef SHOW
.include "remake_show.inc"
.endif
