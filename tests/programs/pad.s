; The joypad into RAM once a frame, for the recorded-session tests: the
; vertical-blank handler reads both nibbles of the pad and stores the byte
; at history + frame number (a 256-byte ring) and in last_pad, so that what
; the game saw on every frame shows in the console state. The CPU runs at the
; low speed and idles between interrupts to keep frames cheap.
; Labels: reset, vblank, main_loop.
        .include "huc6280.inc"

VDC_SELECT = $0000
JOYPAD     = $1000

        .zeropage
frames:   .res 1
last_pad: .res 1

        .bss
history:  .res 256

        .code
reset:  program_init
        csl
        stz frames
        stz last_pad
        ; VDC timing as games set it, so vblank comes once a frame
        vdc_game_timing
        ; VDC control = vblank IRQ only
        st0 #$05
        st1 #$08
        st2 #$00
        ; IRQ2 and the timer stay disabled
        lda #$05
        sta IRQ_DISABLE
        cli
main_loop:
        bra main_loop

vblank: pha
        phx
        lda a:VDC_SELECT       ; acknowledge
        ; SEL = 1: the directions in the low nibble (active low)
        lda #$01
        sta JOYPAD
        lda JOYPAD
        eor #$0F
        and #$0F
        asl a
        asl a
        asl a
        asl a
        sta last_pad
        ; SEL = 0: I, II, SELECT, RUN
        stz JOYPAD
        lda JOYPAD
        eor #$0F
        and #$0F
        ora last_pad
        sta last_pad
        ldx frames
        sta history, x
        inc frames
        plx
        pla
        rti

nothing: rti

        .segment "VECTORS"
        .word nothing   ; IRQ2
        .word vblank    ; IRQ1
        .word nothing   ; timer
        .word nothing   ; NMI
        .word reset     ; reset
