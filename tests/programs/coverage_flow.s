; Control flow whose every transfer the coverage test knows: a JSR and RTS, a
; JMP, a JMP (abs), a BRK and its RTI, a call into three bytes at the end of
; work RAM's window (each one ends the window), and a timer interrupt taken in
; a one-instruction loop whose handler returns past the loop.
        .include "huc6280.inc"

TIMER_RELOAD = $0C00
TIMER_START  = $0C01

        .segment "CODE"
reset:  program_init
        jsr sub
        jmp skip
skip:   jmp (vector)
ind:    brk
        .byte $00               ; BRK's signature byte: RTI returns past it
back:   lda #$EA                ; NOP, NOP, RTS at $3FFD-$3FFF
        sta $3FFD
        sta $3FFE
        lda #$60
        sta $3FFF
        jsr $3FFD
        stz TIMER_RELOAD
        lda #$03                ; only the timer may interrupt
        sta IRQ_DISABLE
        lda #$01
        sta TIMER_START
        cli
wait:   bra wait
after:
        program_done

sub:    rts

brk_handler:
        rti

; Stops the timer and makes the RTI return to `after`.
timer_handler:
        sta IRQ_ACK
        stz TIMER_START
        tsx
        lda #<after
        sta $2102,x
        lda #>after
        sta $2103,x
        rti

vector: .word ind

        .segment "VECTORS"
        .word brk_handler, brk_handler, timer_handler, brk_handler, reset
