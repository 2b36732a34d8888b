#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/console_digest.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/support/console_fixture.h"

namespace {

ConsolePtr busy_console() { return console_fixture_card_file(std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin"); }

bool same(const ConsoleDigest& a, const ConsoleDigest& b) {
  return a.work_ram == b.work_ram && a.vram == b.vram && a.picture == b.picture && a.sound == b.sound &&
         a.cd_ram == b.cd_ram;
}

// Two consoles built from the same image give the same RAM, VRAM, picture and
// sound frame after frame: nothing in a console depends on anything else.
TEST(ConsoleDeterminism, TwoConsolesAgreeFor600Frames) {
  ConsolePtr a = busy_console();
  ConsolePtr b = busy_console();
  uint32_t sound_changes = 0, last_sound = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_EQ(console_run_frame(a.get()), 1) << frame;
    ASSERT_EQ(console_run_frame(b.get()), 1) << frame;
    ConsoleDigest da = console_digest(a.get());
    ConsoleDigest db = console_digest(b.get());
    ASSERT_TRUE(same(da, db)) << "frame " << frame;
    if (da.sound != last_sound) ++sound_changes;
    last_sound = da.sound;
  }
  // The workload really moves: the interrupt handlers ran and the sound varies.
  EXPECT_GT(a->cpu.interrupts_taken, 600 * 10);
  EXPECT_GT(sound_changes, 500u);
  EXPECT_GT(a->psg_sample_count, 1400);
}

}  // namespace
