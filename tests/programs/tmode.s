; T mode: after SET, ORA/AND/EOR/ADC work on the zero-page byte at X and leave
; A alone. Each case leaves A, the status and the zero-page byte at
; results + 3n .. 3n + 2.
.include "huc6280.inc"

.segment "BSS"
results: .res 32

.segment "CODE"
reset:
        program_init

        lda #$0F
        sta $20
        lda #$F3
        sta $21
        lda #$0F
        sta $22
        lda #$7F
        sta $23
        lda #$19
        sta $24
        lda #$AA
        sta $25
        lda #$40
        sta $26

        ldx #$20
        lda #$F0
        set
        ora #$30
        php
        sta results + 0
        pla
        sta results + 1
        lda $20
        sta results + 2

        ldx #$21
        lda #$F0
        set
        and #$0F
        php
        sta results + 3
        pla
        sta results + 4
        lda $21
        sta results + 5

        ldx #$22
        lda #$F0
        set
        eor #$FF
        php
        sta results + 6
        pla
        sta results + 7
        lda $22
        sta results + 8

        ldx #$23
        lda #$F0
        clc
adc_at: set
        adc #$01                ; binary: 2 + 2 + 3 cycles with SET
adc_end:
        php
        sta results + 9
        pla
        sta results + 10
        lda $23
        sta results + 11

        ldx #$24
        lda #$F0
        sed
        clc
dadc_at:
        set
        adc #$01                ; decimal: one more cycle
dadc_end:
        php
        cld
        sta results + 12
        pla
        sta results + 13
        lda $24
        sta results + 14

        ; T lasts one instruction: the NOP takes it, the ORA works on A.
        ldx #$25
        lda #$F0
        set
        nop
        ora #$01
        php
        sta results + 15
        pla
        sta results + 16
        lda $25
        sta results + 17

        ; PHP right after SET pushes P with T already clear.
        set
        php
        pla
        sta results + 18

        ; SBC has no T mode.
        ldx #$26
        lda #$10
        sec
        set
        sbc #$01
        php
        sta results + 19
        pla
        sta results + 20
        lda $26
        sta results + 21

        program_done

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
