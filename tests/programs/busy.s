; A whole-console workload for the determinism test, the headless runner and
; the frame benchmark: the display on with a vertical-blank interrupt whose
; handler writes VRAM and the palette, the timer interrupt, a PSG channel
; whose frequency follows a counter, and a main loop of RAM arithmetic.
; Labels: reset, vblank, timer, main_loop. VDC ports sit below $0100, so they are
; written a:$000x to keep ca65 from taking them for zero page.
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
TIMER_RELOAD = $0C00
TIMER_CTRL   = $0C01

        .zeropage
frames:   .res 1
ticks:    .res 1
acc:      .res 2
phase:    .res 1

        .code
reset:  program_init
        csh
        stz frames
        stz ticks
        stz acc
        stz acc + 1
        stz phase
        vdc_game_timing
        ; VDC control = background + sprites + vblank IRQ
        st0 #$05
        st1 #$C8
        st2 #$00
        ; PSG channel 0: a triangle-ish wave, full volume, both sides
        stz PSG_CHAN
        lda #$FF
        sta PSG_MAIN
        sta PSG_BAL
        ldx #0
wave:   txa
        and #$1F
        sta PSG_WAVE
        inx
        cpx #32
        bne wave
        lda #$9F
        sta PSG_CTRL
        ; timer: reload 10, running
        lda #10
        sta TIMER_RELOAD
        lda #1
        sta TIMER_CTRL
        ; only IRQ2 stays disabled
        lda #$01
        sta IRQ_DISABLE
        cli
main_loop:
        clc
        lda acc
        adc #3
        sta acc
        lda acc + 1
        adc #0
        sta acc + 1
        lda acc
        sta PSG_FREQ_L
        lda acc + 1
        and #$0F
        sta PSG_FREQ_H
        bra main_loop

vblank: pha
        lda a:VDC_SELECT       ; acknowledge
        inc frames
        ; a VRAM word at $0100 + frames
        st0 #$00
        lda frames
        sta a:VDC_LOW
        lda #$01
        sta a:VDC_HIGH
        st0 #$02
        lda ticks
        sta a:VDC_LOW
        lda frames
        sta a:VDC_HIGH
        ; palette entry 1 follows the frame count
        lda #1
        sta VCE_ADDR_L
        stz VCE_ADDR_H
        lda frames
        sta VCE_DATA_L
        stz VCE_DATA_H
        pla
        rti

timer:  inc ticks
        stz IRQ_ACK
        rti

nothing: rti

        .segment "VECTORS"
        .word nothing   ; IRQ2
        .word vblank    ; IRQ1
        .word timer     ; timer
        .word nothing   ; NMI
        .word reset     ; reset
