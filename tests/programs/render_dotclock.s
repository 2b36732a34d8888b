; Frame renderer corpus: dot clocks 0, 1 and 2 (frames 256, 341 and 512
; wide) with displays as wide as the frame, narrower than it (the first
; pixel right of the frame's left edge) and starting left of it. Every
; second vertical blank takes the next entry of `modes` (VCE control, HSR,
; HDR); the change falls outside the visible lines.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $C8
CRAFTED_COUNT = 0
crafted:

        .zeropage
mode:   .res 1

        .code
on_setup:
        stz mode
        rts

on_vblank:
        lda frames
        and #$01
        bne @keep
        lda mode
        asl
        asl
        asl                     ; 8 bytes an entry
        tax
        lda modes, x
        sta VCE_CTRL
        st0 #$0A
        lda modes + 2, x
        sta a:VDC_LO
        lda modes + 3, x
        sta a:VDC_HI
        st0 #$0B
        lda modes + 4, x
        sta a:VDC_LO
        lda modes + 5, x
        sta a:VDC_HI
        lda mode
        inc a
        and #$07
        sta mode
@keep:  rts

on_raster:
        rts

        .rodata
; VCE control, HSR, HDR, padding
modes:  .word 0, $0202, $041F, 0
        .word 0, $0602, $0317, 0
        .word 0, $0000, $0127, 0
        .word 1, $0303, $0629, 0
        .word 1, $0A02, $041F, 0
        .word 2, $0B05, $0D3F, 0
        .word 2, $0202, $0A4F, 0
        .word 1, $0001, $022F, 0
