; Program overlays loaded into one CD RAM bank, for the variant-chain tests
; (side file tests/compiled/emit/cchain.emit). Bank $86 is mapped at $6000
; and the main loop copies four overlays in turn to $6000: A, B and C are
; compiled, U never was, so it is interpreted. Then two overlays P and Q go
; to $7000; their first page is the same code, their second differs, so at
; $7000 both compiled variants match whichever of the two is in RAM. Last, an
; instruction at $7FFF whose operand lies at $8000: compiled once with bank
; $84 mapped there and once with $85; both banks get the same bytes, and the
; mapping decides which variant may run. All of it runs under the timer
; interrupt.
.include "huc6280.inc"

OVERLAY   = $6000
OVL_SIZE  = 48
PAIR      = $7000
PAIR_SIZE = $120
EDGE      = $7FFF

.segment "ZEROPAGE"
count:  .res 1

.segment "BSS"
sum:    .res 2
iter:   .res 1
tcount: .res 1
ocount: .res 1

.macro fold
        php
        eor sum
        sta sum
        pla
        eor sum + 1
        rol a
        sta sum + 1
.endmacro

.segment "CODE"
main:
        lda #3
        sta $0C00
        lda #1
        sta $0C01
        lda #$03
        sta IRQ_DISABLE
        cli
loop:
        tii ovl_a_src, OVERLAY, OVL_SIZE
        jsr OVERLAY
        fold
        tii ovl_b_src, OVERLAY, OVL_SIZE
        jsr OVERLAY
        fold
        tii ovl_u_src, OVERLAY, OVL_SIZE
        jsr OVERLAY
        fold
        tii ovl_c_src, OVERLAY, OVL_SIZE
        jsr OVERLAY
        fold
        ; Q's bytes first: P, ahead of Q in the chain, runs its first page.
        tii ovl_q_src, PAIR, PAIR_SIZE
        jsr PAIR
        fold
        tii ovl_p_src, PAIR, PAIR_SIZE
        jsr PAIR
        fold
        lda #$84
        tam #$10
        tii edge_src, EDGE, 3
        lda #$85
        tam #$10
        tii edge_src, EDGE, 3
        lda iter
        and #$01
        ora #$84
        tam #$10
        jsr EDGE
        fold
        inc iter
        jmp loop

timer_handler:
        pha
        sta IRQ_ACK
        inc tcount
        pla
        rti
other_irq:
        rti

; The overlays, assembled to run where they are copied. Each one's first
; instruction differs, so that the variants' pieces at $6000 tell them apart.
ovl_a_src:
.org OVERLAY
        ldx #24
@l:     inc ocount
        dex
        bne @l
        lda iter
        adc #$0A
        rts
.reloc
        .res OVL_SIZE - (* - ovl_a_src), $EA
ovl_b_src:
.org OVERLAY
        ldy #16
@l:     dec ocount
        lda ocount
        sta count
        dey
        bne @l
        lda #$0B
        rts
.reloc
        .res OVL_SIZE - (* - ovl_b_src), $EA
ovl_c_src:
.org OVERLAY
        lda iter
        and #$07
        tax
        inx
@l:     asl ocount
        dex
        bne @l
        lda #$0C
        rts
.reloc
        .res OVL_SIZE - (* - ovl_c_src), $EA
ovl_u_src:
.org OVERLAY
        ldx #12
@l:     inc ocount
        inc ocount
        dex
        bne @l
        lda #$55
        rts
.reloc
        .res OVL_SIZE - (* - ovl_u_src), $EA

; P and Q: the same first page, a jump into the second page, which differs.
.macro pair_head
        .local head
        ldx #6
head:   inc ocount
        dex
        bne head
        jmp PAIR + $100
        .res $100 - (* - PAIR), $EA
.endmacro
ovl_p_src:
.org PAIR
        pair_head
        lda #$0D
        rts
.reloc
        .res PAIR_SIZE - (* - ovl_p_src), $EA
ovl_q_src:
.org PAIR
        pair_head
        ldy #3
@l:     dec ocount
        dey
        bne @l
        lda #$0E
        rts
.reloc
        .res PAIR_SIZE - (* - ovl_q_src), $EA

; Its operand byte lies in the bank mapped at $8000.
edge_src:
.org EDGE
        lda #$11
        rts
.reloc

.segment "BOOT"
reset:
        program_init
        lda #$80
        tam #$04
        lda #$86
        tam #$08
        jmp main

.segment "VECTORS"
        .word other_irq
        .word other_irq
        .word timer_handler
        .word other_irq
        .word reset
