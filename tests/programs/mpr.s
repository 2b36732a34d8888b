; TAM / TMA and the mapping they make, CSH / CSL. The C++ test follows the
; speed and the master clocks from csh_at to speed_end.
.include "huc6280.inc"

.segment "BSS"
results: .res 32

.segment "CODE"
reset:
        program_init

        lda #$10
        tam #$04                ; MPR2 = $10
        lda #$21
        tam_mask $18                ; MPR3 = MPR4 = $21
        tma #$04
        sta results + 0
        tma #$10
        sta results + 1
        tma_mask $0C                ; the OR of MPR2 and MPR3
        sta results + 2
        lda #$99
        tma_mask $00                ; A = latch
        sta results + 3
        lda #$99
        tam_mask $00                ; no MPR, latch kept
        lda #$00
        tma_mask $00
        sta results + 4
        tma #$80
        sta results + 5
        tma #$02
        sta results + 6

        ; Bank $10 through MPR2 and MPR5, bank $21 through MPR3 and MPR4.
        lda #$5A
        sta $4000
        lda #$10
        tam #$20
        lda $A000
        sta results + 7
        lda #$6B
        sta $7FFF
        lda $9FFF
        sta results + 8

csh_at:
        csh
        nop
        csl
        nop
speed_end:
        program_done

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
