; Reads disc sector 1 into CD RAM bank $80 (seen at $4000) by driving the SCSI
; registers and calls the code there. Copies that code to $4800 with TII and to
; $4C00 through X (LDA, TAX, LDA #0, TXA, STA) and calls both copies. Last it
; changes the first operand at $4000 with a store and calls it again.
        .include "huc6280.inc"

CD_SIGNALS = $1800
CD_DATA    = $1801
CD_ACK     = $1802
CD_AUTO    = $1808

        .zeropage
ptr:    .res 2

        .segment "CODE"
reset:  program_init
        lda #$80
        tam #$04                ; CD RAM bank $80 at $4000
        stz ptr
        lda #$40
        sta ptr + 1
        lda #$81                ; select the drive
        sta CD_SIGNALS
        ldx #0
cmd:    lda CD_SIGNALS          ; REQ in the command phase
        and #$F8
        cmp #$D0
        bne cmd
        lda read6,x
        sta CD_DATA
        jsr handshake
        inx
        cpx #6
        bne cmd
        ldy #0
poll:   lda CD_SIGNALS
        and #$F8
        cmp #$C8                ; a data byte waiting
        beq byte
        cmp #$D8                ; status
        beq status
        bra poll
byte:   lda CD_AUTO             ; the read acknowledges the byte
        sta (ptr),y
        iny
        bne poll
        inc ptr + 1
        bra poll
status: lda CD_DATA
        jsr handshake
msg:    lda CD_SIGNALS
        and #$F8
        cmp #$F8
        bne msg
        lda CD_DATA
        jsr handshake
free:   lda CD_SIGNALS
        bne free
loaded: jsr $4000
back0:        tii $4000, $4800, 11
        ldy #0
copy:   lda $4000,y
        tax
        lda #0
        txa
        sta $4C00,y
        iny
        cpy #11
        bne copy
        jsr $4800
back1:  jsr $4C00
back2:  lda #$34
        sta $4001
        jsr $4000
        program_done

; ACK, wait for REQ to drop, release ACK.
handshake:
        lda #$80
        sta CD_ACK
hs:     lda CD_SIGNALS
        and #$40
        bne hs
        stz CD_ACK
        rts

read6:  .byte $08, $00, $00, $01, $01, $00

        .segment "VECTORS"
        .word reset, reset, reset, reset, reset
