; Branches: each conditional branch taken and not taken (1 / 0 in results),
; BBR/BBS, BSR with its pushed return address, and relative branches that
; wrap across $FFFF in both directions.
.include "huc6280.inc"

.segment "BSS"
results: .res 48

; Leaves 1 at results + idx when the branch is taken, else 0. Flags must be
; set just before: LDA changes N and Z but not C and V.
.macro taken insn, idx
        .local yes, over
        insn yes
        lda #0
        bra over
yes:    lda #1
over:   sta results + idx
.endmacro

.macro bit_taken insn, idx
        .local yes, over
        insn $10, yes
        lda #0
        bra over
yes:    lda #1
over:   sta results + idx
.endmacro

.segment "CODE"
reset:
        program_init

        clc
        taken bcc, 0
        taken bcs, 1
        sec
        taken bcs, 2
        taken bcc, 3
        lda #0
        taken beq, 4
        lda #0
        taken bne, 5
        lda #0
        taken bpl, 6
        lda #0
        taken bmi, 7
        lda #$80
        taken bmi, 8
        lda #$80
        taken bpl, 9
        lda #$80
        taken bne, 10
        lda #$80
        taken beq, 11
        clv
        taken bvc, 12
        taken bvs, 13
        bit #$40
        taken bvs, 14
        taken bvc, 15

        lda #$A5                ; %1010_0101
        sta $10
        bit_taken bbr0, 16
        bit_taken bbs0, 17
        bit_taken bbr1, 18
        bit_taken bbs1, 19
        bit_taken bbr6, 20
        bit_taken bbs6, 21
        bit_taken bbr7, 22
        bit_taken bbs7, 23

        ; BSR pushes the address of its last byte, like JSR.
bsr_site:
        bsr subroutine
        lda #$B0
        sta results + 26

        ; Map the second bank at $0000 and branch across $FFFF.
        tma #$80
        inc a
        tam #$01
        jmp wrap_forward
wrap_done:
        program_done

subroutine:
        tsx
        lda $2101,x
        sta results + 24
        lda $2102,x
        sta results + 25
        rts

.segment "WRAPHIGH"
wrap_forward:
        branch_wrap $80, wrap_low       ; BRA $FFE2 + $1E = $0000
wrap_back:
        lda #$B2
        sta results + 28
        jmp wrap_done

.segment "WRAPLOW"
wrap_low:
        lda #$B1
        sta results + 27
        clc
        branch_wrap $90, wrap_back      ; BCC back to $FFE2

.segment "VECTORS"
        .word reset, reset, reset, reset, reset
