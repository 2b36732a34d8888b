// Two test consoles for the synthetic BIOS. BiosRig: CPU callbacks on a flat
// 2 MiB physical memory that log every advance, for the routine contract
// without the console's bus. BiosConsoleRig: a console set up with the
// synthetic BIOS and a small fixture disc, whose routines are called through
// console_step as the game calls them.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/bios_services.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/support/disc_fixture.h"

struct BiosRig {
  std::unique_ptr<Console> console;
  std::unique_ptr<BiosRoutineMap> map;
  std::vector<uint8_t> memory;
  std::vector<int32_t> advances;   // master clocks of each advance call
  std::vector<uint32_t> writes;    // physical addresses written, in order
  uint8_t raise_on_advance = 0;    // irq_request bits raised by the first advance

  BiosRig() : console(new Console{}), map(new BiosRoutineMap{}), memory(2u << 20, 0) {
    CpuState* cpu = &console->cpu;
    cpu->ctx = this;
    cpu->read = [](void* ctx, uint32_t phys) { return static_cast<BiosRig*>(ctx)->memory[phys & 0x1FFFFF]; };
    cpu->write = [](void* ctx, uint32_t phys, uint8_t value) {
      auto* rig = static_cast<BiosRig*>(ctx);
      rig->memory[phys & 0x1FFFFF] = value;
      rig->writes.push_back(phys);
    };
    cpu->advance = [](void* ctx, int32_t clocks) {
      auto* rig = static_cast<BiosRig*>(ctx);
      rig->advances.push_back(clocks);
      rig->console->cpu.irq_request |= rig->raise_on_advance;
    };
    // The console's usual mapping: I/O page, work RAM, then ROM banks; bank $00 at $E000.
    const uint8_t mpr[8] = {0xFF, 0xF8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00};
    for (int i = 0; i < 8; ++i) cpu->mpr[i] = mpr[i];
    cpu->s = 0xFF;
    console->sbios_table = map.get();
  }

  CpuState* cpu() { return &console->cpu; }
  uint8_t& at(uint16_t logical) {
    return memory[static_cast<uint32_t>(console->cpu.mpr[logical >> 13]) << 13 | (logical & 0x1FFF)];
  }
  int64_t clocks() const {
    int64_t sum = 0;
    for (int32_t c : advances) sum += c;
    return sum;
  }
};

// The game's usual mapping: I/O page, work RAM, ROM banks 1-5, bank $00 at
// $E000. Called routines return to kBiosConsoleRigReturn, as after a JSR at
// $2400.
constexpr uint16_t kBiosConsoleRigReturn = 0x2403;

struct BiosConsoleStep {
  uint16_t pc;      // where the step began
  uint64_t cycles;  // what it cost
};

struct BiosConsoleCall {
  std::vector<BiosConsoleStep> trace;  // every step of the call
  uint64_t cycles = 0;    // CPU cycles from the call to the return, the jump-table slot included
  uint64_t clocks = 0;    // master clocks over the same stretch
  int steps = 0;          // machine steps taken
  bool returned = false;  // false: the step limit was reached first
};

struct BiosConsoleRig {
  DiscFixture disc;
  Console* console = nullptr;

  BiosConsoleRig() {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4));
    if (!disc_fixture_write(desc, &disc)) return;
    console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
    if (console_setup(console, nullptr, disc.cue_path.c_str()) != 0) return;
    console_reset(console);
    const uint8_t mpr[8] = {0xFF, 0xF8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00};
    for (int i = 0; i < 8; ++i) console->cpu.mpr[i] = mpr[i];
    console->cpu.s = 0xFF;
  }
  ~BiosConsoleRig() {
    if (!console) return;
    console_teardown(console);
    std::free(console);
  }
  BiosConsoleRig(const BiosConsoleRig&) = delete;
  BiosConsoleRig& operator=(const BiosConsoleRig&) = delete;

  bool ready() const { return console && console->sbios_table && console->cd_unit; }
  CpuState* cpu() { return &console->cpu; }
  // Work RAM at a logical address of $2000-$3FFF.
  uint8_t& ram(uint16_t logical) { return console->work_ram[logical & 0x1FFF]; }
  uint16_t ram_word(uint16_t logical) {
    return static_cast<uint16_t>(ram(logical) | ram(static_cast<uint16_t>(logical + 1)) << 8);
  }
  void set_ram_word(uint16_t logical, uint16_t value) {
    ram(logical) = static_cast<uint8_t>(value);
    ram(static_cast<uint16_t>(logical + 1)) = static_cast<uint8_t>(value >> 8);
  }

  // Pushes the return address a JSR at $2400 leaves, jumps to entry and steps
  // until PC comes back to kBiosConsoleRigReturn.
  BiosConsoleCall call(uint16_t entry, int max_steps = 100000) {
    CpuState* c = cpu();
    c->mpr[1] = 0xF8;
    console->work_ram[0x100 + c->s] = 0x24;
    c->s = static_cast<uint8_t>(c->s - 1);
    console->work_ram[0x100 + c->s] = 0x02;
    c->s = static_cast<uint8_t>(c->s - 1);
    c->pc = entry;
    BiosConsoleCall result;
    const uint64_t cycles = c->cycles;
    const uint64_t clock = console->master_clock;
    while (result.steps < max_steps && c->pc != kBiosConsoleRigReturn) {
      const uint16_t pc = c->pc;
      const uint64_t before = c->cycles;
      console_step(console);
      result.trace.push_back({pc, c->cycles - before});
      ++result.steps;
    }
    result.returned = c->pc == kBiosConsoleRigReturn;
    result.cycles = c->cycles - cycles;
    result.clocks = console->master_clock - clock;
    return result;
  }
};
