; The fixture "game" disc for the game-knowledge tests. Boot reads the
; game's banks $80-$86 from the disc into CD RAM with the BIOS's cd_read, as
; the game does, maps bank $80 at MPR2 and $81 at MPR3 and runs a per-frame
; script on the BIOS's vertical-blank wait. The hook sites sit at the game's
; addresses; the tests' signature tables are read from these labels, so a
; table and the code cannot disagree.
; Script, counted in the game's own frames (zero page $2000, from the end
; of boot's reads, about 46 console frames):
;   2: the loader, then program 4 (the intro);
;   5, 10, 15: the intro script runs the words $4C4A, $4C6D and $4D3D;
;   20: the intro's menu code ($494C);
;   30: the loader, then program 8;
;   from 30 on: the CD fade site, and the text printer puts one character of
;   a 20-character string per pass: each sets the wait at $27F6 + X (X = 2)
;   to 6, which falls by one a frame, and the printer waits while it is not
;   0, so a character takes 6 frames; text_done is set after the last one;
;   every frame, after waiting out the SAT DMA of the vertical blank: the
;   object loop (object_frame below). It points R19 at the SAT copy it
;   writes, $7E00 on even game frames and $7F00 on odd ones, so that each
;   vertical blank sends the last loop's SAT by SAT DMA;
;   from 40 on, every 4th frame: the fade's next level (6 down to 0, 0
;   again, back up to 7, 7 three more times, then again), background
;   palette 0 faded from fade_base into the palette buffer at $3C00 by the
;   table fade and uploaded by the BIOS palette command. The screen shows
;   colour 0 of that palette (white unfaded) everywhere.
;   from 32 on, a battle with enemy slot 1 (object 9, whose sprite gets
;   opaque patterns, rows and columns 2-13 of its 16 x 16 cell, in orange;
;   it stands right of and below the hero, so its bar and popup stay clear
;   of him and of the picture's middle):
;   maximum HP 200, HP 200, then 199 at 36, 100 at 40, 1 at 44 and 0 at 48,
;   the kill: $2022 = 1, the defeat at $7959 (bank $81), then the gold
;   credit at $7097 (A:Y = 107 against 100 at $2C41) and the EXP credit at
;   $707C (A:X:Y = 21 against 16 at $2ABB), both with bank $82 in MPR3; the
;   enemy stays at HP 0. All of it in the object work, before the loop;
;   every frame, well inside the picture's lines: a raster split (start,
;   update, end) and one step of a window sequence over 16 game frames
;   (window_frame below): frame & 15 = 0 opens the window (4, 2, 10 x 4,
;   attribute 1; scroll $0018/$10), 1 draws row 3 ($2040), 2 runs an opening
;   step, 3 the opened code, 5 starts the close, 6 draws row 3, 7 runs a
;   closing step, 8 closes it. The game's list ($33C6/$33C7) holds the
;   window from its open to its close, its count $203E from 3 to 8.
; The hero (object 3, kind 'P', animation byte $15) draws two 16 x 32
; sprites: one in palette 13 whose pattern is the reference image of the
; synthetic art's record 0 (tests/support/equip_fixture.h: colour 3 at row
; 0, column 0 and colour 5 on row 9), and one in palette 14 (colour 1 on
; rows 8-23, columns 4-11). Boot sets VCE sprite palettes 13 and 14 to the
; synthetic art's reference palettes (palette 14 fades with the background
; from FADE_START on, see fade_frame); every frame the hero holds weapon 0,
; no armour and no shield ($2C71-$2C73); CD RAM $4321 is 0 and $4322-$4324
; hold the synthetic art's first reference (bank $82 at $6321).
; The fade routines sit in bank $81 (MPR3): the table fade (fade_table_site,
; STX zp first, the level's operand at +11, the table's at +14, ADC zp at
; +16) with its caller's store at fade_store (LDA zp; DEY; STA (zp),Y), and
; a brighten of the word at (br_ptr) (brighten_site, LDA (zp) first).
; Labels: entry, game_main, frame_loop, loader_site, program_start_site,
; cd_fade_site, intro_menu_site, intro_target1-3, intro_script_site,
; text_site, text_done, object_loop_site, object_commit_site, object_site,
; object_sprite_site, split_end_site, split_start_site, split_update_site,
; hero_site and the window_*_site labels (bank $81), grid_off_site,
; grid_off_long_site and their copies (bank $82), reassign_site and
; reassign_slot (bank $86), boot_failed, fade_table_site, fade_store,
; brighten_site, fade_table, fade_base, defeat_site, defeat_site_2 (bank
; $81), gold_site, gold_site_2, exp_site, exp_site_2 (bank $82), and the zero page's
; fade_level, fade_steps, fp_ptr, br_ptr.
        .include "huc6280.inc"

