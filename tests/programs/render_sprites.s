; Frame renderer corpus: sprites. Besides 48 random sprites that move every
; frame, 16 crafted ones: 7 32-wide sprites, a 16-wide one and a 32-wide one
; on display line 100, so that the 16th cell is the first half of sprite 8
; and sprite 9 finds no cell; sprite 10 behind the background over sprite 11
; in front of it; sprites clipped at the left and right ends; a 32 x 64 one
; flipped both ways with the pattern's size bits set, and one with pattern
; bit 0 set. Every other frame the sprites are in two-plane mode (MWR bits
; 2-3 = 1).
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $C8
CRAFTED_COUNT = 16
crafted:
        .word 164, 32, $0040, $0180
        .word 164, 66, $0044, $0181
        .word 164, 100, $0048, $0182
        .word 164, 134, $004C, $0183
        .word 164, 168, $0050, $0184
        .word 164, 202, $0054, $0185
        .word 164, 236, $0058, $0186
        .word 164, 270, $0060, $0087
        .word 164, 280, $0064, $0188
        .word 164, 200, $0068, $0089
        .word 200, 100, $0070, $110A ; behind the background
        .word 208, 108, $0078, $118B ; in front, under sprite 10
        .word 120, 24, $0080, $0181  ; clipped at the left
        .word 120, 272, $0084, $018C ; clipped at the right
        .word 130, 150, $008F, $B98D ; 32 x 64, both flips, size bits set
        .word 140, 60, $0091, $1080  ; pattern bit 0 set

        .code
on_setup:
        rts

on_vblank:
        st0 #$09                ; two-plane mode in odd frames
        lda frames
        and #$01
        asl
        asl
        sta a:VDC_LO
        st2 #$00
        ; move the random sprites: Y down by 1 inside 32..287, X right by 3
        ldx #(CRAFTED_COUNT * 8)
@low:   jsr move
        txa
        clc
        adc #8
        tax
        bne @low
@high:  jsr move_high
        txa
        clc
        adc #8
        tax
        bne @high
        jmp rc_upload_sat

move:   lda sat_ram, x
        sec
        sbc #32
        inc a
        clc
        adc #32
        sta sat_ram, x
        lda #0
        adc #0
        sta sat_ram + 1, x
        lda sat_ram + 2, x
        clc
        adc #3
        sta sat_ram + 2, x
        lda sat_ram + 3, x
        adc #0
        and #$01
        sta sat_ram + 3, x
        rts

move_high:
        lda sat_ram + 256, x
        sec
        sbc #32
        inc a
        clc
        adc #32
        sta sat_ram + 256, x
        lda #0
        adc #0
        sta sat_ram + 257, x
        lda sat_ram + 258, x
        clc
        adc #3
        sta sat_ram + 258, x
        lda sat_ram + 259, x
        adc #0
        and #$01
        sta sat_ram + 259, x
        rts

on_raster:
        rts
