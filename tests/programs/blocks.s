; Block transfers TII, TDD, TIN, TIA, TAI from a ROM pattern into work RAM,
; the registers and stack around them, and an overlapping TII.
.include "huc6280.inc"

.segment "BSS"
results: .res 48

.segment "RODATA"
pattern: .byte $01, $02, $03, $04, $05, $06, $07, $08

.segment "CODE"
reset:
        program_init

        lda #$A1
        ldx #$B2
        ldy #$C3
tii_at:
        tii pattern, results + 0, 8
tii_end:
        sta results + 26
        stx results + 27
        sty results + 28
        tsx
        stx results + 29
        lda $21FF               ; the pushes: Y, A, X from $21FF down
        sta results + 36
        lda $21FE
        sta results + 37
        lda $21FD
        sta results + 38

        tdd pattern + 7, results + 11, 4
        tin pattern, results + 16, 5
        tia pattern, results + 18, 5
        tai pattern, results + 20, 6

        ; A forward copy onto itself one byte on repeats the first byte.
        lda #$77
        sta results + 30
        tii results + 30, results + 31, 4

        program_done

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