CD_READ    = $E009
EX_VSYNC   = $E07B
EX_DSPON   = $E096
ARGS       = $F8            ; zero page $20F8-$20FF
VDC_SHADOW = $20F7          ; the BIOS's register-select shadow
VDC_SELECT = $0000
VDC_LOW    = $0002
VDC_HIGH   = $0003
VCE_ADDR_L = $0402
VCE_ADDR_H = $0403
VCE_DATA_L = $0404
VCE_DATA_H = $0405
HERO_PATTERN13 = $0200      ; SAT pattern words: VRAM $4000 and $4100
HERO_PATTERN14 = $0208
SCRIPT_WORD = $2062
TEXT_WAIT  = $27F6
TEXT_X     = 2
TEXT_VRAM  = $0800
PALETTE_BUFFER = $3C00
SPRITE_BUFFER = $3E00       ; the buffer's sprite palettes
HERO_BUFFER13 = SPRITE_BUFFER + 13 * 32
HERO_BUFFER14 = SPRITE_BUFFER + 14 * 32
COLOR_REQUEST = $221F       ; the BIOS palette command and its descriptors
COLOR_BG   = $2220
COLOR_SPR  = $2223
FADE_START = 40

GAME_BANKS = 7              ; $80-$86
GAME_SECTOR = 4             ; where bank $80 starts on the disc

        .zeropage
frame:    .res 2
program:  .res 1
text_index: .res 1
text_done: .res 1
sat_page: .res 1            ; high byte of the SAT copy this frame's loop writes
sprites_left: .res 1
scratch_ptr: .res 2
hero_copy: .res 1
fade_level: .res 1
fade_steps: .res 1
fade_clock: .res 1
fade_index: .res 1
fc_lo:    .res 1
fc_hi:    .res 1
fc_out_lo: .res 1
fc_out_hi: .res 1
fc_tmp:   .res 1
fp_ptr:   .res 2
fs_ptr:   .res 2
br_ptr:   .res 2
br_lo:    .res 1
br_hi:    .res 1
grid_copy: .res 1
vr_count: .res 1

        .code
entry:  ; 28 sectors into banks $80-$86 through MPR2.
        lda #GAME_BANKS * 4
        sta <ARGS + 0
        stz <ARGS + 1
        lda #$80
        sta <ARGS + 2
        stz <ARGS + 3
        stz <ARGS + 4
        stz <ARGS + 5
        lda #GAME_SECTOR
        sta <ARGS + 6
        lda #2
        sta <ARGS + 7
        jsr CD_READ
        cmp #0
        bne boot_failed
        lda #$80
        tam #$04
        lda #$81
        tam #$08
        jmp game_main
boot_failed:
        bra boot_failed

; ---------------------------------------------------------------- bank $80
        .segment "B80"
        .org $4000
game_main:
        jsr hero_setup
        cli
        jsr EX_DSPON
frame_loop:
        jsr EX_VSYNC
        inc <frame
        bne :+
        inc <frame + 1
:       jsr object_frame
        jsr window_frame
        jsr frame_script
        bra frame_loop

        .res $40DC - *, $EA
loader_site:                ; the loader: 3 signature bytes
        stz $3A00
        rts

        .res $40E7 - *, $EA
program_start_site:         ; the program start with the program in A: 4 bytes
        sta <program
        nop
        rts

        .res $4244 - *, $EA
cd_fade_lead:               ; the CD fade event at $4247: 6 bytes from $4244
        ldx #$03
        nop
cd_fade_site:
        lda #$0F
        tax
        rts

        .res $4300 - *, $EA
frame_script:
        lda <frame + 1
        bne @program8
        lda <frame
        cmp #2
        bne :+
        jsr loader_site
        lda #4
        jmp program_start_site
:       cmp #5
        bne :+
        lda #<intro_target1
        ldx #>intro_target1
        bra @intro_word
:       cmp #10
        bne :+
        lda #<intro_target2
        ldx #>intro_target2
        bra @intro_word
:       cmp #15
        bne :+
        lda #<intro_target3
        ldx #>intro_target3
        bra @intro_word
:       cmp #20
        bne :+
        jmp intro_menu_site
:       cmp #30
        bne :+
        jsr loader_site
        lda #8
        jmp program_start_site
