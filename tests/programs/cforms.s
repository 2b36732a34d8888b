; Every instruction form of the compiled code, run from CD RAM in an endless
; loop under the timer interrupt, for the compiled-code tests (side file
; tests/compiled/emit/cforms.emit). Results are folded into sum and sum + 1;
; the tests compare whole consoles, so the values need not be checked here.
; Exits it makes on purpose: TAM, stores to the I/O page, to the running
; piece's own page and to its code (self-modifying), an instruction that
; straddles $7FFF/$8000 entered while MPR4 maps another bank, live operands
; and a live branch rewritten to another target.
.include "huc6280.inc"

TIMER_RELOAD = $0C00
TIMER_CTRL   = $0C01
JOYPAD       = $1000

.segment "ZEROPAGE"
zv:     .res 8                  ; zero-page values
zp_ptr: .res 2                  ; pointer to buf
zp_tab: .res 8                  ; pointers for (zp,X)
tmp:    .res 1
bits:   .res 1
wrapped:.res 1

.segment "BSS"
sum:    .res 2
iter:   .res 1
tcount: .res 1
buf:    .res 64
dst:    .res 64
vec:    .res 2                  ; JMP (abs) target
vtab:   .res 4                  ; JMP (abs,X) targets

; Folds A and the status into sum. Keeps X and Y.
.macro fold
        php
        eor sum
        sta sum
        pla
        eor sum + 1
        rol a
        sta sum + 1
.endmacro

TIMER_RELOAD_VALUE = 4

.segment "CODE"
main:
        lda #TIMER_RELOAD_VALUE
        sta TIMER_RELOAD
        lda #1
        sta TIMER_CTRL
        lda #$03                ; only the timer may interrupt
        sta IRQ_DISABLE
        ldx #0
init:   txa
        sta buf,x
        eor #$5A
        sta dst,x
        inx
        cpx #64
        bne init
        lda #<buf
        sta zp_ptr
        lda #>buf
        sta zp_ptr + 1
        ldx #0
itab:   lda #<(buf + 8)
        sta zp_tab,x
        lda #>(buf + 8)
        sta zp_tab + 1,x
        inx
        inx
        cpx #8
        bne itab
        lda #<jmp_ind_target
        sta vec
        lda #>jmp_ind_target
        sta vec + 1
        lda #<jmp_x_a
        sta vtab
        lda #>jmp_x_a
        sta vtab + 1
        lda #<jmp_x_b
        sta vtab + 2
        lda #>jmp_x_b
        sta vtab + 3
        cli
loop:
        jsr loads_stores
        jsr alu_forms
        jsr rmw_forms
        jsr bit_forms
        jsr branch_forms
        jsr stack_forms
        jsr special_forms
        jsr exit_forms
        inc iter
        jmp loop

; ---------------------------------------------------------------------------
loads_stores:
        ldx iter
        txa
        and #$07
        tax
        ldy #$03
        lda #$00
        fold
        lda #$80
        fold
        lda zv
        fold
        lda zv,x
        fold
        lda a:buf
        fold
        lda buf,x
        fold
        lda buf,y
        fold
        lda (zp_ptr)
        fold
        lda (zp_tab,x)
        fold
        lda (zp_ptr),y
        fold
        ldx #$02
        ldx zv
        ldx zv,y
        ldx a:buf + 1
        ldx buf,y
        txa
        fold
        ldy #$04
        ldy zv
        ldy zv,x
        ldy a:buf + 2
        ldy buf,x
        tya
        fold
        ldx #$01
        ldy #$02
        lda iter
        sta zv
        sta zv,x
        sta a:buf + 40
        sta buf + 41,x
        sta buf + 42,y
        sta (zp_ptr)
        sta (zp_tab,x)
        sta (zp_ptr),y
        stx zv + 3
        stx zv + 3,y
        stx a:buf + 50
        sty zv + 4
        sty zv + 4,x
        sty a:buf + 51
        stz zv + 5
        stz zv + 5,x
        stz a:buf + 52
        stz buf + 53,x
        lda #$81
        tax
        tay
        txa
        tya
        fold
        tsx
        txs
        txa
        fold
        lda #$11
        ldx #$22
        ldy #$33
        sax
        say
        sxy
        fold
        txa
        fold
        tya
        fold
        cla
        clx
        cly
        fold
        ; abs,X crossing into the next slot: $3FF0 + $20 reads $4010 (MPR2).
        ldx #$20
        lda $3FF0,x
        fold
        rts

