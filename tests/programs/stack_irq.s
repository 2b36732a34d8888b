; Stack instructions, BRK/RTI and hardware interrupts. The C++ test drives
; the interrupt lines: it stops at the labels arm_all, part_sei, sei_site,
; part_ack and ack_site and sets CpuState.irq_request there.
; Every hardware entry appends to the entry lists: the source (3 timer,
; 1 IRQ1, 2 IRQ2), Y at entry, the pushed P and P inside the handler.
.include "huc6280.inc"

.segment "BSS"
results:     .res 32
entry_count: .res 1
entry_src:   .res 8
entry_y:     .res 8
entry_p:     .res 8
entry_own_p: .res 8
mask:        .res 1             ; copy of the disable mask

; Handler start: saves A and X and appends one entry.
.macro enter source
        pha
        phx
        tsx
        lda $2103,x             ; the pushed P, above X and A
        ldx entry_count
        sta entry_p,x
        lda #source
        sta entry_src,x
        tya
        sta entry_y,x
        php
        pla
        sta entry_own_p,x
        inc entry_count
.endmacro

.macro leave
        plx
        pla
        rti
.endmacro

.segment "CODE"
reset:
        program_init
        clv

        ; Push and pull order.
        lda #$11
        pha
        ldx #$22
        phx
        ldy #$33
        phy
        pla
        plx
        ply
        sta results + 0
        stx results + 1
        sty results + 2
        ; PLA sets N and Z.
        lda #$00
        pha
        lda #$FF
        pla
        record_p results + 3
        ; PHP pushes B set; PLP gives P back.
        sed
        sec
        php
        tsx
        lda $2101,x
        sta results + 4
        cld
        clc
        plp
        record_p results + 5
        cld
        clc
        ; S wraps: a push at S = 0 writes $2100 and leaves S = $FF.
        ldx #$00
        txs
        lda #$5C
        pha
        tsx
        stx results + 6
        lda $2100
        sta results + 7
        pla
        sta results + 8
        tsx
        stx results + 9
        ldx #$FF
        txs
        ; JSR pushes the address of its last byte.
jsr_site:
        jsr subroutine
        ; BRK goes through the IRQ2 vector with B set in the pushed P.
        lda #$01                ; N and Z clear
        sed
brk_site:
        brk
        .byte $EA               ; BRK is two bytes long: this is skipped
        record_p results + 16   ; P after RTI: D back
        cld

        ; Priority, CLI latency and the instruction after RTI.
        stz mask
        stz IRQ_DISABLE
        clc
        clv
        sed
        ldy #$00
arm_all:                        ; the test raises timer, IRQ1 and IRQ2 here
        cli
        iny                     ; the timer is entered after this one
        iny                     ; IRQ1 after this one (RTI needs one)
        iny                     ; IRQ2 after this one
wait_all:
        lda entry_count
        cmp #3
        bne wait_all
        cld
        clc                     ; the CMP left C set

        ; A request pending when SEI starts is still entered after SEI.
        sei
part_sei:                       ; the test clears every line here
        stz mask
        stz IRQ_DISABLE
        cli
        ldy #$10
sei_site:                       ; the test raises IRQ1 here
        sei
        iny

        ; A timer request acknowledged by the instruction itself is not
        ; entered: a pending IRQ2 is entered instead.
part_ack:                       ; the test clears every line here
        stz mask
        stz IRQ_DISABLE
        cli
        lda #$55
        ldy #$20
ack_site:                       ; the test raises the timer and IRQ2 here
        sta IRQ_ACK
        nop
        sei
        program_done

subroutine:
        tsx
        lda $2101,x
        sta results + 10
        lda $2102,x
        sta results + 11
        rts

irq2_or_brk:
        pha
        phx
        tsx
        lda $2103,x
        and #$10
        bne on_brk
        plx
        pla
        enter 2
        lda mask
        ora #$01
        sta mask
        sta IRQ_DISABLE
        leave
on_brk:
        lda $2103,x             ; pushed P, PC low, PC high
        sta results + 12
        lda $2104,x
        sta results + 13
        lda $2105,x
        sta results + 14
        lda #$01                ; N and Z clear
        record_p results + 15   ; inside: I set, D clear
        leave

irq1:
        enter 1
        lda mask
        ora #$02
        sta mask
        sta IRQ_DISABLE
        leave

timer:
        enter 3
        sta IRQ_ACK
        leave

nmi:
        rti

.segment "VECTORS"
        .word irq2_or_brk, irq1, timer, nmi, reset