:       bcc @done
@program8:
        jsr cd_fade_lead
        jsr fade_frame
        ; The printer's wait falls by one a frame.
        ldx #TEXT_X
        lda TEXT_WAIT, x
        beq :+
        dec TEXT_WAIT, x
:       jmp text_step
@intro_word:
        sta SCRIPT_WORD
        stx SCRIPT_WORD + 1
        jmp intro_script_site
@done:  rts

; One character of the string to the BAT row at TEXT_VRAM.
put_char:
        sei
        lda #0
        sta VDC_SHADOW
        sta a:VDC_SELECT
        lda <text_index
        sta a:VDC_LOW
        lda #>TEXT_VRAM
        sta a:VDC_HIGH
        lda #2
        sta VDC_SHADOW
        sta a:VDC_SELECT
        ldy <text_index
        lda text_string, y
        sta a:VDC_LOW
        stz a:VDC_HIGH
        cli
        rts

text_string:
        .byte "QUILLRUN FIXTURE TXT"

        .res $494C - *, $EA
intro_menu_site:            ; the intro's menu: 5 bytes
        stz $3A22
        nop
        rts

        .res $4AD8 - *, $EA
split_end_site:             ; the raster split's end: 3 bytes
        jsr split_body
        rts
        .res $4AE1 - *, $EA
split_start_site:           ; its start: 3 bytes
        jsr split_body
        rts
        .res $4B05 - *, $EA
split_update_site:          ; its update: 3 bytes
        jsr split_body
        rts
split_body:
        rts

        .res $4C4A - *, $EA
intro_target1:              ; the script's targets: 9 bytes each
        lda #1
        sta $3A20
        stz $3A21
        rts
        .res $4C6D - *, $EA
intro_target2:
        lda #2
        sta $3A20
        stz $3A21
        rts
        .res $4D3D - *, $EA
intro_target3:
        lda #3
        sta $3A20
        stz $3A21
        rts

        .res $4D58 - *, $EA
object_loop_site:           ; the object loop's start: 5 bytes
        cly                 ; Y walks object_list
        stz $2216           ; no SAT entry filled yet
        bra object_next
        .res $4DAA - *, $EA
object_commit_site:         ; the loop's end: a 2-byte branch that the object
        bra object_loop_end ; hook's 5 bytes overlap, as in the game
object_site:                ; one object, X its index: 5 bytes
        jsr object_draw
        iny
        cpy #OBJECTS
        bne object_next
        bra object_commit_site
object_next:
        ldx object_list, y
        bra object_site
object_loop_end:
        rts

        .res $4E60 - *, $EA
object_sprite_site:         ; a sprite written: 5 bytes
        inc $2216
        nop
        rts

; The objects: their indexes, then per object its sprites, x, y, flags,
; animation and kind. x moves with the game's frame counter.
OBJECTS = 3
object_list:    .byte 0, 3, 9
object_sprites: .byte 2, 2, 1
object_x_lo:    .byte $10, $80, $F0
object_x_hi:    .byte $01, $02, $00
object_y_lo:    .byte $40, $58, $C4
object_y_hi:    .byte $00, $01, $02
object_flags:   .byte $00, $08, $22
object_anim:    .byte $11, $15, $60
object_kind:    .byte "EPF"
; The SAT entries in the order the loop writes them (Y, X, pattern,
; attributes); the X word gets the frame counter's low byte added.
sat_table:
        .word $0050, $0030, $0100, $0081
        .word $0060, $0040, $0102, $0081
        .word $0070, $0050, HERO_PATTERN13, $108D
        .word $0070, $0060, HERO_PATTERN14, $108E
        .word $00C0, $00B0, $0300, $0085
; Enemy slots 0 and 1 (object, a, b, c, d, e, HP, maximum HP); the others
; hold no object.
enemy_fields:   .word $2736, $2A66, $2ADF, $2B3F, $2B9F, $2BCF, $2A36, $28E6
enemy_slot0:    .byte 3, $21, $22, $23, 9, 0, 7, 10
enemy_slot1:    .byte 9, $31, $32, $33, $FF, $FF, 2, 4
HERO      = 3
REASSIGN_TO = 7             ; the slot at reassign_slot becomes this one

; One frame of the game's object work: the objects' bytes, the enemy slots,
; camera, map pointers, the hero and a slot reassignment, R19, then the loop.
object_frame:
        ; Past the vertical blank's SAT DMA, so that the commit and the R19
        ; write never fall inside it.
        ldy #3
:       clx
:       dex
        bne :-
        dey
        bne :--
        lda <frame
        and #1
        ora #$7E
        sta <sat_page
        ldy #OBJECTS - 1
