; Frame renderer corpus: VRAM writes in the middle of the frame from raster
; interrupts. Tile $200 (palette 3) sits in BAT rows 4, 12 and 24 (columns
; 0-7). At display line 40 the handler writes 16 BAT words of row 10; at 60
; the 16 words of tile $200; at 100, after a delay that puts the writes inside
; the display part of a later line, four rows of sprite 0's pattern (rows
; 20-23, shown from line 110); at 120 16 words of BAT row 15, the row that
; line shows; at 150 a VRAM-to-VRAM DMA of 16 words into
; tile $200, and at 170 one of 32 words into BAT row 26. Each frame writes
; new values.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $CC
CRAFTED_COUNT = 1
crafted:
        .word 154, 72, $0180, $3082 ; 16 x 64 at display line 90, pattern $180

        .zeropage
step:   .res 1

        .code
on_setup:
        vreg $00, 4 * 32
        jsr tile_row
        vreg $00, 12 * 32
        jsr tile_row
        vreg $00, 24 * 32
        jsr tile_row
        stz step
        vreg $06, 64 + 40
        rts

tile_row:
        st0 #$02
        ldx #8
@w:     st1 #$00
        st2 #$32
        dex
        bne @w
        rts

on_vblank:
        stz step
        vreg $06, 64 + 40
        rts

on_raster:
        lda step
        inc step
        asl
        tax
        jmp (actions, x)

; 16 random words from MAWR on.
random_words:
        st0 #$02
        ldx #16
@w:     jsr rc_rnd
        sta a:VDC_LO
        lda rnd_hi
        sta a:VDC_HI
        dex
        bne @w
        rts

bat_words:
        vreg $00, 10 * 32
        jsr random_words
        vreg $06, 64 + 60
        rts

tile_words:
        vreg $00, $2000
        jsr random_words
        vreg $06, 64 + 100
        rts

sprite_rows:
        ldx #60
@wait:  dex
        bne @wait
        vreg $00, $3000 + 2 * 64 + 4   ; rows 20-23 of plane 0
        st0 #$02
        jsr rc_rnd
        sta a:VDC_LO
        st2 #$5A
        jsr rc_rnd
        sta a:VDC_LO
        st2 #$A5
        jsr rc_rnd
        sta a:VDC_LO
        st2 #$FF
        jsr rc_rnd
        sta a:VDC_LO
        st2 #$0F
        vreg $06, 64 + 120
        rts

; Lands before line 120 is drawn, in the BAT row that line shows.
bat_next:
        vreg $00, 15 * 32
        jsr random_words
        vreg $06, 64 + 150
        rts

dma_tile:
        vreg $10, $4000         ; SOUR
        vreg $11, $2000         ; DESR
        vreg $12, 15            ; LENR: 16 words, starts the transfer
        vreg $06, 64 + 170
        rts

dma_bat:
        vreg $10, $5000
        vreg $11, 26 * 32
        vreg $12, 31
        vreg $06, 0
        rts

none:   rts

        .rodata
actions:
        .word bat_words, tile_words, sprite_rows, bat_next, dma_tile, dma_bat, none, none