; ---------------------------------------------------------------------------
alu_forms:
        ldx #$02
        ldy #$01
        cld
        clc
        lda iter
        ora #$01
        ora zv
        ora zv,x
        ora a:buf + 3
        ora buf,x
        ora buf,y
        ora (zp_ptr)
        ora (zp_tab,x)
        ora (zp_ptr),y
        fold
        lda #$FF
        and #$7E
        and zv + 1
        and zv,x
        and a:buf + 7
        and buf,x
        and buf,y
        and (zp_ptr)
        and (zp_tab,x)
        and (zp_ptr),y
        fold
        lda iter
        eor #$A5
        eor zv
        eor zv,x
        eor a:buf + 9
        eor buf,x
        eor buf,y
        eor (zp_ptr)
        eor (zp_tab,x)
        eor (zp_ptr),y
        fold
        clc
        lda iter
        adc #$37
        adc zv
        adc zv,x
        adc a:buf + 11
        adc buf,x
        adc buf,y
        adc (zp_ptr)
        adc (zp_tab,x)
        adc (zp_ptr),y
        fold
        sec
        lda iter
        sbc #$13
        sbc zv
        sbc zv,x
        sbc a:buf + 13
        sbc buf,x
        sbc buf,y
        sbc (zp_ptr)
        sbc (zp_tab,x)
        sbc (zp_ptr),y
        fold
        lda iter
        cmp #$40
        fold
        cmp zv
        fold
        cmp zv,x
        cmp a:buf + 5
        cmp buf,x
        cmp buf,y
        cmp (zp_ptr)
        cmp (zp_tab,x)
        cmp (zp_ptr),y
        fold
        ldx iter
        cpx #$80
        cpx zv
        cpx a:buf + 6
        ldy iter
        cpy #$10
        cpy zv + 1
        cpy a:buf + 7
        fold
        ; Decimal mode.
        sed
        clc
        lda #$19
        adc #$23
        fold
        sec
        lda #$00
        sbc #$01
        fold
        lda iter
        and #$0F
        sta tmp
        clc
        lda #$45
        adc tmp
        sbc tmp
        cld
        fold
        ; T mode: the zero-page byte at X is the first operand and the result.
        ldx #tmp
        lda #$0F
        sta tmp
        lda #$77
        set
        ora #$30
        set
        and #$3C
        set
        eor zv
        clc
        set
        adc #$11
        sed
        set
        adc #$01
        cld
        fold
        lda tmp
        fold
        rts

; ---------------------------------------------------------------------------
rmw_forms:
        ldx #$01
        lda iter
        sta zv + 6
        sta a:buf + 20
        sta buf + 21
        asl zv + 6
        asl zv + 6,x
        asl a:buf + 20
        asl buf + 20,x
        lsr zv + 6
        lsr zv + 6,x
        lsr a:buf + 20
        lsr buf + 20,x
        rol zv + 6
        rol zv + 6,x
        rol a:buf + 20
        rol buf + 20,x
        ror zv + 6
        ror zv + 6,x
        ror a:buf + 20
        ror buf + 20,x
        inc zv + 6
        inc zv + 6,x
        inc a:buf + 20
        inc buf + 20,x
        dec zv + 6
        dec zv + 6,x
        dec a:buf + 20
        dec buf + 20,x
        lda zv + 6
        fold
        lda iter
        asl a
        lsr a
        rol a
        ror a
        inc a
        dec a
        fold
        inx
        iny
        dex
        dey
        txa
        fold
        rts

; ---------------------------------------------------------------------------
bit_forms:
        ldx #$01
        lda iter
        sta bits
        bit #$C0
        fold
        bit bits
        fold
        bit zv,x
        bit a:buf + 4
        bit buf,x
        fold
        tst #$81, bits
        fold
        tst #$42, a:buf + 9
        fold
        tst #$18, zv,x
        tst #$24, buf,x
        fold
        lda #$0C
        tsb bits
        tsb a:buf + 30
        trb bits
        trb a:buf + 31
        fold
        rmb0 bits
        rmb1 bits
        rmb2 bits
        rmb3 bits
        rmb4 bits
        rmb5 bits
        rmb6 bits
        rmb7 bits
        smb0 bits
        smb1 bits
        smb2 bits
        smb3 bits
        smb4 bits
        smb5 bits
        smb6 bits
        smb7 bits
        lda bits
        fold
        clc
        sec
        clv
        sed
        cld
        nop
        fold
        rts

; ---------------------------------------------------------------------------
branch_forms:
        lda iter
        and #$03
        sta bits
        cmp #$02                ; C, Z and N vary with iter
        bpl b1
        nop
b1:     bmi b2
        nop
b2:     bvc b3
        nop
b3:     bvs b4
        nop
b4:     bcc b5
        nop
b5:     bcs b6
        nop
b6:     bne b7
        nop
