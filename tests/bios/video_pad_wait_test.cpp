// The vertical-sync wait's idle rounds made at once: each time the demo disc
// waits at $E3DA, the steps sbios_vsync_wait_steps makes leave what the same
// number of single steps leaves, and never more steps than allowed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/bios_services.h"
#include "console/console.h"
#include "console/console_step.h"
#include "tests/support/boot_disc.h"
#include "tests/support/console_compare.h"
#include "tests/support/console_fixture.h"

namespace {

TEST(VideoPadWait, IdleRoundsLeaveWhatSingleStepsLeave) {
  std::vector<uint8_t> image;
  DiscFixture disc;
  ASSERT_TRUE(boot_disc_program("demo", &image));
  ASSERT_TRUE(boot_disc_write(image, BootDiscOptions{}, &disc));
  ConsolePtr a = console_fixture_disc(disc.cue_path);
  ConsolePtr b = console_fixture_disc(disc.cue_path);
  ASSERT_TRUE(a && b);
  // A bound of one step allows no round; odd bounds round down.
  const int64_t bounds[] = {1, 3, 8, 1000};
  int64_t passed[4] = {};
  int arrivals = 0;
  for (int64_t step = 0; step < 3000000 && arrivals < 1200; ++step) {
    if (a->cpu.pc == 0xE3DA) {
      const int k = arrivals++ % 4;
      const int64_t n = sbios_vsync_wait_steps(a.get(), bounds[k]);
      ASSERT_EQ(n % 2, 0);
      ASSERT_LE(n, bounds[k]);
      for (int64_t i = 0; i < n; ++i) console_step(b.get());
      ASSERT_EQ(console_compare_state(a.get(), b.get()), "") << "after " << n << " steps at step " << step;
      passed[k] += n;
    }
    console_step(a.get());
    console_step(b.get());
  }
  EXPECT_EQ(passed[0], 0);
  EXPECT_GT(passed[1], 0);
  EXPECT_GT(passed[3], passed[2]);
  EXPECT_EQ(console_compare_state(a.get(), b.get()), "");
}

}  // namespace
