// The pieces the ADPCM routines and the CD interrupt share: the busy test of
// the ADPCM unit, programming the last play again, and the counters of a
// continuous play. Guest accesses are charged as they happen; the calling
// block covers the rest of its path with sbios_spend.
#pragma once
#include <cstdint>

struct Console;

// ADPCM work area ($229D-$22AA).
constexpr uint16_t kAdStep = 0x229D;         // sectors of the refill in flight
constexpr uint16_t kAdRemain = 0x229E;       // 24-bit little-endian: sectors still to read
constexpr uint16_t kAdNext = 0x22A1;         // 24-bit big-endian: next sector, base added
constexpr uint16_t kAdRefillBusy = 0x22A4;   // 1 while the CD interrupt's refill read runs
constexpr uint16_t kAdRepeat = 0x22A5;
constexpr uint16_t kAdPlayLength = 0x22A6;   // word
constexpr uint16_t kAdPlayAddress = 0x22A8;  // word
constexpr uint16_t kAdPlayRate = 0x22AA;

// Tops the current step up to total_cycles in one piece (sbios_spend uses
// chunks of at most 4).
void sbios_spend_now(Console* console, int32_t total_cycles);
// X = end reached ($01) or the interface's half flag ($04); A = playing
// ($20 from the control register, else $08 from the status); Z from A.
// Returns the path's cycle part: 31, 36 or 41.
int32_t sbios_adpcm_status(Console* console);
// Address, length and rate of the last ad_play into the unit again.
void sbios_adpcm_program(Console* console);
// Next sector += step; remainder -= step. The remainder stops at zero rather
// than wrapping, so a stream shorter than the first load asks for nothing
// after it.
void sbios_adpcm_update_counters(Console* console);
void sbios_adpcm_clear_counters(Console* console);
