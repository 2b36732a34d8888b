; A picture the frame log cannot reproduce: a raster interrupt at display
; line 100 rewrites the background palettes in the middle of the frame, so
; the lines above show colours that the end-of-frame palette no longer has.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $CC
CRAFTED_COUNT = 0
crafted:

        .code
on_setup:
        vreg $06, 64 + 100
        rts

on_vblank:
        rts

on_raster:
        stz VCE_ADDR_LO
        stz VCE_ADDR_HI
        ldx #0
@entry: jsr rc_rnd
        sta VCE_DATA_LO
        lda rnd_hi
        and #1
        sta VCE_DATA_HI
        dex
        bne @entry
        rts
