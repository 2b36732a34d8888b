; The fixture "game" disc for the game-knowledge tests. Boot reads the
; game's banks $80-$86 from the disc into CD RAM with the BIOS's cd_read, as
; the game does, maps bank $80 at MPR2 and $81 at MPR3 and runs a per-frame
; script on the BIOS's vertical-blank wait. The hook sites sit at the game's
; addresses; the tests' signature tables are read from these labels, so a
; table and the code cannot disagree.
; Script, counted in the game's own frames (zero page $2000, from the end
; of boot's reads, about 46 console frames): frame 2 passes the loader and
; starts program 4; frame 30 passes the loader again and starts program 8;
; from then on every frame passes the CD fade site.
; Labels: entry, game_main, frame_loop, loader_site, program_start_site,
; cd_fade_site, boot_failed.
        .include "huc6280.inc"

CD_READ    = $E009
EX_VSYNC   = $E07B
EX_DSPON   = $E096
ARGS       = $F8            ; zero page $20F8-$20FF

GAME_BANKS = 7              ; $80-$86
GAME_SECTOR = 4             ; where bank $80 starts on the disc

        .zeropage
frame:    .res 2
program:  .res 1
scratch:  .res 1

        .code
entry:  ; 28 sectors into banks $80-$86 through MPR2.
        lda #GAME_BANKS * 4
        sta <ARGS + 0
        stz <ARGS + 1
        lda #$80
        sta <ARGS + 2
        stz <ARGS + 3
        stz <ARGS + 4
        stz <ARGS + 5
        lda #GAME_SECTOR
        sta <ARGS + 6
        lda #2
        sta <ARGS + 7
        jsr CD_READ
        cmp #0
        bne boot_failed
        lda #$80
        tam #$04
        lda #$81
        tam #$08
        jmp game_main
boot_failed:
        bra boot_failed

; ---------------------------------------------------------------- bank $80
        .segment "B80"
        .org $4000
game_main:
        cli
        jsr EX_DSPON
frame_loop:
        jsr EX_VSYNC
        inc <frame
        bne :+
        inc <frame + 1
:       jsr frame_script
        bra frame_loop

        .res $40DC - *, $EA
loader_site:                ; the loader: 3 signature bytes
        stz $3A00
        rts

        .res $40E7 - *, $EA
program_start_site:         ; the program start with the program in A: 4 bytes
        sta <program
        nop
        rts

        .res $4244 - *, $EA
cd_fade_lead:               ; the CD fade event at $4247: 6 bytes from $4244
        ldx #$03
        nop
cd_fade_site:
        lda #$0F
        tax
        rts

        .res $4300 - *, $EA
frame_script:
        lda <frame + 1
        bne @program8
        lda <frame
        cmp #2
        bne :+
        jsr loader_site
        lda #4
        jmp program_start_site
:       cmp #30
        bne :+
        jsr loader_site
        lda #8
        jmp program_start_site
:       bcc @done
@program8:
        jsr cd_fade_lead
@done:  rts

; ---------------------------------------------------------------- bank $81
        .segment "B81"
        .org $6000
bank81: rts

; ---------------------------------------------------------------- bank $86
        .segment "B86"
        .org $6000
bank86: rts
