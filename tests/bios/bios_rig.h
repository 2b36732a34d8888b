// A Console whose CPU callbacks run on a flat 2 MiB physical memory and log
// every advance, for testing the routine contract without the console's bus.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "console/bios_services.h"
#include "console/console.h"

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