@objects:
        ldx object_list, y
        lda object_x_lo, y
        clc
        adc <frame
        sta $2F78, x
        lda object_x_hi, y
        adc <frame + 1
        sta $2FB8, x
        lda object_y_lo, y
        sta $2FF8, x
        lda object_y_hi, y
        sta $3038, x
        lda object_flags, y
        sta $2F38, x
        lda object_anim, y
        sta $2EF8, x
        lda object_kind, y
        sta $2EB6, x
        dey
        bpl @objects
        ; Enemy slots: none but 0 and 1.
        ldx #47
        lda #$FF
:       sta $2736, x
        dex
        bpl :-
        ldy #0
@fields:
        lda enemy_fields, y
        sta <scratch_ptr
        lda enemy_fields + 1, y
        sta <scratch_ptr + 1
        tya
        lsr a
        tax
        lda enemy_slot0, x
        sta (scratch_ptr)
        lda enemy_slot1, x
        phy
        ldy #1
        sta (scratch_ptr), y
        ply
        iny
        iny
        cpy #16
        bne @fields
        jsr battle_slot
        lda #$5A
        sta $2092
        ; Camera: x is the frame counter, y fixed.
        lda <frame
        sta $2C33
        lda <frame + 1
        sta $2C34
        lda #$23
        sta $2C35
        lda #$01
        sta $2C36
        ; The map block: 256 bytes from bank $80 at $1000, 2,048 from bank
        ; $81 at $0000; first tile $0010, 32 tiles.
        lda #$80
        sta $2C52
        stz $2052
        lda #$10
        sta $2053
        lda #$81
        sta $2C57
        stz $2C55
        stz $2C56
        lda #$10
        sta $205F
        stz $2060
        lda #$20
        sta $205D
        stz $205E
        ; The hero, and a reassignment in bank $86.
        lda #HERO
        jsr hero_site
        stz $2C71               ; weapon 0, no armour, no shield
        lda #$FF
        sta $2C72
        sta $2C73
        lda #$86
        tam #$08
        ldy #REASSIGN_TO
        jsr reassign_site
        lda #$81
        tam #$08
        ; R19: the copy this loop writes goes out at the next vertical blank.
        sei
        lda #$13
        sta VDC_SHADOW
        sta a:VDC_SELECT
        stz a:VDC_LOW
        lda <sat_page
        sta a:VDC_HIGH
        cli
        jmp object_loop_site

; One object's sprites: each SAT entry, then the sprite site. Keeps X and Y.
object_draw:
        phy
        lda object_sprites, y
        sta <sprites_left
:       jsr sat_entry
        jsr object_sprite_site
        dec <sprites_left
        bne :-
        ply
        rts

; SAT entry n = $2216 of this frame's copy, through the VDC ports.
sat_entry:
        phx
        phy
        lda $2216
        asl a
        asl a
        tax
        sei
        lda #0
        sta VDC_SHADOW
        sta a:VDC_SELECT
        stx a:VDC_LOW
        lda <sat_page
        sta a:VDC_HIGH
        lda #2
        sta VDC_SHADOW
        sta a:VDC_SELECT
        txa
        asl a
        tay
        lda sat_table, y
        sta a:VDC_LOW
        lda sat_table + 1, y
        sta a:VDC_HIGH
        lda sat_table + 2, y
        clc
        adc <frame
        sta a:VDC_LOW
        lda sat_table + 3, y
        adc #0
        sta a:VDC_HIGH
        lda sat_table + 4, y
        sta a:VDC_LOW
        lda sat_table + 5, y
        sta a:VDC_HIGH
        lda sat_table + 6, y
        sta a:VDC_LOW
        lda sat_table + 7, y
        sta a:VDC_HIGH
        cli
        ply
        plx
        rts

; The window the script opens and closes, and the scroll its cells follow.
WINDOW_X = 4
WINDOW_Y = 2
WINDOW_W = 10
WINDOW_H = 4
WINDOW_ATTR = 1

; One frame's window work, well inside the picture's lines: the split's
; start, the step of the window sequence for frame & 15, the split's update
; and end.
window_frame:
        ldy #14
:       clx
:       dex
        bne :-
        dey
        bne :--
        lda #$20
        sta $2C2F
        lda #$01
        sta $2C30
        lda #$33
        sta $2C31
        stz $2082
        jsr split_start_site
        lda #$18
        sta $2C37
        stz $2C38
        lda #$10
        sta $2C39
        ; The sequence starts at game frame 16, on a whole cycle.
        lda <frame + 1
        bne :+
        lda <frame
        cmp #16
        bcc window_done
        ; Frame k of the sequence works about 3k lines later than frame 0.
