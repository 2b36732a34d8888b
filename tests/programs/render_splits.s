; Frame renderer corpus: raster splits. Raster interrupts at the lines of
; `splits` set X scroll, Y scroll, or switch the background or the sprites
; off and on again in the middle of the frame. Each vertical blank restores
; the frame's base values (the X scroll moves by 5 a frame) and arms the
; first split.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $CC                   ; background, sprites, vertical blank and raster interrupts
CRAFTED_COUNT = 0
crafted:

        .zeropage
bx:     .res 2
split:  .res 1                  ; offset of the next entry in splits

        .code
on_setup:
        stz bx
        stz bx + 1
        vreg $06, 64 + 30
        rts

on_vblank:
        lda bx
        clc
        adc #5
        sta bx
        lda bx + 1
        adc #0
        sta bx + 1
        vreg_var $07, bx
        vreg $08, $0000
        vreg $05, $00CC
        stz split
        jmp arm

; Applies the entry at split (register, value) and arms the next one.
on_raster:
        ldx split
        lda splits + 2, x
        sta a:VDC_AR
        lda splits + 3, x
        sta a:VDC_LO
        lda splits + 4, x
        sta a:VDC_HI
        txa
        clc
        adc #5
        sta split
arm:    ldx split
        st0 #$06                ; RCR = 64 + line of the entry
        lda splits, x
        sta a:VDC_LO
        lda splits + 1, x
        sta a:VDC_HI
        rts

        .rodata
; line + 64 (word), register, value (word); the last entry's line is never reached.
splits: .word 64 + 30
        .byte $07
        .word 123
        .word 64 + 50
        .byte $08
        .word 40
        .word 64 + 80
        .byte $05
        .word $004C             ; background off
        .word 64 + 110
        .byte $05
        .word $008C             ; background on, sprites off
        .word 64 + 140
        .byte $05
        .word $00CC             ; both on
        .word 64 + 141
        .byte $07
        .word 7
        .word 64 + 170
        .byte $08
        .word 300
        .word 64 + 200
        .byte $07
        .word 1000
        .word 64 + 220
        .byte $05
        .word $000C             ; both off
        .word 0
        .byte $05
        .word $00CC
