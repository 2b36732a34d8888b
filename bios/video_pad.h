// The video, sprite and joypad services' parts that the vertical-blank
// handler runs too: the joypad reader and the palette command runner.
#pragma once
#include <cstdint>

struct Console;

// Reads the five pads through $1000 into the held, pressed and previous
// bytes, every access charged. Returns 1 when the soft-reset combination
// (SELECT newly pressed with exactly SELECT and RUN held, on a pad of the
// pad mask) sent PC to the soft-reset vector; the caller then must not
// return or set PC itself. 0 otherwise, with Y = 5 and C, Z set.
int sbios_read_pads(Console* console);

// Runs the palette command of $221F-$2225 (read or write of the background
// and sprite halves of the VCE palette) in bulk mode, then clears the
// request; the caller's bulk mode is restored at the end.
void sbios_colorcmd_body(Console* console);