:       lda <frame
        and #15
        tay
        beq @go
@wait:  clx
:       dex
        bne :-
        dey
        bne @wait
@go:    lda <frame
        and #15
        asl a
        tax
        jmp (window_steps, x)
window_done:
        ldy #4
:       clx
:       dex
        bne :-
        dey
        bne :--
        jsr split_update_site
        ldy #4
:       clx
:       dex
        bne :-
        dey
        bne :--
        jmp split_end_site

window_steps:
        .word window_open, window_row3, window_step, window_opened
        .word window_done, window_close, window_row3, window_closing
        .word window_closed, window_done, window_done, window_done
        .word window_done, window_done, window_done, window_done

window_params:
        lda #WINDOW_X
        sta $203F
        lda #WINDOW_Y
        sta $2040
        lda #WINDOW_W
        sta $2041
        lda #WINDOW_H
        sta $2042
        lda #WINDOW_ATTR
        sta $2043
        rts
window_open:
        jsr window_params
        jsr window_open_site
        jmp window_done
window_row3:                ; the routine has drawn down to row 3
        lda #WINDOW_Y + 1
        sta $2040
        jmp window_done
window_step:
        lda #WINDOW_Y + 2
        sta $2040
        jsr window_step_site
        jmp window_done
window_opened:
        lda #WINDOW_Y
        sta $2040
        jsr window_opened_site
        jmp window_done
window_close:
        jsr window_params
        jsr window_close_site
        jmp window_done
window_closing:
        jsr window_closing_site
        jmp window_done
window_closed:
        lda #WINDOW_Y
        sta $2040
        jsr window_closed_site
        jmp window_done

        .res $58CC - *, $EA
text_step:                  ; the printer: 26 signature bytes from $58CC
        ldx #TEXT_X
        lda <text_done
        bne text_out
        nop
        nop
        nop
        nop
text_site:                  ; $58D6: the printer reads its wait
        lda TEXT_WAIT, x
        bne text_out
        lda #6
        sta TEXT_WAIT, x
        jsr put_char
        inc <text_index
        lda <text_index
        cmp #20
        bne text_out
        lda #1
        sta <text_done
text_out:
        rts
        .assert text_site = $58D6, error, "the printer's read must sit at $58D6"

        .res $5AA4 - *, $EA
intro_script_site:          ; the script runner: 4 bytes
        nop
        jmp (SCRIPT_WORD)

; The battle in program 8: enemy slot 1's HP over the frames and its kill.
BATTLE_SLOT = 1
BATTLE_MAX = 200
BATTLE_START = 32
BATTLE_STATE = $3A50        ; 0 until the battle starts
BATTLE_HP = $3A51
GOLD_OLD = 100
GOLD_GAIN = 7
EXP_OLD = 16
EXP_GAIN = 5
battle_slot:
        lda <program
        cmp #8
        bne @out
        lda <frame + 1
        bne @on
        lda <frame
        cmp #BATTLE_START
        bcc @out
@on:    lda BATTLE_STATE
        bne @hits
        inc BATTLE_STATE
        lda #BATTLE_MAX
        sta BATTLE_HP
        lda #<GOLD_OLD
        sta $2C41
        lda #>GOLD_OLD
        sta $2C42
        lda #EXP_OLD
        sta $2ABB
        stz $2ABC
        stz $2ABD
        jsr battle_patterns
@hits:  lda <frame + 1
        bne @slot
        ldx #0
@find:  lda battle_hit_frames, x
        beq @slot
        cmp <frame
        beq @hit
        inx
        bra @find
@hit:   lda battle_hit_hp, x
        sta BATTLE_HP
        bne @slot
        sta $2A36 + BATTLE_SLOT
        jsr battle_kill
@slot:  lda #BATTLE_MAX
        sta $28E6 + BATTLE_SLOT
        lda BATTLE_HP
        sta $2A36 + BATTLE_SLOT
@out:   rts

battle_hit_frames: .byte 36, 40, 44, 48, 0
battle_hit_hp:     .byte 199, 100, 1, 0

battle_kill:
        lda #BATTLE_SLOT
        sta $2022
        jsr defeat_site         ; bank $81 is in MPR3
        lda #$82
        tam #$08
        lda #>(GOLD_OLD + GOLD_GAIN)
        ldy #<(GOLD_OLD + GOLD_GAIN)
        jsr gold_site
        lda #^(EXP_OLD + EXP_GAIN)
        ldx #>(EXP_OLD + EXP_GAIN)
        ldy #<(EXP_OLD + EXP_GAIN)
        jsr exp_site
        lda #$81
        tam #$08
        rts

