; Every addressing mode. Zero-page set-up goes through absolute stores to
; logical $20xx and results are read back with plain absolute loads, so that
; a mode under test is never checked only against itself.
.include "huc6280.inc"

.segment "BSS"
results: .res 64
jump_ptr = $23FF                ; JMP (abs) pointer straddling a page

.segment "RODATA"
table:  .byte $10, $11, $12, $13, $14, $15, $16, $17
        .byte $18, $19, $1A, $1B, $1C, $1D, $1E, $1F
jumps:  .word jump_wrong, jump_x

.segment "CODE"
reset:
        program_init

        ; Zero-page contents, stored as absolute logical addresses.
        lda #$A5
        sta $2010
        lda #$B6
        sta $2011
        lda #$6B
        sta $2030
        lda #<(table + 9)
        sta $2020
        lda #>(table + 9)
        sta $2021
        lda #<table
        sta $2050
        lda #>table
        sta $2051
        lda #<(table + 12)
        sta $20FF               ; (zp) at $FF takes its high byte from $00
        lda #>(table + 12)
        sta $2000
        lda #$F0
        sta $2040
        lda #$FF
        sta $2041               ; $FFF0 + Y wraps into page 0
        lda #$9E
        sta a:$0010             ; "a:" forces absolute: ca65 would pick zp
        lda #$9F
        sta a:$0011

        ; Loads.
        lda #$81
        sta results + 0
        lda $10
        sta results + 1
        ldx #$40
        lda $F0,x               ; zp,X wraps in the zero page
        sta results + 2
        lda table + 3
        sta results + 3
        ldx #5
        lda table,x
        sta results + 4
        ldy #7
        lda table,y
        sta results + 5
        ldx #$40
        lda ($E0,x)             ; pointer at ($E0 + $40) & $FF
        sta results + 6
        ldy #$0A
        lda ($50),y
        sta results + 7
        lda ($FF)
        sta results + 8
        ldy #$20
        lda ($40),y             ; $FFF0 + $20 = $0010
        sta results + 9
        ldx #$19
        lda $FFF8,x             ; wraps to $0011
        sta results + 10
        ldy #$F8
        ldx $18,y               ; zp,Y wraps to $10
        stx results + 11
        ldy #$0E
        ldx table,y
        stx results + 12
        ldx #$F2
        ldy $1F,x               ; wraps to $11
        sty results + 13
        ldx #$0D
        ldy table,x
        sty results + 14
        ldy table + $0B
        sty results + 15
        ldx $11
        stx results + 16

        ; Stores.
        lda #$C1
        ldx #$F3
        sta $1D,x               ; wraps to $10
        lda $2010
        sta results + 17
        ldx #$C2
        ldy #$E2
        stx $30,y               ; wraps to $12
        lda $2012
        sta results + 18
        ldy #$C3
        ldx #$E3
        sty $30,x               ; wraps to $13
        lda $2013
        sta results + 19
        lda #<(results + 20)
        sta $2060
        lda #>(results + 20)
        sta $2061
        ldx #$F0
        lda #$C4
        sta ($70,x)             ; pointer at $60
        lda #<results
        sta $2062
        lda #>results
        sta $2063
        ldy #21
        lda #$C5
        sta ($62),y
        lda #<(results + 22)
        sta $2064
        lda #>(results + 22)
        sta $2065
        lda #$C6
        sta ($64)
        ldy #23
        lda #$C7
        sta results,y

        ; STZ in its four modes, over bytes that were $EE.
        lda #$EE
        sta results + 24
        sta results + 25
        sta $2014
        sta $2015
        stz results + 24
        ldx #25
        stz results,x
        stz $14
        ldx #$05
        stz $10,x
        lda $2014
        sta results + 26
        lda $2015
        sta results + 27

        ; Read-modify-write in several modes.
        lda #$FF
        sta results + 28
        ldx #28
        inc results,x           ; abs,X
        lda #$00
        sta $2007
        ldx #$F0
        dec $17,x               ; zp,X wraps to $07
        lda $2007
        sta results + 29
        lda #$03
        sta $2018
        sec
        ror $2018               ; abs
        lda $2018
        sta results + 30
        lda #$02
        sta results + 31
        lsr results + 31
        lda #$40
        sta $2016
        asl $16                 ; zp
        lda $2016
        sta results + 32

        ; TST in its four modes and BIT zp,X / abs,X: only flags.
        clc
        tst #$3E, $10           ; $C1
        record_p results + 33
        tst #$01, results + 21  ; $C5
        record_p results + 34
        ldx #$F6
        tst #$7F, $20,x         ; wraps to $16 = $80
        record_p results + 35
        ldx #4
        tst #$04, table,x       ; $14
        record_p results + 36
        lda #$01
        ldx #$02
        bit table,x             ; $12
        record_p results + 37
        lda #$80
        ldx #$F6
        bit $20,x               ; $80
        record_p results + 38

        ; JMP (abs) reads the high byte from the next page; JMP (abs,X).
        lda #<jump_ind
        sta jump_ptr
        lda #>jump_ind
        sta jump_ptr + 1
        lda #$EE
        sta jump_ptr & $FF00    ; where a page-wrapping fetch would look
        jmp (jump_ptr)
jump_wrong:
        lda #$EE
        sta results + 39
        sta results + 40
        program_done
jump_ind:
        lda #$D1
        sta results + 39
        ldx #2
        jmp (jumps,x)
jump_x:
        lda #$D2
        sta results + 40
        jmp done

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
