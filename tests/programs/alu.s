; Arithmetic and flags, binary and decimal. Each case leaves A (or the value
; under test) and the status at results + 2n, results + 2n + 1.
.include "huc6280.inc"

.segment "BSS"
results: .res 64

.segment "CODE"
reset:
        program_init

        ; Binary ADC.
        clc
        clv
        lda #$50
        adc #$50                ; signed overflow
        record results + 0
        sec
        lda #$FF
        adc #$00                ; carry in gives $100
        record results + 2
        clc
        lda #$80
        adc #$FF                ; carry out and overflow
        record results + 4

        ; Binary SBC.
        sec
        lda #$50
        sbc #$F0                ; borrow, no overflow
        record results + 6
        sec
        lda #$50
        sbc #$B0                ; borrow and overflow
        record results + 8
        clc
        lda #$05
        sbc #$05                ; carry clear borrows one more
        record results + 10

        ; Decimal ADC and SBC.
        sed
        clv
        clc
        lda #$99
        adc #$01
        record results + 12
        lda #$40
        bit #$40                ; V set: decimal ADC must keep it
        clc
        lda #$09
        adc #$01
        record results + 14
        clv
        sec
        lda #$00
        sbc #$01
        record results + 16
        sec
        lda #$42
        sbc #$15
        record results + 18
        cld

        ; Compares.
        lda #$40
        cmp #$41
        record results + 20
        ldx #$80
        cpx #$80
        php
        stx results + 22
        pla
        sta results + 23
        ldy #$01
        cpy #$FF
        php
        sty results + 24
        pla
        sta results + 25

        ; BIT immediate sets N and V from the operand.
        lda #$00
        bit #$C0
        record results + 26

        ; TSB / TRB: flags from the memory byte before the change, Z from the result.
        stz $10
        lda #$00
        tsb $10
        php
        lda $10
        sta results + 28
        pla
        sta results + 29
        lda #$C0
        sta $11
        lda #$0F
        tsb $11
        php
        lda $11
        sta results + 30
        pla
        sta results + 31
        lda #$0F
        sta $12
        lda #$FF
        trb $12
        php
        lda $12
        sta results + 32
        pla
        sta results + 33
        lda #$81
        sta $13
        lda #$01
        trb $13
        php
        lda $13
        sta results + 34
        pla
        sta results + 35

        ; Shifts and increments on A.
        lda #$81
        asl a
        record results + 36
        lda #$01
        lsr a
        record results + 38
        sec
        lda #$80
        rol a
        record results + 40
        clc
        lda #$01
        ror a
        record results + 42
        sec
        lda #$02
        ror a
        record results + 44
        sec
        lda #$FF
        inc a                   ; C kept
        record results + 46
        clc
        lda #$00
        dec a
        record results + 48

        program_done

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
