; The demo disc: booted by the synthetic BIOS, it reads its third sector
; (sprite pattern and palettes) from its own disc with cd_read, draws a
; tiled background and four moving sprites, scrolls, and plays a tune on
; PSG channel 0. The BIOS's vertical-blank handler writes the control
; register and the scroll from their shadows each frame.
; Labels: entry, main_loop, read_failed.
        .include "huc6280.inc"

VDC_SELECT = $0000
VDC_LOW    = $0002
VDC_HIGH   = $0003
VCE_ADDR_L = $0402
VCE_ADDR_H = $0403
VCE_DATA_L = $0404
VCE_DATA_H = $0405
PSG_CHAN   = $0800
PSG_MAIN   = $0801
PSG_FREQ_L = $0802
PSG_FREQ_H = $0803
PSG_CTRL   = $0804
PSG_BAL    = $0805
PSG_WAVE   = $0806

; BIOS entries and work RAM.
CD_READ    = $E009
EX_VSYNC   = $E07B
EX_DSPON   = $E096
EX_DMAMOD  = $E09C
ARGS       = $F8            ; zero page $20F8-$20FF
VDC_SHADOW = $20F7          ; the BIOS's register-select shadow
SCROLL_X   = $220C
SCROLL_Y   = $2210

SAT_VRAM   = $1000
TILE_VRAM  = $2010          ; tiles $201-$203
SPRITE_VRAM = $3000         ; one 16x16 pattern
EXTRA_RAM  = $3800          ; the sector read from the disc

        .zeropage
frame:    .res 1
note:     .res 1
ptr:      .res 2
row:      .res 1
col:      .res 1
sx:       .res 1
status:   .res 1

; Selects VDC register r the BIOS's way, so that its interrupt handler
; restores the choice.
.macro vreg r
        lda #r
        sta VDC_SHADOW
        sta a:VDC_SELECT
.endmacro

.macro vword value
        lda #<(value)
        sta a:VDC_LOW
        lda #>(value)
        sta a:VDC_HIGH
.endmacro

        .rodata
; Three 8x8 tiles (planes 0/1 interleaved by row, then planes 2/3).
tiles:
        ; $201: a brick, colours 1 and 2
        .word $00FF, $0081, $0081, $00FF, $FF00, $8100, $8100, $FF00
        .word 0, 0, 0, 0, 0, 0, 0, 0
        ; $202: a diamond in colour 3 on colour 1
        .word $FFFF, $E7FF, $C3FF, $81FF, $81FF, $C3FF, $E7FF, $FFFF
        .word 0, 0, 0, 0, 0, 0, 0, 0
        ; $203: stripes in colour 4
        .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
        .word $FF00, $0000, $FF00, $0000, $FF00, $0000, $FF00, $0000
tiles_end:
; Background palettes 0 and 1 (GGGRRRBBB).
bg_palette:
        .word $0008, $01B6, $0092, $01FF, $0038, $0000, $0000, $0000
        .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
        .word $0008, $0150, $00C0, $01C7, $0007, $0000, $0000, $0000
        .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
bg_palette_end:
; PSG channel periods of the tune (3,579,545 / 32 / Hz).
tune:   .word 214, 190, 170, 143, 127, 143, 170, 190
waveform:
        .byte 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31
        .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

        .code
entry:  ; Boot left interrupts on and the display set to 256 x 240.
        ; The third sector of the track: one sector to $3800.
        lda #1
        sta <ARGS + 0
        stz <ARGS + 1
        lda #<EXTRA_RAM
        sta <ARGS + 2
        lda #>EXTRA_RAM
        sta <ARGS + 3
        stz <ARGS + 4
        stz <ARGS + 5
        lda #2
        sta <ARGS + 6
        lda #1
        sta <ARGS + 7
        jsr CD_READ
        sta <status
        cmp #0
        bne read_failed
        lda EXTRA_RAM           ; the sector's own mark
        cmp #'Q'
        bne read_failed

        sei
        jsr load_palettes
        jsr load_tiles
        jsr fill_map
        jsr load_sprite
        jsr start_tone
        cli
        lda #$10                ; the sprite table copied every frame
        jsr EX_DMAMOD
        jsr EX_DSPON

main_loop:
        jsr EX_VSYNC
        inc <frame
        ; Scroll right one dot a frame and down one every other frame.
        inc SCROLL_X
        bne :+
        inc SCROLL_X + 1
:       lda <frame
        lsr a
        bcc :+
        inc SCROLL_Y
:       sei
        jsr place_sprites
        cli
        lda <frame
        and #$1F
        bne main_loop
        jsr next_note
        bra main_loop

; The read failed: a red backdrop, and the loop waits on frames.
read_failed:
        sei
        lda #0
        sta a:VCE_ADDR_L
        sta a:VCE_ADDR_H
        lda #$38
        sta a:VCE_DATA_L
        stz a:VCE_DATA_H
        cli
        jsr EX_DSPON
