// Instant dialog: the hook on the poke harness, and the fixture disc's
// 20-character string printed with and without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "game/hook_dispatch.h"
#include "game/instant_dialog.h"
#include "tests/game/hook_test_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

// Checks the instant-dialog hook in two ways. The table test calls the hook directly and looks at
// the wait counter in work RAM and at the write count of its page; the disc test runs whole
// consoles and counts the frames until a string is printed. Both rest on the fixture tables that
// the base class installs.
constexpr uint16_t kWait = 0x27F8;  // $27F6 + X with the fixture's X = 2
// Page counts list the CD RAM pages first and the work RAM pages after them. $27F8 & $1FFF =
// $07F8, so the counter lies in work RAM page 7.
constexpr int kWaitPage = kCdRamPages + ((kWait & 0x1FFF) >> 8);

class InstantDialog : public FixtureTablesTest {
 protected:
  void SetUp() override {
    FixtureTablesTest::SetUp();
    // An ASSERT in the base SetUp returns from that function only, so its failure has to be looked
    // for here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(hook_instant_dialog_available());
  }
};

TEST_F(InstantDialog, ClearsAWaitingCounterOnlyAtTheMatchingPrinter) {
  struct Row {
    const char* what;
    uint16_t pc;
    uint8_t mpr2;
    bool cd_unit;
    // The signature runs from $18CC to $18E5, 26 bytes around the PC's offset $18D6, so both ends
    // are tried.
    int flip;  // CD RAM offset of a changed signature byte, -1: none
    uint8_t before;
    uint8_t after;
    uint32_t writes;  // page writes the hook made
  };
  const Row rows[] = {
      {"a waiting counter", 0x58D6, 0x80, true, -1, 6, 0, 1},
      {"a counter already at 0", 0x58D6, 0x80, true, -1, 0, 0, 0},
      {"the first signature byte changed", 0x58D6, 0x80, true, 0x18CC, 6, 6, 0},
      {"the last signature byte changed", 0x58D6, 0x80, true, 0x18E5, 6, 6, 0},
      {"another bank", 0x58D6, 0x81, true, -1, 6, 6, 0},
      {"no CD unit", 0x58D6, 0x80, false, -1, 6, 6, 0},
      {"another PC", 0x58D9, 0x80, true, -1, 6, 6, 0},
      {"$5BD0 without the printer there", 0x5BD0, 0x80, true, -1, 6, 6, 0},
  };
  for (const Row& r : rows) {
    h_.load_game_banks(fixture_);
    if (r.flip >= 0) h_.cd_ram(0x80, static_cast<uint16_t>(r.flip), {0x77});
    h_.work_ram(kWait, {r.before});
    h_.at(r.pc, r.mpr2).regs(0, 2, 0);
    CdUnit* cd = h_.console->cd_unit;
    if (!r.cd_unit) h_.console->cd_unit = nullptr;
    // Taken after the harness has written the counter, so the difference holds the hook's writes
    // alone. A counter already at 0 must not be written again.
    const uint32_t count = h_.console->page_write_count[kWaitPage];
    hook_instant_dialog(h_.console, 0);
    h_.console->cd_unit = cd;
    EXPECT_EQ(h_.console->work_ram[kWait & 0x1FFF], r.after) << r.what;
    EXPECT_EQ(h_.console->page_write_count[kWaitPage] - count, r.writes) << r.what;
  }
}

TEST_F(InstantDialog, FixtureStringPrintsAtOneCharacterAFrame) {
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));
  uint16_t text_done = 0;
  ASSERT_TRUE(program_label(fixture_.image, "text_done", &text_done));
  // Frames from program 8 (the game's frame 30) to the printer's done marker.
  auto frames_to_print = [&](bool instant) {
    // calloc gives an all-zero console on the heap, and each run gets its own, so the two runs
    // share nothing but the disc.
    Console* c = static_cast<Console*>(std::calloc(1, sizeof(Console)));
    // If the set-up fails, -1 comes back and the lower bounds below fail.
    int frames = -1;
    if (console_setup(c, nullptr, disc.cue_path.c_str()) == 0) {
      console_reset(c);
      c->extra_hook = instant ? hook_instant_dialog : nullptr;
      int total = 0;
      // The first two work RAM bytes are the game's 16-bit frame counter, low byte first. The cap
      // ends the wait if the game never gets to 30.
      while ((c->work_ram[0] | c->work_ram[1] << 8) < 30 && total < 400) {
        console_run_frame(c);
        ++total;
      }
      int n = 0;
      while (c->work_ram[text_done & 0x1FFF] == 0 && n < 400) {
        console_run_frame(c);
        ++n;
      }
      frames = n;
    }
    console_teardown(c);
    std::free(c);
    return frames;
  };
  const int slow = frames_to_print(false);
  const int fast = frames_to_print(true);
  // Twenty characters at about six frames each make 120 frames; with the hook, one frame each
  // makes about 20. A printer that never finishes returns 400 and fails both upper bounds.
  EXPECT_GE(slow, 110);
  EXPECT_LE(slow, 125);
  EXPECT_GE(fast, 18);
  EXPECT_LE(fast, 22);
}

}  // namespace
