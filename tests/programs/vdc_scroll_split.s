; A background X scroll changed in the middle of the frame: the map shows one
; tile whose pixels are colours 1-8 left to right (palette 1), the raster
; interrupt at the end of display line 99 waits `delay` loop turns and then
; sets BXR = 3 with ST1/ST2; the vertical blank interrupt sets it back to 0.
; The test patches the byte at `delay` to move the write across a line.
; Labels: reset, irq1, delay, main_loop.
        .include "huc6280.inc"

VDC_STATUS  = $0000

        .code
reset:  program_init
        csh
        ; VDC timing as games set it: HSR $0202, HDR $041F, VSR $0F02,
        ; VDR 239, VCR 4; MWR 0 (a 32 x 32 map)
        st0 #$0A
        st1 #$02
        st2 #$02
        st0 #$0B
        st1 #$1F
        st2 #$04
        st0 #$0C
        st1 #$02
        st2 #$0F
        st0 #$0D
        st1 #$EF
        st2 #$00
        st0 #$0E
        st1 #$04
        st2 #$00
        st0 #$09
        st1 #$00
        st2 #$00
        ; the whole map: tile $100, palette 1
        st0 #$00
        st1 #$00
        st2 #$00
        st0 #$02
        ldx #0
        ldy #4
bat:    st1 #$00
        st2 #$11
        dex
        bne bat
        dey
        bne bat
        ; tile $100 at word $1000: planes 0-1 $66AA, planes 2-3 $011E in
        ; every row, so pixel i has colour i + 1
        st0 #$00
        st1 #$00
        st2 #$10
        st0 #$02
        ldx #8
rows01: st1 #$AA
        st2 #$66
        dex
        bne rows01
        ldx #8
rows23: st1 #$1E
        st2 #$01
        dex
        bne rows23
        ; RCR = 64 + 100; CR = background, vertical blank and raster interrupts
        st0 #$06
        st1 #$A4
        st2 #$00
        st0 #$05
        st1 #$8C
        st2 #$00
        ; IRQ2 and the timer stay off
        lda #$05
        sta IRQ_DISABLE
        cli
main_loop:
        bra main_loop

irq1:   pha
        phx
        lda a:VDC_STATUS        ; acknowledge
        bit #$20
        bne vblank
        ldx delay
wait:   dex
        bne wait
        st0 #$07
        st1 #$03
        st2 #$00
        bra out
vblank: st0 #$07
        st1 #$00
        st2 #$00
out:    plx
        pla
        rti

nothing: rti

        .rodata
delay:  .byte 1

        .segment "VECTORS"
        .word nothing   ; IRQ2
        .word irq1      ; IRQ1
        .word nothing   ; timer
        .word nothing   ; NMI
        .word reset     ; reset
