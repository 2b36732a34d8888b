// Heap consoles for tests: one owner type, and makers for the two kinds of
// console the tests run, a card-image console and a disc console with the
// synthetic BIOS. A maker that cannot build its console records a test
// failure and returns null.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct Console;

// Tears the console down (ROM, disc, CD unit, BIOS tables, and a coverage
// state a test attached) and frees it.
struct ConsoleFree {
  void operator()(Console* console) const;
};
using ConsolePtr = std::unique_ptr<Console, ConsoleFree>;

// A zeroed console with nothing loaded.
ConsolePtr console_fixture_blank();

// The card image loaded and the console reset.
ConsolePtr console_fixture_card(const uint8_t* image, uint64_t size);
ConsolePtr console_fixture_card_file(const std::string& path);

// A one-page card (bank $00) of NOPs whose reset vector points at $E000;
// `patch` may change bytes first (offsets within the page). With `cd_unit`
// a CD unit with no disc is attached.
ConsolePtr console_fixture_nop_card(void (*patch)(uint8_t* page) = nullptr, bool cd_unit = false);

// The synthetic BIOS booting the disc of the CUE sheet, reset at its entry.
ConsolePtr console_fixture_disc(const std::string& cue_path);
