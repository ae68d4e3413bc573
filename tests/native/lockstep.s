; The native-code stress program: everything a translated routine must get exactly right,
; run over and over while NMIs and APU frame IRQs land in the middle of it. Every pass of
; the work steps runs every opcode in every operand form, from ROM and from RAM
; (every_op.inc).
;
; The main program loops: a long pass of work steps (chosen through a jump engine like the
; game's), then the self-JMP idle loop, from which the NMI handler wakes it by rewriting the
; stacked return address. The NMI handler does OAM DMA (and a read-modify-write of $4014),
; read-modify-writes of $2007, pad reading, a jump-table task and the sound registers. With
; all buttons held the NMI handler jams the CPU: on the JAM opcode `jam_pick` picks (0-11)
; in ROM, or with bit 7 of `jam_pick` set on the one in RAM at RAM_JAM.
.include "header.inc"
.include "every_op.inc"
NROM_HEADER

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007

; zero page
tmp       = $00         ; $00-$03 scratch
je_ptr    = $04         ; $04-$05 the jump engine's table pointer
je_target = $06         ; $06-$07 its target
frame     = $10
idle_flag = $11
pad       = $12
chk       = $13         ; $13-$14 running checksum
step      = $15
irq_count = $16
brk_count = $17
seed      = $18
nmi_task  = $19
hook_cell = $1A         ; the hooks count here
ptr       = $20         ; $20-$21
ptr2      = $22         ; $22-$23
save_s    = $24
loops     = $25
ucount    = $26
jam_pick  = $27
ind_ptr   = $40         ; $40-$41 JMP indirect pointer
zp_wrap   = $FF         ; a pointer split across $FF/$00

RAM_CODE  = $0300
RAM_JAM   = $03F0       ; a JAM opcode in RAM

.import __EVERY_OFFICIAL_LOAD__, __EVERY_OFFICIAL_SIZE__
.import __EVERY_UNOFFICIAL_LOAD__, __EVERY_UNOFFICIAL_SIZE__

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
@vb1:
    bit PPUSTATUS
    bpl @vb1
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
    sta $6000,x
    inx
    bne @clear
@vb2:
    bit PPUSTATUS
    bpl @vb2
    jsr init_ppu
    ; the routines the program runs from RAM
    ldx #ram_code_end - ram_code - 1
@copy:
    lda ram_code,x
    sta RAM_CODE,x
    dex
    bpl @copy
    lda #$02
    sta RAM_JAM
    lda #$A5
    sta seed
    lda #$80
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
    lda #$00
    sta $4017               ; four-step sequence with its frame IRQ
    lda #$0F
    sta $4015
    cli

main:
    jsr work
    lda loops
    and #1
    beq @idle_open
    sei                     ; every other idle runs with interrupts disabled
@idle_open:
    lda #1
    sta idle_flag
idle:
    jmp idle
main_resume:                ; the NMI handler sends the idle loop here
    cli
    lda #0
    sta idle_flag
    inc loops
    jmp main

; ---- the work steps ----

work:
    jsr t_every
    ldx #0
@next:
    stx step
    txa
    jsr run_step
    ldx step
    inx
    cpx #STEPS
    bne @next
    rts

; chk += A + P, with a rotate, so every flag and every value counts.
mix:
    php
    sta tmp
    pla
    eor tmp
mix_nc:                     ; an inner entry, also called directly
    clc
    adc chk
    sta chk
    lda chk+1
    rol a
    adc #0
    sta chk+1
    lda tmp
    rts

; ALU results over 256 values, operands from a ROM table that crosses a page.
t_alu:
    ldy #0
@l:
    tya
    clc
    adc table_cross,y
    jsr mix
    tya
    sec
    sbc table_cross,y
    jsr mix
    tya
    sed                     ; decimal mode changes nothing on this CPU
    adc #$19
    cld
    jsr mix
    tya
    and table_cross,y
    ora #$11
    eor seed
    jsr mix
    tya
    cmp table_cross,y
    jsr mix
    cpy #$80
    jsr mix
    ldx table_cross,y
    cpx #$40
    jsr mix
    bit table_cross
    jsr mix
    bit seed
    jsr mix
    tya
    bvc @nov
    eor #$FF
@nov:
    bmi @neg
    ora #$01
@neg:
    jsr mix
    iny
    bne @l
    rts

t_shifts:
    ldy #0
@l:
    tya
    asl a
    jsr mix
    tya
    lsr a
    jsr mix
    tya
    rol a
    jsr mix
    tya
    ror a
    jsr mix
    sty tmp+1
    asl tmp+1
    rol tmp+1
    lsr tmp+1
    ror tmp+1
    inc tmp+1
    dec tmp+1
    lda tmp+1
    jsr mix
    ldx #3
    tya
    sta $0400,x
    asl $0400,x
    ror $0400
    inc $0403
    dec $0400,x
    lda $0403
    jsr mix
    tya
    tax
    inx
    dey
    iny
    txa
    jsr mix
    iny
    bne @l
    rts

; Every unofficial opcode in every mode, on RAM.
t_unofficial:
    lda #0
    sta ucount
@l:
    ldy ucount
    sty $0410
    sty tmp+2
    lda #$10
    sta ptr
    lda #$04
    sta ptr+1               ; ptr = $0410
    tya
    ldx #$21
    slo tmp+2
    jsr mix
    rla tmp+2
    jsr mix
    sre $0410
    jsr mix
    rra $0410
    jsr mix
    ldx #2
    dcp tmp,x
    jsr mix
    isc $040E,x
    jsr mix
    slo $040F,y             ; Y = 1 at most of the time below
    jsr mix
    ldx #ptr - 2
    rla (2,x)
    jsr mix
    ldy #0
    sre (ptr),y
    jsr mix
    ldy tmp+2
    rra $0400,x
    jsr mix
    dcp $0400,y
    jsr mix
    isc (ptr),y
    jsr mix
    sax tmp+3
    ldx #1
    sax $0411
    ldy #1
    sax tmp+2,y
    ldx #ptr
    sax (0,x)
    lax tmp+3
    jsr mix
    lax $0411
    jsr mix
    ldy #1
    lax tmp+2,y
    jsr mix
    lax $0410,y
    jsr mix
    ldx #ptr
    lax (0,x)
    jsr mix
    lax (ptr),y
    jsr mix
    ldy tmp+2
    tya
    anc #$C3
    jsr mix
    tya
    alr #$77
    jsr mix
    tya
    arr #$E5
    jsr mix
    tya
    ldx seed
    .byte $8B, $5A          ; ANE #$5A
    jsr mix
    tya
    lax #$3C                ; LXA
    jsr mix
    tya
    ldx #$F3
    axs #$21                ; SBX
    jsr mix
    tsx
    stx save_s
    ldx #$BF                ; with bit 7 in every operand S stays in $80-$BF: nothing lives there
    txs
    las las_table,y         ; A = X = S = M AND S
    ldx save_s
    txs
    jsr mix
    ; stores of register AND (high byte + 1), with and without a carry into the high byte
    lda #$FF
    ldx #$FE
    ldy #$05
    sha $04F0,y
    shx $04F0,y
    shy $04F0,x             ; X = $FE: carries
    ldy #$20
    sha $02F0,y             ; carries: the high byte becomes the stored value
    lda #$30
    sta ptr2
    lda #$05
    sta ptr2+1
    lda #$FF
    ldx #$FF
    ldy #$D8
    sha (ptr2),y            ; $0530 + $D8 carries
    ldy #$03
    sha (ptr2),y
    lda #$FF
    ldx #$C0                ; S = $C0 for a moment: the stack area below holds nothing
    ldy #$10
    tas $04F0,y
    ldx save_s
    txs
    lda $04F5
    jsr mix
    lda $04F3
    jsr mix
    ; the unofficial NOPs in all their forms
    .byte $1A, $3A, $5A, $7A, $DA, $FA
    nop #$12
    .byte $82, $34, $89, $56, $C2, $78, $E2, $9A
    nop tmp
    .byte $44, tmp, $64, tmp
    ldx #$F0
    nop tmp,x
    .byte $34, tmp, $54, tmp, $74, tmp, $D4, tmp, $F4, tmp
    nop $0410
    nop $04F0,x             ; carries
    .byte $3C, $F0, $04, $5C, $F0, $04, $7C, $F0, $04, $DC, $F0, $04, $FC, $F0, $04
    lda tmp+2
    jsr mix
    inc ucount
    beq @done
    jmp @l
@done:
    rts

; Addressing modes at their edges.
t_modes:
    ldx #0
@l:
    lda table_cross,x       ; crosses from X = 8 on
    jsr mix
    lda $F0,x               ; zero page,X wraps
    jsr mix
    lda $07F8,x             ; RAM mirror up to $08F7
    jsr mix
    txa
    sta $0480,x
    ldy #$FF
    lda #zp_wrap & $FF
    ; (zp,X) with the pointer split across $FF/$00
    lda #$E0
    sta zp_wrap
    lda $00
    pha
    lda #$04
    sta $00
    stx tmp+1
    ldx #0
    lda (zp_wrap,x)         ; pointer $FF/$00 = $04E0
    jsr mix
    pla
    sta $00
    ldx tmp+1
    ; (zp),Y from a ROM table, crossing
    lda #<table_cross
    sta ptr
    lda #>table_cross
    sta ptr+1
    txa
    tay
    lda (ptr),y
    jsr mix
    ; absolute,Y wrapping past $FFFF into zero page
    lda $FFF8,y
    jsr mix
    ; the sum crosses from RAM into the PPU registers ($1FF8 + $10 = $2008)
    cpx #$10
    bne @no_ppu
    lda $1FF8,x
    jsr mix
@no_ppu:
    ; work RAM and ROM on both sides of $8000 ($7FF8 + X), with the dummy read in work RAM
    lda $7FF8,x
    jsr mix
    lda $60F0,x
    jsr mix
    sta $6100,x
    inx
    bne @l
    rts

; Branches that cross pages, taken and not, in both directions; the page is exact.
t_branches:
    ldy #4
    jmp br_start
.align 256
    .res $F0, $EA           ; never run: places br_start near the end of the page
br_start:
    lda #0
    cpy #2
    bcs br_fwd              ; taken while Y >= 2: lands on the next page
    lda #1
    bcc br_fwd              ; always taken here
    nop
br_back:
    jsr mix
    dey
    bne br_start            ; backwards across the page
    rts
    nop
    nop
br_fwd:
    clc
    adc #7
    bne br_back             ; taken, backwards across the page
    beq br_back             ; never taken

; Registers and work RAM with their side effects: dummy reads and double writes.
t_io:
    ldx #$10
    lda $20F2,x             ; dummy read of $2002, then $2102
    jsr mix
    lda #$80
    ldx #0
    sta PPUCTRL,x           ; dummy read of $2000 first
    ldx #$20
    lda $40F5,x             ; dummy read of $4015 (acknowledges the frame IRQ)
    jsr mix
    inc $5FF0,x             ; dummy read of $5F10, then $6010 read and written twice
    asl $6001
    ror $6002
    lda $6010
    jsr mix
    dec $8000               ; a ROM address: both writes reach the board
    ldy #$F8
    isc $6010,y             ; unofficial read-modify-write, absolute,Y
    lda #$F0
    sta ptr
    lda #$60
    sta ptr+1
    ldy #$20
    dcp (ptr),y             ; (zp),Y into work RAM, crossing
    lda $6110
    jsr mix
    lda $4015
    jsr mix
    rts

; Code in RAM runs on the interpreter; it returns into the middle of this routine.
t_ram_code:
    lda seed
    jsr RAM_CODE
    jsr mix
    clc
    bcs ram_return          ; never taken: makes ram_return part of the translation
    jmp RAM_CODE + (ram_jump - ram_code)
ram_return:
    jsr mix
    rts

ram_code:
    clc
    adc #$42
    eor frame
    rts
ram_jump:
    lda #7
    jmp ram_return
ram_code_end:

; Every opcode, from RAM and from ROM.
EVERY_RAM = $0600
t_every:
    lda #<__EVERY_OFFICIAL_LOAD__
    ldx #>__EVERY_OFFICIAL_LOAD__
    ldy #2
    jsr copy_every
    jsr EVERY_RAM
    jsr every_official_rom
    lda #<__EVERY_UNOFFICIAL_LOAD__
    ldx #>__EVERY_UNOFFICIAL_LOAD__
    ldy #2
    jsr copy_every
    jsr EVERY_RAM
    jsr every_unofficial_rom
    rts

; Y pages from A (low) X (high) to EVERY_RAM.
copy_every:
    sta ptr
    stx ptr+1
    lda #<EVERY_RAM
    sta ptr2
    lda #>EVERY_RAM
    sta ptr2+1
    tya
    tax
    ldy #0
@l:
    lda (ptr),y
    sta (ptr2),y
    iny
    bne @l
    inc ptr+1
    inc ptr2+1
    dex
    bne @l
    rts

.align 256
every_official_rom:
    EVERY_OFFICIAL table_cross, vbits
.align 256
every_unofficial_rom:
    EVERY_UNOFFICIAL table_cross, vbits, las_table

.segment "EVERY_OFFICIAL"
    EVERY_OFFICIAL table_cross, vbits
.segment "EVERY_UNOFFICIAL"
    EVERY_UNOFFICIAL table_cross, vbits, las_table
.segment "CODE"

; JMP indirect: once to code nothing else reaches (the interpreter runs it until it
; arrives in translated code), once through a pointer split across a page.
t_indirect:
    lda #<ind_plain
    sta ind_ptr
    lda #>ind_plain
    sta ind_ptr+1
    jmp (ind_ptr)
ind_back:
    jsr mix
    lda #<ind_known
    sta $02FF
    lda #>ind_known
    sta $0200
    clc
    bcs ind_known           ; never taken: ind_known is translated
    .byte $6C, $FF, $02      ; JMP ($02FF): the high byte comes from $0200
ind_known:
    jsr mix
    jmp ind_known_back
ind_known_back:
    lda frame
    jsr mix
    rts

ind_plain:                  ; reached only by the JMP indirect
    lda #$33
    eor frame
    jmp ind_back

; Overlapping decodes: the BIT skip, and a JMP into the middle of an instruction.
t_overlap:
    ldy #0
    lda #1
    .byte $2C               ; BIT $02A9 on the way in, LDA #$02 when entered at ov_a
ov_a:
    lda #2
    jsr mix
    iny
    cpy #1
    beq ov_a
    cpy #3
    bcs ov_out
    jmp ov_b + 1
ov_b:
    lda #$C8                ; $C8 = INY when entered one byte in
    jmp ov_a
ov_out:
    rts

; Stack operations and the delayed I of CLI, SEI and PLP around the frame IRQ.
t_stack:
    ldx #40
@l:
    php
    pla
    jsr mix
    lda #$04
    pha
    plp                     ; I = 1, one instruction late
    nop
    lda #$00
    pha
    plp                     ; I = 0: a pending IRQ enters after the next instruction
    nop
    sei
    nop
    cli
    sei                     ; a pending IRQ still enters once, after the SEI
    nop
    cli
    txa
    pha
    tsx
    stx tmp+1
    pla
    tax
    lda tmp+1
    jsr mix
    dex
    bne @l
    rts

; BRK enters the IRQ handler and returns two bytes on.
t_brk:
    lda #$21
    clc
    bcs after_brk           ; never taken: after_brk is translated
    brk
    .byte $FF
after_brk:
    jsr mix
    lda brk_count
    jsr mix
    rts

; ---- PPU, NMI, IRQ ----

init_ppu:
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@pal:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @pal
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #4
    ldx #0
@nt:
    txa
    and #$0F
    sta PPUDATA
    inx
    bne @nt
    dey
    bne @nt
    ldx #0
@spr:
    txa
    sta $0200,x
    inx
    bne @spr
    rts

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #$02
    sta $4014               ; OAM DMA from page 2
    lda frame
    and #$0F
    bne @no_rmw_dma
    inc $4014               ; read-modify-write: DMA of pages 2 and 3
@no_rmw_dma:
    lda PPUSTATUS
    lda #$21
    sta PPUADDR
    lda frame
    sta PPUADDR
    sta PPUDATA
    inc PPUDATA             ; the read buffer, written twice
    lda #0
    sta $2005
    sta $2005
    lda #$80
    sta PPUCTRL
    jsr read_pads
    lda pad
    cmp #$FF
    bne @no_jam
    bit jam_pick
    bpl @rom_jam
    jmp RAM_JAM
@rom_jam:
    jmp jam_now
@no_jam:
    inc frame
    inc $0201               ; a sprite moves
    jsr nmi_dispatch
    jsr sound
    lda idle_flag
    beq @awake
    lda frame
    and #3
    bne @awake
    ; wake the idle loop: stacked Y, X, A, P, then the return address
    tsx
    lda $0106,x
    cmp #>idle
    bne @awake
    lda $0105,x
    cmp #<idle
    bne @awake
    lda #<main_resume
    sta $0105,x
    lda #>main_resume
    sta $0106,x
@awake:
    pla
    tay
    pla
    tax
    pla
    rti


task_a:
    lda pad
    eor seed
    sta seed
    rts
task_b:
    lda pad
    and #$0F
    tax
    lda table_cross,x
    sta $0203
    rts
task_c:
    inc $0205
task_d:
    rts

read_pads:
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@b:
    lda $4016
    lsr a
    rol pad
    dex
    bne @b
    rts

sound:
    lda frame
    and #$07
    bne @out
    lda #$9F
    sta $4000
    lda frame
    sta $4002
    lda #$08
    sta $4003
    lda #$81
    sta $4008
    lda seed
    sta $400A
    lda #$01
    sta $400B
    lda #$1F
    sta $400C
    lda frame
    and #$0F
    sta $400E
    lda #$18
    sta $400F
@out:
    rts

irq:
    pha
    txa
    pha
    tsx
    lda $0103,x             ; the stacked P: bit 4 set by BRK
    and #$10
    bne @brk
    lda $4015               ; acknowledges the frame IRQ
    inc irq_count
    jmp @out
@brk:
    inc brk_count
@out:
    pla
    tax
    pla
    rti


; ---- at fixed addresses: the routine map of this program names them ----
.segment "FIXED"
run_step:
run_step_jsr:
    jsr jump_engine
    .word t_alu, t_unofficial, t_modes, t_branches, t_io, t_ram_code
    .word t_indirect, t_overlap, t_stack, t_hooks, t_operand, t_brk, t_shifts
STEPS = 13

; The game's jump engine: A is the index into the table of words after the JSR.
jump_engine:
    asl a
    tay
    pla
    sta je_ptr
    pla
    sta je_ptr+1
    iny
    lda (je_ptr),y
    sta je_target
    iny
    lda (je_ptr),y
    sta je_target+1
    jmp (je_target)

nmi_dispatch:
    lda frame
    and #3
nmi_dispatch_jsr:
    jsr jump_engine
    .word task_a, task_b, task_c, task_d


; Hook sites: the hooks change A, X, Y, the flags and RAM; the code uses what they leave.
t_hooks:
    ldx #0
    ldy #0
    lda #$10
    clc
hook_exec_a:
    adc #3
    jsr mix
hook_patch_b:
    sta $0500,x
    lda hook_cell
    jsr mix
    lda #0
hook_patch_c:
    bne @z
    lda #$40
@z:
    jsr mix
hook_patch_d:
    iny
    tya
    jsr mix
    txa
    jsr mix
    rts

; Operands the translation reads from the dump at run time.
t_operand:
op_imm:
    lda #$05
    jsr mix
op_zp:
    lda chk
    jsr mix
op_abs:
    ldx $0234
    txa
    jsr mix
    rts

; The twelve JAM opcodes.
jam_now:
    lda jam_pick
jam_now_jsr:
    jsr jump_engine
    .word jam_0, jam_1, jam_2, jam_3, jam_4, jam_5, jam_6, jam_7, jam_8, jam_9, jam_10, jam_11
jam_0:  .byte $02
jam_1:  .byte $12
jam_2:  .byte $22
jam_3:  .byte $32
jam_4:  .byte $42
jam_5:  .byte $52
jam_6:  .byte $62
jam_7:  .byte $72
jam_8:  .byte $92
jam_9:  .byte $B2
jam_10: .byte $D2
jam_11: .byte $F2


.assert run_step_jsr = $C000, error, "lockstep.map: jump table"
.assert jump_engine = $C01D, error, "lockstep.map: engine"
.assert nmi_dispatch_jsr = $C036, error, "lockstep.map: jump table"
.assert hook_exec_a = $C048, error, "lockstep.map: exec hook"
.assert hook_patch_b = $C04D, error, "lockstep.map: patch hook"
.assert hook_patch_c = $C057, error, "lockstep.map: patch hook"
.assert hook_patch_d = $C05E, error, "lockstep.map: patch hook"
.assert op_imm = $C068, error, "lockstep.map: operand"
.assert op_zp = $C06D, error, "lockstep.map: operand"
.assert op_abs = $C072, error, "lockstep.map: operand"
.assert jam_now_jsr = $C07C, error, "lockstep.map: jump table"
.assert __EVERY_OFFICIAL_SIZE__ <= $200, error, "every_op.inc: the official block does not fit in RAM"
.assert __EVERY_UNOFFICIAL_SIZE__ <= $200, error, "every_op.inc: the unofficial block does not fit in RAM"

.segment "RODATA"
palette:
    .byte $0F, $01, $11, $21, $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $0C, $1C, $2C
    .byte $0F, $02, $12, $22, $0F, $05, $15, $25, $0F, $08, $18, $28, $0F, $0B, $1B, $2B
.align 256
    .res $F8, $00
table_cross:                ; starts 8 bytes before a page boundary
    .repeat 256, i
    .byte (i * 37 + 11) & $FF
    .endrepeat
las_table:
    .repeat 256, i
    .byte ((i * 7) & $FF) | $80
    .endrepeat
vbits:
    .byte $C0

.segment "CHARS"
    .repeat 16, t
    .repeat 8, r
    .byte ((t * 17 + r * 29) & $FF)
    .endrepeat
    .repeat 8, r
    .byte ((t * 43 + r * 13) & $FF)
    .endrepeat
    .endrepeat

.segment "VECTORS"
    .word nmi, reset, irq
