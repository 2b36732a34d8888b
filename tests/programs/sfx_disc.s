; The sound fixture disc: a stand-in for a game as the launcher's effect
; recorder meets it. Booted by the synthetic BIOS, it starts the sound driver
; in vertical-blank mode with a first track table, waits for RUN after frame
; 2,300 of its own count (so the recorder's late RUN window or its pulse
; starts it) and, 100 frames later (the game loading), installs its own track
; table, as the game does when it starts. Its effect tracks $10-$2F each play a square tone on channel 0:
; $13 for 20 frames, $12 for 50, $17 for 10 and every other one for 4; a
; music track $30 holds one note for 32 s, then three more.
; The 2,300 is the word at run_after, which tests may patch to shorten the
; boot; with the byte at autoplay patched to non-zero the disc installs its
; table and starts the music track at once. Labels: entry, wait_run,
; started, run_after, autoplay.
        .include "huc6280.inc"

PSG_BIOS   = $E0D8
EX_VSYNC   = $E07B
EX_DSPON   = $E096
ARGS       = $F8            ; zero page $20F8-$20FF
PAD_HELD   = $2228
PAD_RUN    = $08

        .zeropage
count:    .res 2

; Calls driver function fn with A = lo and $20F9 = hi.
.macro driver fn, lo, hi
        lda #lo
        sta <ARGS
        lda #hi
        sta <ARGS + 1
        lda #fn
        sta <ARGS + 7
        jsr PSG_BIOS
.endmacro

        .segment "RODATA"
run_after:
        .word 2300
autoplay:
        .byte 0
; The table the driver starts with: no track is ever taken from it.
first_table:
        .word 0
; The game's envelopes, numbered from 16: one that holds volume 31.
envelopes:
        .word env_flat
env_flat:
        .byte $FC, $00, $7C, $00, $00, $00, $FF
; The game's own table: effect tracks $00-$2F and a music track $30.
game_table:
        .repeat $31, i
        .if i = $12
        .word header_50
        .elseif i = $13
        .word header_20
        .elseif i = $17
        .word header_10
        .elseif i = $30
        .word header_music
        .else
        .word header_4
        .endif
        .endrepeat
; Tracks on channel 0: full balance, the flat envelope, a length unit
; and one note of (nibble + 1) x unit frames, then the end.
header_20: .byte $81
        .word data_20
header_50: .byte $81
        .word data_50
header_10: .byte $81
        .word data_10
header_4: .byte $81
        .word data_4
header_music: .byte $01
        .word data_music
data_20: .byte $DD, $FF, $E6, $10, $D0, $0A, $11, $FF
data_50: .byte $DD, $FF, $E6, $10, $D0, $0A, $14, $FF
data_10: .byte $DD, $FF, $E6, $10, $D0, $0A, $10, $FF
data_4:  .byte $DD, $FF, $E6, $10, $D0, $04, $10, $FF
; The music track: one note held for 32 s (eight notes of 240 frames), then
; three higher ones.
data_music: .byte $DD, $FF, $E6, $10, $D0, $0F, $1F, $1F, $1F, $1F, $1F, $1F, $1F, $1F, $3F, $5F, $8F, $FF

        .code
entry:
        driver 2, 2, 0                          ; both sets
        driver 0, 1, 0                          ; vertical-blank mode, still stopped
        driver 6, <envelopes, >envelopes
        driver 4, <first_table, >first_table
        stz <count
        stz <count + 1
        jsr EX_DSPON
        cli
        lda autoplay
        beq wait_run
        driver 4, <game_table, >game_table
        driver 11, $30, 0                       ; the music track
        bra started
wait_run:
        jsr EX_VSYNC
        inc <count
        bne :+
        inc <count + 1
:       lda <count + 1                          ; count >= run_after?
        cmp run_after + 1
        bcc wait_run
        bne :+
        lda <count
        cmp run_after
        bcc wait_run
:       lda PAD_HELD
        and #PAD_RUN
        beq wait_run
        ldx #100
:       jsr EX_VSYNC
        dex
        bne :-
        driver 4, <game_table, >game_table
started:
        jsr EX_VSYNC
        bra started
