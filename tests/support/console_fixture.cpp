/*
 * Builds heap consoles for tests and takes them apart again. Apart from the blank one, each maker
 * starts from a zeroed console, loads a card or sets up the BIOS with a disc, and resets last,
 * once everything is attached. When loading fails, the half-built console is released through
 * ConsoleFree like any other.
 */
#include "tests/support/console_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/coverage.h"

void ConsoleFree::operator()(Console* console) const {
  if (console->coverage) {
    // The state is detached before it is destroyed, so the teardown that follows finds neither a
    // coverage nor an origin map pointer.
    CoverageState* coverage = console->coverage;
    console->coverage = nullptr;
    console->origin_map = nullptr;
    coverage_destroy(coverage);
  }
  console_teardown(console);
  std::free(console);
}

ConsolePtr console_fixture_blank() { return ConsolePtr(static_cast<Console*>(std::calloc(1, sizeof(Console)))); }

ConsolePtr console_fixture_card(const uint8_t* image, uint64_t size) {
  ConsolePtr console = console_fixture_blank();
  if (rom_load(console.get(), image, size) != 0) {
    ADD_FAILURE() << "the card image of " << size << " bytes did not load";
    return nullptr;
  }
  console_reset(console.get());
  return console;
}

ConsolePtr console_fixture_card_file(const std::string& path) {
  ConsolePtr console = console_fixture_blank();
  if (rom_load_file(console.get(), path.c_str()) != 0) {
    ADD_FAILURE() << "the card image " << path << " did not load";
    return nullptr;
  }
  console_reset(console.get());
  return console;
}

ConsolePtr console_fixture_nop_card(void (*patch)(uint8_t* page), bool cd_unit) {
  uint8_t page[8192];
  std::memset(page, 0xEA, sizeof(page));
  // The last two bytes of the page are the reset vector, low byte first: $00 then $E0 gives $E000.
  page[0x1FFE] = 0x00;
  page[0x1FFF] = 0xE0;
  // Runs after the fill and the vector, so a patch can replace either; it must stay within the
  // 8,192 bytes.
  if (patch) patch(page);
  ConsolePtr console = console_fixture_blank();
  if (rom_load(console.get(), page, sizeof(page)) != 0) {
    ADD_FAILURE() << "the one-page card did not load";
    return nullptr;
  }
  if (cd_unit) {
    auto* unit = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));  // freed by console_teardown
    cdunit_prepare(unit, nullptr, console.get());
    console->cd_unit = unit;
  }
  console_reset(console.get());
  return console;
}

ConsolePtr console_fixture_disc(const std::string& cue_path) {
  ConsolePtr console = console_fixture_blank();
  if (console_setup(console.get(), nullptr, cue_path.c_str()) != 0) {
    ADD_FAILURE() << "the synthetic BIOS did not set up with " << cue_path;
    return nullptr;
  }
  console_reset(console.get());
  return console;
}
