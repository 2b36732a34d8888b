// The one-line fingerprint of a console at the end of a run, so that two runs
// of the same input can be compared.
#pragma once
#include <cstdint>

struct Console;

// CRC-32 over work RAM, VRAM, the 512 palette words, CD RAM (with a CD unit)
// and A, X, Y, S, P, PC low, PC high, in that order.
uint32_t console_state_crc(const Console* console);
