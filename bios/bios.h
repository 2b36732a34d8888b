// The operations every synthetic BIOS routine is built from: charging guest
// accesses, topping a step up to the modelled path's cycles, and the guest
// returns, calls, branches and bit tests the routines stand for.
//
// A routine reads and writes guest memory through CpuState.read/write and
// charges each access right after it; it ends each path with sbios_spend of
// the path total (the 4 cycles of a jump-table slot included). Routine state
// between blocks lives in guest RAM, the registers and the routine map only,
// so a console copy can resume between any two steps.
#pragma once
#include <cstdint>

#include "console/bios_services.h"
#include "console/console.h"
#include "console/cpu.h"

struct Console;

// One access at a logical address: 4 cycles in $2000-$20FF, else 5, the
// hardware advanced at once. Not charged at all in bulk mode unless the
// address's page maps the I/O bank $FF.
void sbios_charge_access(Console* console, uint16_t logical);
// Two charged reads, each through its own page's MPR; little-endian.
uint16_t sbios_read_word(Console* console, uint16_t logical);
// Tops the current step up to total_cycles in chunks of at most 4; a step
// whose accesses already charged more keeps what they charged.
void sbios_spend(Console* console, int32_t total_cycles);
// Guest RTS, RTI and JSR on the stack page (through MPR1), uncharged: their
// cycles are part of the path total.
void sbios_rts(Console* console);
void sbios_rti(Console* console);
void sbios_jsr(Console* console, uint16_t target, uint16_t return_address);
// A conditional branch at branch_address: 4 cycles taken, 2 not, charged at
// once; PC = target or branch_address + 2.
void sbios_branch(Console* console, uint16_t branch_address, int taken, uint16_t target);
// BIT of a memory byte against mask: Z from mask & value, N and V from the value.
void sbios_bit(Console* console, uint8_t mask, uint16_t logical);
// TSB (set != 0) or TRB of A at an absolute address: 7 cycles in one piece.
void sbios_tsb_trb(Console* console, uint16_t logical, int set);

// A guest read or write through the CPU callbacks, charged at once.
inline uint8_t sbios_read_charged(Console* console, uint16_t logical) {
  const uint8_t value = cpu_read(&console->cpu, logical);
  sbios_charge_access(console, logical);
  return value;
}

inline void sbios_write_charged(Console* console, uint16_t logical, uint8_t value) {
  cpu_write(&console->cpu, logical, value);
  sbios_charge_access(console, logical);
}