b7:     beq b8
        nop
b8:     bra b9
        nop
b9:     bbr0 bits, c0
        nop
c0:     bbr1 bits, c1
        nop
c1:     bbr2 bits, c2
c2:     bbr3 bits, c3
c3:     bbr4 bits, c4
c4:     bbr5 bits, c5
c5:     bbr6 bits, c6
c6:     bbr7 bits, c7
c7:     bbs0 bits, d0
        nop
d0:     bbs1 bits, d1
        nop
d1:     bbs2 bits, d2
d2:     bbs3 bits, d3
d3:     bbs4 bits, d4
d4:     bbs5 bits, d5
d5:     bbs6 bits, d6
d6:     bbs7 bits, d7
d7:     ; A backward loop inside the region.
        ldx #$08
back:   dex
        bne back
        jmp jmp_abs_target
        nop
jmp_abs_target:
        jmp (vec)
jmp_ind_target:
        lda iter
        and #$01
        asl a
        tax
        jmp (vtab,x)
jmp_x_a:
jmp_x_b:
        bsr sub_bsr
        jsr sub_jsr
        fold
        rts

sub_bsr:
        lda #$42
        rts

sub_jsr:
        lda #$24
        rts

; ---------------------------------------------------------------------------
stack_forms:
        lda #$12
        ldx #$34
        ldy #$56
        pha
        phx
        phy
        php
        plp
        ply
        plx
        pla
        fold
        ; RTI to a return frame made by hand.
        lda #>rti_back
        pha
        lda #<rti_back
        pha
        php
        rti
rti_back:
        ; BRK through the IRQ2/BRK vector, whose handler returns with RTI.
        brk
        .byte $EA               ; the byte BRK skips
brk_back:
        sei
        cli
        lda #$08
        tma #$40                ; A = MPR6
        fold
        rts

; ---------------------------------------------------------------------------
special_forms:
        st0 #$00                ; VDC MAWR = 0
        st1 #$00
        st2 #$00
        st0 #$02                ; VWR: a VRAM word
        st1 #$34
        st2 #$12
        csh
        lda iter
        csl
        ; Block transfers, short ones.
        tii buf, dst, 8
        tdd buf + 15, dst + 31, 8
        tin buf, dst + 40, 4
        tia buf + 8, dst + 48, 6
        tai buf + 16, dst + 56, 6
        lda dst + 3
        fold
        rts

; ---------------------------------------------------------------------------
exit_forms:
        lda #$84
        tam #$40                ; ends the region (same mapping)
        nop
        sta JOYPAD              ; I/O store: the run goes on
        nop
        lda iter
        sta own_data            ; a byte of this piece's page: write check
        nop
        ; Self-modifying: rewrite the immediate of smc_imm, then run it.
        and #$01
        sta smc_imm + 1
        nop
smc_imm:
        lda #$00
        fold
        lda #$00
        sta smc_imm + 1         ; restored: compiled again next time
        ; Live immediate: rewritten every pass, read when it runs.
        lda iter
        sta live_imm + 1
        nop
live_imm:
        lda #$00
        fold
        ; Live branch: its displacement alternates between two targets.
        lda iter
        and #$01
        beq lb_a
        lda #(lb_t2 - (live_bra + 2))
        bra lb_set
lb_a:   lda #(lb_t1 - (live_bra + 2))
lb_set: sta live_bra + 1
        nop
live_bra:
        bra lb_t1
lb_t1:  nop
lb_t2:  nop
        ; The straddling instruction, with MPR4 = $82 and then $83.
        jsr straddle
        lda #$83
        tam #$10
        jsr straddle
        lda #$82
        tam #$10
        jmp rom_tail            ; out of the region: ROM has no compiled code
own_data:
        .byte 0

.segment "W3CODE"
w3_unused:
        rts

; LDA abs at $7FFE: its last byte lies at $8000, in the next window.
.segment "W3END"
straddle:                       ; $7FFB
        nop
        nop
        nop
        .byte $AD, <(buf + 1)

.segment "W4CODE"
        .byte >(buf + 1)
        rts

; ---------------------------------------------------------------------------
.segment "BOOT"
reset:
        program_init
        lda #$84
        tam #$40
        lda #$81
        tam #$08
        lda #$82
        tam #$10
        jmp main

rom_tail:
        rts

.segment "CODE"
timer_handler:
        pha
        sta IRQ_ACK
        inc tcount
        pla
        rti
other_irq:
        rti

.segment "VECTORS"
        .word other_irq         ; IRQ2 / BRK
        .word other_irq         ; IRQ1
        .word timer_handler     ; timer
        .word other_irq         ; NMI
        .word reset
