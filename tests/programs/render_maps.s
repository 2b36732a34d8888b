; Frame renderer corpus: the background in all 8 map sizes, with scroll
; values that wrap both ways. Each vertical blank picks the next map size
; (MWR bits 4-6) and moves BXR by +93 and BYR by -71, so X runs past the
; widest BAT and Y below 0. Random sprites stay on.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $C8                   ; background, sprites, vertical blank interrupt
CRAFTED_COUNT = 0
crafted:

        .zeropage
bx:     .res 2
by:     .res 2

        .code
on_setup:
        stz bx
        stz bx + 1
        stz by
        stz by + 1
        rts

on_vblank:
        st0 #$09                ; MWR: map size = frames & 7
        lda frames
        and #$07
        asl
        asl
        asl
        asl
        sta a:VDC_LO
        st2 #$00
        lda bx
        clc
        adc #93
        sta bx
        lda bx + 1
        adc #0
        sta bx + 1
        lda by
        sec
        sbc #71
        sta by
        lda by + 1
        sbc #0
        sta by + 1
        vreg_var $07, bx
        vreg_var $08, by
        rts

on_raster:
        rts
