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
#include "tests/support/console_fixture.h"

inline ConsolePtr make_test_console(void (*patch)(uint8_t* rom_page) = nullptr) {
  return console_fixture_nop_card(patch, true);
}
