// A console set up with the synthetic BIOS and a fixture disc, with a guest
// caller in work RAM: JSR to a BIOS routine at $2400, then a loop at $2403
// that marks its return.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bios/bios.h"
#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"

constexpr uint16_t kCdCaller = 0x2400;
constexpr uint16_t kCdCallerDone = 0x2403;

inline ConsolePtr cd_console_make(const DiscFixture& disc) {
  ConsolePtr console = console_fixture_disc(disc.cue_path);
  if (!console) return nullptr;
  CpuState* cpu = &console->cpu;
  const uint8_t mpr[8] = {0xFF, 0xF8, 0x80, 0x81, 0x82, 0x83, 0x01, 0x00};
  for (int i = 0; i < 8; ++i) cpu->mpr[i] = mpr[i];
  cpu->s = 0xFF;
  cpu->p = kFlagI;  // interrupts off unless a test turns them on
  cpu->speed = 1;
  return console;
}

inline uint8_t& cd_ram_byte(Console* console, uint16_t logical) { return console->work_ram[logical - 0x2000]; }

inline void cd_set_args(Console* console, const uint8_t (&args)[8]) {
  for (int i = 0; i < 8; ++i) cd_ram_byte(console, static_cast<uint16_t>(kBiosArgs + i)) = args[i];
}

struct CdCallResult {
  bool returned;
  uint64_t cycles;
  int64_t steps;
};

// Calls the routine at entry from the guest and runs until it returns (or
// the step limit runs out).
inline CdCallResult cd_call(Console* console, uint16_t entry, int64_t max_steps = 40000000) {
  CpuState* cpu = &console->cpu;
  uint8_t* ram = console->work_ram;
  ram[kCdCaller - 0x2000] = 0x20;  // JSR entry
  ram[kCdCaller - 0x2000 + 1] = static_cast<uint8_t>(entry);
  ram[kCdCaller - 0x2000 + 2] = static_cast<uint8_t>(entry >> 8);
  ram[kCdCallerDone - 0x2000] = 0x80;  // BRA *
  ram[kCdCallerDone - 0x2000 + 1] = 0xFE;
  cpu->pc = kCdCaller;
  console_step(console);  // the JSR itself
  const uint64_t start = cpu->cycles;
  int64_t steps = 0;
  while (cpu->pc != kCdCallerDone && steps < max_steps) {
    console_step(console);
    ++steps;
  }
  return {cpu->pc == kCdCallerDone, cpu->cycles - start, steps};
}
