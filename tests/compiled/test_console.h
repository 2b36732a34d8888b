// A real console for the compiled-code tests: an 8 KiB ROM in bank $00 (NOPs
// unless the caller patches it, reset vector $E000), a CD unit without a disc
// so that CD RAM exists, and a console_reset already made.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"

struct TestConsoleFree {
  void operator()(Console* c) const {
    console_teardown(c);
    std::free(c);
  }
};
using TestConsolePtr = std::unique_ptr<Console, TestConsoleFree>;

inline TestConsolePtr make_test_console(void (*patch)(uint8_t* rom_page) = nullptr) {
  TestConsolePtr console(static_cast<Console*>(std::calloc(1, sizeof(Console))));
  static uint8_t rom[8192];
  std::memset(rom, 0xEA, sizeof(rom));
  rom[0x1FFE] = 0x00;
  rom[0x1FFF] = 0xE0;
  if (patch) patch(rom);
  EXPECT_EQ(rom_load(console.get(), rom, sizeof(rom)), 0);
  auto* unit = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));  // freed by console_teardown
  cdunit_prepare(unit, nullptr, console.get());
  console->cd_unit = unit;
  console_reset(console.get());
  return console;
}
