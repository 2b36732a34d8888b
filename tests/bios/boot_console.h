// A console set up from a disc with the synthetic BIOS (no BIOS image), run
// from its reset vector until boot hands over to the disc, parks, or a step
// limit passes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/support/console_fixture.h"

inline ConsolePtr boot_console_make(const std::string& cue_path) { return console_fixture_disc(cue_path); }

// Steps until PC reaches stop_pc with bank $F8 at MPR1 (the boot image runs
// in work RAM), or the park block, or the limit. Returns the final PC.
inline uint16_t boot_console_run_to(Console* console, uint16_t stop_pc, uint64_t max_steps = 40000000) {
  for (uint64_t i = 0; i < max_steps; ++i) {
    const uint16_t pc = console->cpu.pc;
    if (pc == stop_pc || (pc == 0xFE9F && console->cpu.mpr[7] == 0)) return pc;
    console_step(console);
  }
  return console->cpu.pc;
}

inline uint8_t boot_ram(const Console* console, uint16_t logical) { return console->work_ram[logical & 0x1FFF]; }
