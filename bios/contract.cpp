#include <cstdio>

#include "bios/bios.h"
#include "console/console.h"
#include "console/cpu.h"

namespace {

inline void advance_now(CpuState* cpu, int32_t cycles) {
  int32_t clocks = cycles * kSpeedClocks[cpu->speed];
  if (clocks != 0 && cpu->advance) {
    cpu->advance(cpu->ctx, clocks);
    cpu->clocks_done += clocks;
    cpu->irq_pending = (cpu->p & kFlagI) ? 0 : static_cast<uint8_t>(cpu->irq_request & ~cpu->irq_disable);
  }
}

}  // namespace

void sbios_charge_access(Console* console, uint16_t logical) {
  CpuState* cpu = &console->cpu;
  const uint8_t bank = cpu->mpr[logical >> 13];
  // In bulk mode only I/O-page accesses are charged one by one.
  if (console->sbios_table && console->sbios_table->bulk_cycles && bank != 0xFF) return;
  const int32_t cycles = (logical >= 0x2000 && logical <= 0x20FF) ? 4 : 5;
  cpu->insn_cycles += cycles;
  advance_now(cpu, cycles);
}

void sbios_spend(Console* console, int32_t total_cycles) {
  CpuState* cpu = &console->cpu;
  int32_t rest = total_cycles - cpu->insn_cycles;
  // Chunks of at most 4 cycles keep interrupts and video close to where the
  // modelled code would see them.
  while (rest > 0) {
    int32_t chunk = rest < 4 ? rest : 4;
    cpu->insn_cycles += chunk;
    advance_now(cpu, chunk);
    rest -= chunk;
  }
}

void sbios_missing_routine(Console* console) {
  BiosRoutineMap* map = console->sbios_table;
  if (map && map->first_missing_pc == 0) {
    map->first_missing_pc = console->cpu.pc;
    std::fprintf(stderr, "Synthetic BIOS: the game called routine $%04X, which does not exist as a native routine.\n",
                 console->cpu.pc);
  }
  sbios_spend(console, 4);
}
