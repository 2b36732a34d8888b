// Pieces of the interrupt handlers that other BIOS routines share: saving
// the registers around a handler and the VDC word writes of the vertical
// blank.
#pragma once
#include <cstdint>

struct Console;

// Pushes A, then X, then Y on the stack page (through MPR1); no cycles of its
// own, they are part of the caller's path.
void sbios_push_axy(Console* console);
// Pulls Y, X, A, then returns from the interrupt (sbios_rti).
void sbios_pull_axy_rti(Console* console);
// The word at a guest address to the VDC data ports as a two-byte block
// transfer does: 29 cycles in four charged groups around the two port writes.
void sbios_vdc_write_word(Console* console, uint16_t address);
// ST0 #7 and the word at x, ST0 #8 and the word at y.
void sbios_vdc_write_scroll(Console* console, uint16_t address_x, uint16_t address_y);