:       jsr EX_VSYNC
        bra :-

load_palettes:
        stz a:VCE_ADDR_L
        stz a:VCE_ADDR_H
        ldx #0
:       lda bg_palette, x
        sta a:VCE_DATA_L
        lda bg_palette + 1, x
        sta a:VCE_DATA_H
        inx
        inx
        cpx #(bg_palette_end - bg_palette)
        bne :-
        ; Sprite palette 0 (colours 256-271) from the disc sector.
        stz a:VCE_ADDR_L
        lda #1
        sta a:VCE_ADDR_H
        ldx #0
:       lda EXTRA_RAM + $100, x
        sta a:VCE_DATA_L
        lda EXTRA_RAM + $101, x
        sta a:VCE_DATA_H
        inx
        inx
        cpx #32
        bne :-
        rts

load_tiles:
        vreg 0
        vword TILE_VRAM
        vreg 2
        ldx #0
:       lda tiles, x
        sta a:VDC_LOW
        lda tiles + 1, x
        sta a:VDC_HIGH
        inx
        inx
        cpx #(tiles_end - tiles)
        bne :-
        rts

; The 32 x 32 map: bricks (palette 0) and diamonds (palette 1) in a
; checkerboard, with a stripe row every eighth row.
fill_map:
        vreg 0
        vword $0000
        vreg 2
        stz <row
@row:   stz <col
@col:   lda <row
        and #7
        cmp #7
        beq @stripe
        lda <row
        eor <col
        and #1
        beq @brick
        vword $1202
        bra @next
@brick: vword $0201
        bra @next
@stripe:
        vword $0203
@next:  inc <col
        lda <col
        cmp #32
        bne @col
        inc <row
        lda <row
        cmp #32
        bne @row
        rts

; The sprite pattern (64 words) from the disc sector to VRAM $3000.
load_sprite:
        vreg 0
        vword SPRITE_VRAM
        vreg 2
        ldx #0
:       lda EXTRA_RAM + 2, x
        sta a:VDC_LOW
        lda EXTRA_RAM + 3, x
        sta a:VDC_HIGH
        inx
        inx
        cpx #128
        bne :-
        rts

; Four sprites in the table at $1000: each moves right at its own speed.
place_sprites:
        vreg 0
        vword SAT_VRAM
        vreg 2
        ldy #0
@one:   ; y = 96 + 24 * index (+64 for the sprite origin)
        tya
        asl a
        asl a
        asl a
        sta <sx
        asl a
        clc
        adc <sx                 ; 24 * index
        adc #(96 + 64)
        sta a:VDC_LOW
        stz a:VDC_HIGH
        ; x = frame * (index + 1) + 64 * index (+32)
        lda <frame
        sta <sx
        tya
        tax
:       cpx #0
        beq :+
        lda <sx
        clc
        adc <frame
        sta <sx
        dex
        bra :-
:       tya
        asl a
        asl a
        asl a
        asl a
        asl a
        asl a
        clc
        adc <sx
        clc
        adc #32
        sta a:VDC_LOW
        lda #0
        adc #0
        sta a:VDC_HIGH
        vword (SPRITE_VRAM >> 5)
        vword $0080             ; palette 0, in front of the background
        iny
        cpy #4
        bne @one
        rts

start_tone:
        stz a:PSG_CHAN
        lda #$FF
        sta a:PSG_MAIN
        stz a:PSG_CTRL
        ldx #0
:       lda waveform, x
        sta a:PSG_WAVE
        inx
        cpx #32
        bne :-
        lda #$FF
        sta a:PSG_BAL
        stz <note
        jsr next_note
        lda #$9A
        sta a:PSG_CTRL
        rts

next_note:
        lda <note
        and #7
        asl a
        tax
        stz a:PSG_CHAN
        lda tune, x
        sta a:PSG_FREQ_L
        lda tune + 1, x
        sta a:PSG_FREQ_H
        inc <note
        rts

        .segment "EXTRA"
; Sector 2 of the track: a mark, the sprite pattern, the sprite palette.
        .byte 'Q', 0
sprite: ; 16x16, plane 0: a ring; plane 1: its centre; planes 2, 3 empty
        .word $07E0, $1FF8, $3FFC, $7C3E, $781E, $F00F, $F00F, $F00F
        .word $F00F, $F00F, $F00F, $781E, $7C3E, $3FFC, $1FF8, $07E0
        .word $0000, $0000, $0000, $03C0, $07E0, $0FF0, $0FF0, $0FF0
        .word $0FF0, $0FF0, $0FF0, $07E0, $03C0, $0000, $0000, $0000
        .res 64, 0
        .res $100 - 2 - 128, 0
sprite_palette:
        .word $0000, $01F8, $003F, $01FF, $0000, $0000, $0000, $0000
        .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
