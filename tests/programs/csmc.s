; Code that changes while it runs, for the compiled-code tests (side file
; tests/compiled/emit/csmc.emit): three overlays copied in turn to $3000 in
; work RAM (two of them compiled, so that a variant chain picks the one in
; RAM, the third never compiled), a loop count and a jump target rewritten
; by the program and read as live operands, an immediate rewritten in the
; running piece, all under the timer interrupt.
.include "huc6280.inc"

OVERLAY      = $3000
OVERLAY_SIZE = 32

.segment "ZEROPAGE"
count:  .res 1
flag:   .res 1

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
        tii ovl_a_src, OVERLAY, OVERLAY_SIZE
        jsr OVERLAY
        fold
        tii ovl_b_src, OVERLAY, OVERLAY_SIZE
        jsr OVERLAY
        fold
        tii ovl_c_src, OVERLAY, OVERLAY_SIZE
        jsr OVERLAY
        fold
        ; A loop whose count is rewritten every pass (live operand).
        lda iter
        and #$0F
        ora #$01
        sta live_count + 1
        nop
live_count:
        ldx #$05
wait:   dex
        bne wait
        ; A jump whose target is rewritten (live operand, both bytes).
        lda iter
        and #$01
        bne use_r1
        lda #<r0
        ldy #>r0
        bra set_jmp
use_r1: lda #<r1
        ldy #>r1
set_jmp:
        sta live_jmp + 1
        sty live_jmp + 2
        nop
live_jmp:
        jmp r0
r0:     lda #$10
        bra joined
r1:     lda #$20
joined: fold
        ; An immediate rewritten in the running piece (not live: the piece
        ; refuses until it is restored).
        lda iter
        sta smc_imm + 1
        nop
smc_imm:
        lda #$00
        fold
        stz smc_imm + 1
        ; A zero-page address rewritten under BBS (live operand).
        lda iter
        and #$01
        clc
        adc #<count
        sta live_bbs + 1
        lda iter
        sta count
        sta flag
        nop
live_bbs:
        bbs0 count, bit_set
        lda #$01
        bra bit_done
bit_set:
        lda #$02
bit_done:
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

; The overlays, assembled to run at $3000.
ovl_a_src:
.org OVERLAY
ovl_a:
        ldx #24
@l:     inc ocount
        dex
        bne @l
        lda #$0A
        rts
.reloc
        .res OVERLAY_SIZE - (* - ovl_a_src), $EA
ovl_b_src:
.org OVERLAY
ovl_b:
        ldx #16
@l:     dec ocount
        dex
        bne @l
        lda #$0B
        rts
.reloc
        .res OVERLAY_SIZE - (* - ovl_b_src), $EA
ovl_c_src:
.org OVERLAY
ovl_c:
        ldy #8
@l:     inc ocount
        dey
        bne @l
        lda #$0C
        rts
.reloc
        .res OVERLAY_SIZE - (* - ovl_c_src), $EA

.segment "BOOT"
reset:
        program_init
        lda #$80
        tam #$04
        jmp main

.segment "VECTORS"
        .word other_irq
        .word other_irq
        .word timer_handler
        .word other_irq
        .word reset
