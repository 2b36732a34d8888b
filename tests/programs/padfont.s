; A card image for the input and menu font tests. Every vertical blank it
; copies the joypad into RAM: pad_last the byte of this frame, pad_seen the
; OR of every frame's byte. From vertical blank 40 on, the main loop writes a
; menu font block once into VRAM: the words 0..623 at word address $1C10 and
; 624..639 at $1F80, each word holding its own index.
; Labels: reset, vblank, main_loop, pad_last, pad_seen.
        .include "huc6280.inc"

VDC_SELECT = $0000
VDC_LOW    = $0002
VDC_HIGH   = $0003
JOYPAD     = $1000
BLOCK_AT_FRAME = 40

        .zeropage
frames:     .res 2
word:       .res 2
directions: .res 1
written:    .res 1

        .bss
pad_last:   .res 1
pad_seen:   .res 1

        .code
reset:  program_init
        csh
        stz frames
        stz frames + 1
        stz written
        stz pad_last
        stz pad_seen
        vdc_game_timing
        ; VDC control = background + vblank IRQ
        st0 #$05
        st1 #$88
        st2 #$00
        ; IRQ2 and the timer stay off
        lda #$05
        sta IRQ_DISABLE
        cli
main_loop:
        lda written
        bne main_loop
        lda frames + 1
        bne write
        lda frames
        cmp #BLOCK_AT_FRAME
        bcc main_loop
        ; the handler never selects a VDC register, so the data port stays
        ; selected while it runs
write:  st0 #$00
        st1 #$10
        st2 #$1C
        st0 #$02
        stz word
        stz word + 1
tiles:  lda word
        sta a:VDC_LOW
        lda word + 1
        sta a:VDC_HIGH
        inc word
        bne :+
        inc word + 1
:       lda word + 1
        cmp #$02
        bne tiles
        lda word
        cmp #$70
        bne tiles
        st0 #$00
        st1 #$80
        st2 #$1F
        st0 #$02
cursor: lda word
        sta a:VDC_LOW
        lda word + 1
        sta a:VDC_HIGH
        inc word
        lda word
        cmp #$80
        bne cursor
        inc written
        bra main_loop

vblank: pha
        lda a:VDC_SELECT       ; acknowledge
        inc frames
        bne :+
        inc frames + 1
        ; directions in the high nibble (SEL 1), buttons in the low one
        ; (SEL 0); a pressed button reads 0
:       lda #$01
        sta JOYPAD
        lda JOYPAD
        and #$0F
        eor #$0F
        asl a
        asl a
        asl a
        asl a
        sta directions
        stz JOYPAD
        lda JOYPAD
        and #$0F
        eor #$0F
        ora directions
        sta pad_last
        ora pad_seen
        sta pad_seen
        pla
        rti

nothing: rti

        .segment "VECTORS"
        .word nothing   ; IRQ2
        .word vblank    ; IRQ1
        .word nothing   ; timer
        .word nothing   ; NMI
        .word reset     ; reset
