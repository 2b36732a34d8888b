// The console's bus as the interpreter reaches it inline: ROM and work RAM
// pages without a call, everything else through the exact out-of-line paths
// of bus.cpp. The interpreter takes this route only when the CPU's callbacks
// are the console's own and no coverage map is attached (decided once per
// step); it makes the same accesses, in the same order, with the same page
// write counts, as bus_read_callback and bus_write_callback.
#pragma once
#include <cstdint>

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_step.h"

// The 8 KiB page of plain memory at a bank: a ROM page, work RAM (mirrored
// over $F8-$FB) or a CD RAM page; null for everything else (I/O, save RAM,
// unmapped ROM), which bus_read and bus_write handle.
[[gnu::always_inline]] inline uint8_t* bus_plain_page(Console* console, uint32_t bank) {
  if (bank < 0x80) return console->rom_pages[bank];
  if ((bank & 0xFC) == 0xF8) return console->work_ram;
  if (bank <= 0x87 && console->cd_unit) return console->cd_unit->cd_ram + ((bank - 0x80) << 13);
  return nullptr;
}

// bus_read without the call for plain memory.
[[gnu::always_inline]] inline uint8_t bus_read_uncovered(Console* console, uint32_t phys) {
  const uint8_t* page = bus_plain_page(console, (phys >> 13) & 0xFF);
  if (page) return page[phys & 0x1FFF];
  return bus_read(console, phys);
}

// bus_write without the call for work RAM and CD RAM, whose page counters it
// bumps (ROM pages ignore writes: bus_write).
[[gnu::always_inline]] inline void bus_write_uncovered(Console* console, uint32_t phys, uint8_t value) {
  const uint32_t bank = (phys >> 13) & 0xFF;
  const uint32_t offset = phys & 0x1FFF;
  if ((bank & 0xFC) == 0xF8) {
    console->work_ram[offset] = value;
    console->page_write_count[console_work_ram_page(static_cast<int>(offset))] += 1;
    return;
  }
  if (bank - 0x80 < 8 && console->cd_unit) {
    console->cd_unit->cd_ram[((bank - 0x80) << 13) | offset] = value;
    console->page_write_count[console_cd_ram_page(static_cast<int>(bank), static_cast<int>(offset))] += 1;
    return;
  }
  bus_write(console, phys, value);
}

// The CPU-side policy (see CpuCallbacks in console/cpu.h) for a CPU whose
// callbacks are the console's own: the same operations, without the indirect
// calls.
struct ConsoleBus {
  [[gnu::always_inline]] static uint8_t read(CpuState* cpu, uint32_t phys) { return bus_read_uncovered(static_cast<Console*>(cpu->ctx), phys); }
  [[gnu::always_inline]] static void write(CpuState* cpu, uint32_t phys, uint8_t value) {
    bus_write_uncovered(static_cast<Console*>(cpu->ctx), phys, value);
  }
  [[gnu::always_inline]] static bool advance(CpuState* cpu, int32_t master_clocks) {
    console_advance_inline(static_cast<Console*>(cpu->ctx), master_clocks);
    return true;
  }
  // The instruction bytes at logical pc read straight from plain memory, when
  // all seven an instruction may have lie in one such page; else null. Plain
  // memory reads have no side effects, so this is the same as reading them
  // one by one.
  [[gnu::always_inline]] static const uint8_t* code_at(CpuState* cpu, uint16_t pc) {
    const uint32_t offset = pc & 0x1FFFu;
    if (offset > 0x2000 - 7) return nullptr;
    const uint8_t* page = bus_plain_page(static_cast<Console*>(cpu->ctx), cpu->mpr[pc >> 13]);
    return page ? page + offset : nullptr;
  }
  // True when cpu may use this policy for its next instruction.
  static bool serves(const CpuState* cpu) {
    return cpu->read == bus_read_callback && cpu->write == bus_write_callback && cpu->advance == console_advance &&
           !static_cast<const Console*>(cpu->ctx)->origin_map;
  }
};