; Object 9's cell (pattern $180, VRAM $6000): plane 0 rows 2-13 hold
; columns 2-13, the other planes nothing; sprite palette 5 colour 1 orange
; ($0F8: red 7, green 3), a colour nothing else on the screen has.
battle_patterns:
        sei
        lda #0
        sta VDC_SHADOW
        sta a:VDC_SELECT
        stz a:VDC_LOW
        lda #$60
        sta a:VDC_HIGH
        lda #2
        sta VDC_SHADOW
        sta a:VDC_SELECT
        ldx #0
@rows:  lda #0
        ldy #0
        cpx #2
        bcc :+
        cpx #14
        bcs :+
        lda #$FC
        ldy #$3F
:       sta a:VDC_LOW
        sty a:VDC_HIGH
        inx
        cpx #64
        bne @rows
        lda #<(256 + 5 * 16 + 1)
        sta $0402
        lda #>(256 + 5 * 16 + 1)
        sta $0403
        lda #$F8
        sta $0404
        stz $0405
        lda #$F8                ; and in the buffer the palette uploads send
        sta SPRITE_BUFFER + 5 * 32 + 2
        stz SPRITE_BUFFER + 5 * 32 + 3
        cli
        rts

; The hero's sprite patterns in VRAM and sprite palettes 13 and 14, once
; at boot: runs of equal words (address, word, count; count 0 ends).
hero_setup:
        sei
        ldy #0
@run:   lda hero_runs + 4, y
        beq @palettes
        sta <vr_count
        lda #0
        sta VDC_SHADOW
        sta a:VDC_SELECT
        lda hero_runs, y
        sta a:VDC_LOW
        lda hero_runs + 1, y
        sta a:VDC_HIGH
        lda #2
        sta VDC_SHADOW
        sta a:VDC_SELECT
@word:  lda hero_runs + 2, y
        sta a:VDC_LOW
        lda hero_runs + 3, y
        sta a:VDC_HIGH
        dec <vr_count
        bne @word
        tya
        clc
        adc #5
        tay
        bra @run
@palettes:
        lda #$D0                ; colour $1D0: sprite palette 13, entry 0
        sta a:VCE_ADDR_L
        lda #$01
        sta a:VCE_ADDR_H
        ldy #0
:       lda hero_palettes, y
        sta a:VCE_DATA_L
        lda hero_palettes + 1, y
        sta a:VCE_DATA_H
        iny
        iny
        cpy #64
        bne :-
        ldx #0                  ; the buffer's sprite palettes 0-12 black
:       stz SPRITE_BUFFER, x
        stz SPRITE_BUFFER + 208, x
        inx
        cpx #208
        bne :-
        ldx #31                 ; and 13 the hero's, unfaded
:       lda hero_palettes, x
        sta HERO_BUFFER13, x
        dex
        bpl :-
        rts

.macro vram_run address, value, count
        .word address, value
        .byte count
.endmacro
hero_runs:
        vram_run $4000, $0000, 128   ; both cells clear
        vram_run $4080, $0000, 128
        vram_run $4100, $0000, 128
        vram_run $4180, $0000, 128
        vram_run $4000, $8000, 1     ; palette 13: row 0, column 0 colour 3
        vram_run $4010, $8000, 1
        vram_run $4009, $FFFF, 1     ; row 9 colour 5
        vram_run $4029, $FFFF, 1
        vram_run $4108, $0FF0, 8     ; palette 14: rows 8-23, columns 4-11 colour 1
        vram_run $4180, $0FF0, 8
        .byte 0, 0, 0, 0, 0
; The synthetic art's reference palettes (equip_fixture_colour).
hero_palettes:
        .repeat 2, p
        .word 0
        .repeat 15, i
        .word ((p + 1) << 6 | (i + 1) << 1 | 1) & $1FF
        .endrepeat
        .endrepeat

; ---------------------------------------------------------------- bank $81
        .segment "B81"
        .org $6000
bank81: rts
        .res $6031 - *, $EA
window_open_site:           ; the window routine: 5 bytes at each of six PCs
        jsr window_open_body
        rts
        .res $6037 - *, $EA
