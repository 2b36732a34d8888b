; Frame renderer corpus: SAT writes in the middle of the frame. The VDC's
; frame (VSR $0502, VDR 99, VCR 10: 120 lines) is shorter than the encoder's,
; so one encoder frame holds two and a half display periods, and the SAT DMA
; of each vertical blank lands between two of them. Each vertical blank
; changes every sprite's pattern and palette in the SAT source (positions
; stay) before the next DMA copies it.
        .include "huc6280.inc"
        .include "render_corpus.inc"

CR_BITS = $C8
CRAFTED_COUNT = 0
crafted:

        .code
on_setup:
        vreg $0C, $0502
        vreg $0D, 99
        vreg $0E, 10
        rts

on_vblank:
        ldx #0
@entry: lda sat_ram + 4, x      ; pattern bit 4
        eor #$10
        sta sat_ram + 4, x
        lda sat_ram + 6, x      ; palette
        eor #$05
        sta sat_ram + 6, x
        lda sat_ram + 256 + 4, x
        eor #$10
        sta sat_ram + 256 + 4, x
        lda sat_ram + 256 + 6, x
        eor #$05
        sta sat_ram + 256 + 6, x
        txa
        clc
        adc #8
        tax
        bne @entry
        jmp rc_upload_sat

on_raster:
        rts
