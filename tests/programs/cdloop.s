; The hook benchmark's second workload: a card program that copies its main
; loop into CD RAM bank $80 at $4000 (MPR2) and runs it there, a loop full of
; STX zp ($86) and LDA (zp) ($B2), the two opcodes the fade hook looks at,
; matching no signature. Needs a CD unit for the CD RAM.
; Labels: reset, loop_code.
        .include "huc6280.inc"

        .zeropage
z0:     .res 1
z1:     .res 1
ptr:    .res 2

        .code
reset:  program_init
        csh
        lda #$80
        tam #$04
        stz <ptr
        lda #$30
        sta <ptr + 1
        tii loop_code, $4000, loop_end - loop_code
        jmp $4000

; Copied to $4000; only relative branches, so it runs where it lands.
loop_code:
@loop:  .repeat 12
        stx <z0
        lda (ptr)
        stx <z1
        lda (ptr)
        .endrepeat
        inx
        bra @loop
loop_end:

nothing: rti

        .segment "VECTORS"
        .word nothing   ; IRQ2
        .word nothing   ; IRQ1
        .word nothing   ; timer
        .word nothing   ; NMI
        .word reset     ; reset
