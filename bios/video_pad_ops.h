// The small steps the video, sprite and joypad services are written in: one
// charged guest access, a load into A, a read-modify-write, cycles charged at
// once, a store of an immediate through the port-store path, and bulk mode.
#pragma once
#include <cstdint>

#include "bios/bios.h"
#include "console/bios_services.h"
#include "console/console.h"
#include "console/cpu.h"

// LDA abs: A and N, Z from the byte.
inline void sbios_vp_load_a(Console* console, uint16_t logical) {
  console->cpu.a = sbios_read_charged(console, logical);
  cpu_set_nz(&console->cpu, console->cpu.a);
}

// new = ((old & keep) | set) + add, both accesses charged; no flag change
// (the card uses RMB/SMB or works in A, whose flags later steps overwrite).
inline uint8_t sbios_vp_modify(Console* console, uint16_t logical, uint8_t keep, uint8_t set, uint8_t add = 0) {
  const uint8_t value = static_cast<uint8_t>(((sbios_read_charged(console, logical) & keep) | set) + add);
  sbios_write_charged(console, logical, value);
  return value;
}

inline void sbios_vp_bulk(Console* console) { console->sbios_table->bulk_cycles = 1; }

// ST1 / ST2 #value: two cycles counted, which the port-store callback hands
// to the hardware before the write, and one more it charges itself.
inline void sbios_vp_store_immediate(Console* console, uint16_t port, uint8_t value) {
  CpuState* cpu = &console->cpu;
  cpu->insn_cycles += 2;
  if (cpu->port_store) cpu->port_store(cpu->ctx, port, value);
}

// CMP / CPX / CPY: C = reg >= operand, Z = equal, N = bit 7 of the difference.
inline void sbios_vp_compare(CpuState* cpu, uint8_t reg, uint8_t operand) {
  const uint8_t diff = static_cast<uint8_t>(reg - operand);
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagZ | kFlagC)) | (diff & kFlagN) | (diff == 0 ? kFlagZ : 0) |
                                (reg >= operand ? kFlagC : 0));
}
