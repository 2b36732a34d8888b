#include <cstdio>

#include "bios/bios.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/cpu.h"

namespace {

// Bulk mode pays for RAM accesses in the path total; I/O-page accesses still
// cost their time where they happen, since the hardware reacts to them.
inline bool uncharged_in_bulk(const Console* console, uint16_t logical) {
  return console->sbios_table && console->sbios_table->bulk_cycles &&
         console->cpu.mpr[logical >> 13] != 0xFF;
}

}  // namespace

void sbios_charge_access(Console* console, uint16_t logical) {
  if (uncharged_in_bulk(console, logical)) return;
  cpu_charge_now(&console->cpu, (logical >= 0x2000 && logical <= 0x20FF) ? 4 : 5);
}

uint16_t sbios_read_word(Console* console, uint16_t logical) {
  CpuState* cpu = &console->cpu;
  const uint8_t lo = cpu_read(cpu, logical);
  sbios_charge_access(console, logical);
  const uint16_t next = static_cast<uint16_t>(logical + 1);
  const uint8_t hi = cpu_read(cpu, next);
  sbios_charge_access(console, next);
  return static_cast<uint16_t>(hi << 8 | lo);
}

void sbios_spend(Console* console, int32_t total_cycles) {
  CpuState* cpu = &console->cpu;
  int32_t rest = total_cycles - cpu->insn_cycles;
  if (rest <= 0) return;
  // When the whole rest only adds to the console's counts, so does every
  // chunk of it: one charge leaves the same state as the chunks.
  if (cpu->advance == console_advance && cpu->ctx == console) {
    const int32_t clocks = rest * static_cast<int32_t>(kSpeedClocks[cpu->speed & 1]);
    if (console_advance_quick(console, clocks)) {
      cpu->insn_cycles += rest;
      cpu->clocks_done += clocks;
      cpu_update_pending(cpu);
      return;
    }
  }
  while (rest > 0) {
    const int32_t chunk = rest < 4 ? rest : 4;
    cpu_charge_now(cpu, chunk);
    rest -= chunk;
  }
}

void sbios_rts(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t lo = cpu_pull(cpu);
  const uint8_t hi = cpu_pull(cpu);
  cpu->pc = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

void sbios_rti(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
  const uint8_t lo = cpu_pull(cpu);
  const uint8_t hi = cpu_pull(cpu);
  cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
}

void sbios_jsr(Console* console, uint16_t target, uint16_t return_address) {
  CpuState* cpu = &console->cpu;
  const uint16_t pushed = static_cast<uint16_t>(return_address - 1);
  cpu_push(cpu, static_cast<uint8_t>(pushed >> 8));
  cpu_push(cpu, static_cast<uint8_t>(pushed));
  cpu->pc = target;
}

void sbios_branch(Console* console, uint16_t branch_address, int taken, uint16_t target) {
  CpuState* cpu = &console->cpu;
  cpu_charge_now(cpu, taken ? 4 : 2);
  cpu->pc = taken ? target : static_cast<uint16_t>(branch_address + 2);
}

void sbios_bit(Console* console, uint8_t mask, uint16_t logical) {
  CpuState* cpu = &console->cpu;
  const uint8_t value = cpu_read(cpu, logical);
  sbios_charge_access(console, logical);
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagV | kFlagZ)) | (value & (kFlagN | kFlagV)) |
                                ((mask & value) == 0 ? kFlagZ : 0));
}

void sbios_tsb_trb(Console* console, uint16_t logical, int set) {
  CpuState* cpu = &console->cpu;
  const uint8_t value = cpu_read(cpu, logical);
  const uint8_t result = set ? static_cast<uint8_t>(value | cpu->a) : static_cast<uint8_t>(value & ~cpu->a);
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagV | kFlagZ)) | (value & (kFlagN | kFlagV)) |
                                (result == 0 ? kFlagZ : 0));
  cpu_write(cpu, logical, result);
  if (!uncharged_in_bulk(console, logical)) cpu_charge_now(cpu, 7);
}

void sbios_missing_routine(Console* console) {
  BiosRoutineMap* map = console->sbios_table;
  // Only the first report of a console's life is printed: a game stuck on a
  // missing routine would otherwise flood the log every step.
  if (map && map->first_missing_pc == 0) {
    map->first_missing_pc = console->cpu.pc;
    std::fprintf(stderr, "Synthetic BIOS: the game called routine $%04X, which does not exist.\n",
                 console->cpu.pc);
  }
  // PC stays: the console waits here, interrupts still taken between steps.
  sbios_spend(console, 4);
}