window_step_site:           ; an opening step (the call's address not compared)
        jsr window_nothing
        rts
        .res $6040 - *, $EA
window_opened_site:
        jsr window_opened_body
        rts
        .res $604D - *, $EA
window_close_site:          ; a close start
        jsr window_nothing
        rts
        .res $6057 - *, $EA
window_closing_site:        ; a closing step
        jsr window_nothing
        rts
        .res $605D - *, $EA
window_closed_site:         ; closed (the call's address not compared)
        jsr window_closed_body
        rts
window_nothing:
        rts
; The game's own list takes a window at its open, and its count once it is
; open.
window_opened_body:
        inc $203E
        rts
window_open_body:
        ldx $33C6
        ldy #0
:       lda $203F, y
        sta $33C7, x
        inx
        iny
        cpy #5
        bne :-
        stx $33C6
        rts
; One window fewer: the last entry leaves the list.
window_closed_body:
        dec $203E
        lda $33C6
        sec
        sbc #5
        sta $33C6
        rts
        .res $75A5 - *, $EA
hero_site:                  ; the hero's object index in A: the same 7 bytes
        sta <hero_copy      ; from $75A5 and from $75A7
        sta <hero_copy
        sta <hero_copy
        sta <hero_copy
        sta <hero_copy
        rts

; From the game's frame FADE_START on, every 4th frame: the schedule's next
; level, background palette 0 and the hero's sprite palette 14 faded into
; the buffer, and the upload of background palette 0 and sprite palettes
; 0-14 (13 the hero's unfaded, set by boot; 0-12 black).
fade_frame:
        lda <frame + 1
        bne :+
        lda <frame
        cmp #FADE_START
        bcs :+
        rts
:       inc <fade_clock
        lda <fade_clock
        and #3
        beq :+
        rts
:       ldx <fade_index
        lda fade_schedule, x
        sta <fade_level
        inx
        cpx #fade_schedule_end - fade_schedule
        bne :+
        ldx #0
:       stx <fade_index
        stz <fade_steps
        lda #<fade_base
        sta <fs_ptr
        lda #>fade_base
        sta <fs_ptr + 1
        lda #<PALETTE_BUFFER
        sta <fp_ptr
        lda #>PALETTE_BUFFER
        sta <fp_ptr + 1
        jsr fade_words
        lda #<(hero_palettes + 32)
        sta <fs_ptr
        lda #>(hero_palettes + 32)
        sta <fs_ptr + 1
        lda #<HERO_BUFFER14
        sta <fp_ptr
        lda #>HERO_BUFFER14
        sta <fp_ptr + 1
        jsr fade_words
        lda #<PALETTE_BUFFER
        sta COLOR_BG
        lda #>PALETTE_BUFFER
        sta COLOR_BG + 1
        lda #1                  ; 16 colours
        sta COLOR_BG + 2
        lda #<SPRITE_BUFFER
        sta COLOR_SPR
        lda #>SPRITE_BUFFER
        sta COLOR_SPR + 1
        lda #15                 ; sprite palettes 0-14
        sta COLOR_SPR + 2
        lda #2                  ; write the palettes at the next vertical blank
        sta COLOR_REQUEST
        rts

; 16 words from (fs_ptr) faded into (fp_ptr).
fade_words:
        ldy #1                  ; Y - 1 is the word's offset
fade_next:
        dey
        lda (fs_ptr), y
        tax
        iny
        lda (fs_ptr), y
        jsr fade_table_site
fade_store:
        lda <fc_out_lo
        dey
        sta (fp_ptr), y
        iny
        lda <fc_out_hi
        sta (fp_ptr), y
        iny
        iny
        cpy #33
        bne fade_next
        rts

; The table fade: A:X (bit 0 of A is colour bit 8) faded to fade_level with
; fade_steps added, into fc_out_lo/fc_out_hi. Keeps Y.
fade_table_site:
        stx <fc_lo              ; +0
        sta <fc_hi              ; +2
        txa                     ; +4: blue
        and #7
        asl a
        asl a
        asl a
        adc <fade_level         ; +10 (carry clear)
        tax
        lda fade_table, x       ; +13
        adc <fade_steps         ; +16
        cmp #8
        bcc :+
        lda #7
:       sta <fc_out_lo
        lda <fc_lo              ; red
        lsr a
        lsr a
        lsr a
        and #7
        jsr fade_channel
        asl a
        asl a
        asl a
        ora <fc_out_lo
        sta <fc_out_lo
        lda <fc_hi              ; green: bit 8 and bits 6-7
        and #1
        asl a
        asl a
        sta <fc_tmp
        lda <fc_lo
        rol a
        rol a
        rol a
        and #3
        ora <fc_tmp
        jsr fade_channel
        sta <fc_tmp
        lsr a
        lsr a
        sta <fc_out_hi
        lda <fc_tmp
        and #3
        asl a
        asl a
        asl a
        asl a
        asl a
        asl a
        ora <fc_out_lo
        sta <fc_out_lo
        rts

; One channel value in A (0..7) faded: T[v][level] + steps, at most 7.
fade_channel:
        asl a
        asl a
        asl a
        clc
        adc <fade_level
        tax
        lda fade_table, x
        clc
        adc <fade_steps
        cmp #8
        bcc :+
        lda #7
:       rts

; The brighten: one step up in each channel below 7 of the word at (br_ptr).
brighten_site:
        lda (br_ptr)            ; +0
        sta <br_lo
        ldy #1
        lda (br_ptr), y
        sta <br_hi
        lda <br_lo              ; +10: blue
        and #7
        cmp #7
        beq :+
        inc <br_lo
:       lda <br_lo              ; +20: red
        and #$38
        cmp #$38
        beq :+
        lda <br_lo
        clc
        adc #8
        sta <br_lo
:       lda <br_hi              ; green: 7 when bit 8 and bits 6-7 are set
        and #1
        beq @green
        lda <br_lo
        and #$C0
        cmp #$C0
        beq @store
@green: lda <br_lo
        clc
        adc #$40
        sta <br_lo
        lda <br_hi
        adc #0
        sta <br_hi
@store: lda <br_lo
        sta (br_ptr)
        ldy #1
        lda <br_hi
        sta (br_ptr), y
        rts

; T[v][k] at 8v + k: channel value v at fade step k, v x k / 7 rounded; step
; 7 is unfaded.
fade_table:
        .repeat 8, v
        .repeat 8, k
        .byte (v * k + 3) / 7
        .endrepeat
        .endrepeat

; Background palette 0 unfaded: every colour non-zero, colour 0 white.
fade_base:
        .word $1FF, $007, $038, $1C0, $03F, $1C7, $1F8, $124
        .word $092, $049, $16D, $0DB, $1B6, $155, $0AA, $111

fade_schedule:
        .byte 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7
fade_schedule_end:

; The defeat routine: the same 12 bytes at $7959 and $7998 but for byte 3,
; which the table does not compare.
        .res $7959 - *, $EA
defeat_site:
        lda $2022
        sta $3A60
        lda #0
        sta $3A61
        rts
        .res $7998 - *, $EA
defeat_site_2:
        lda $2022
        bit $3A60
        lda #0
        sta $3A61
        rts

; ---------------------------------------------------------------- bank $82
; The grid-off code, 12 and 13 bytes, each standing at two PCs.
.macro grid_off_code
        lda #1
        sta <grid_copy
        lda #2
        sta <grid_copy
        lda #3
        sta <grid_copy
        rts
.endmacro
.macro grid_off_long_code
        lda #4
        sta <grid_copy
        lda #5
        sta <grid_copy
        lda #6
        sta <grid_copy
        nop
        rts
.endmacro
        .segment "B82"
        .org $6000
bank82: rts
        .res $6321 - *, $EA
art_set_bytes:              ; CD RAM $4321: 0, then the art set's reference
        .byte $00, $12, $34, $56
; The reward credits: EXP in A:X:Y at $707C and $7145 (10 bytes), gold in
; A:Y at $7097 and $7160 (7 bytes).
        .res $707C - *, $EA
exp_site:
        sta $3A62
        stx $3A63
        sty $3A64
        rts
        .res $7097 - *, $EA
gold_site:
        sta $3A65
        sty $3A66
        rts
        .res $7145 - *, $EA
exp_site_2:
        sta $3A67
        stx $3A68
        sty $3A69
        rts
        .res $7160 - *, $EA
gold_site_2:
        sta $3A6A
        sty $3A6B
        rts
        .res $7AAB - *, $EA
grid_off_site:              ; the grid-off code: the same 12 bytes at $7AAB and $7AFC
        grid_off_code
        .res $7AE1 - *, $EA
grid_off_long_site:         ; and the same 13 bytes at $7AE1 and $7B32
        grid_off_long_code
        .res $7AFC - *, $EA
grid_off_again:
        grid_off_code
        .res $7B32 - *, $EA
grid_off_long_again:
        grid_off_long_code

; ---------------------------------------------------------------- bank $86
        .segment "B86"
        .org $6000
bank86: rts
        .res $7108 - *, $EA
reassign_site:              ; an object slot reassigned, Y the new slot: 6 bytes
        sty $3A32
        lda $7673
        rts
        .res $7673 - *, $EA
reassign_slot:              ; the slot being reassigned
        .byte 5
