// The fixture "game" disc booted by the synthetic BIOS: its hooks fire with
// the fixture tables (the object and window trackers' among them), and
// watching leaves the console exactly as without a step hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/console_state.h"
#include "game/game_program_id.h"
#include "game/game_window_tracker.h"
#include "game/hook_dispatch.h"
#include "game/intro_stage.h"
#include "game/object_tracker.h"
#include "tests/support/game_fixture.h"

namespace {

struct DiscConsole {
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  ~DiscConsole() {
    console_teardown(console);
    std::free(console);
  }
  bool start(const DiscFixture& disc) {
    if (console_setup(console, nullptr, disc.cue_path.c_str()) != 0) return false;
    console_reset(console);
    return true;
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) console_run_frame(console);
  }
  // The game's own frame counter (zero page $2000), which starts once boot
  // has read the game's banks.
  int game_frame() const { return console->work_ram[0] | console->work_ram[1] << 8; }
  int run_to_game_frame(int n, int limit) {
    int frames = 0;
    while (game_frame() < n && frames < limit) {
      console_run_frame(console);
      ++frames;
    }
    return frames;
  }
};

TEST(GameDisc, WatchingChangesNothingOverSixHundredFrames) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));

  DiscConsole plain;
  ASSERT_TRUE(plain.start(disc));
  plain.run(600);

  DiscConsole watched;
  ASSERT_TRUE(watched.start(disc));
  hook_install_data(&fixture.data);
  GameProgramId.store(-1);
  IntroStage = 0;
  ObjectTracker tracker;
  object_tracker_reset(&tracker);
  object_tracker = &tracker;
  gamewin_start();
  watched.console->step_hook = hook_dispatch;
  int frames = watched.run_to_game_frame(10, 600);
  EXPECT_EQ(game_program_id(), 4) << "the intro program starts on the game's frame 2";
  frames += watched.run_to_game_frame(40, 600);
  EXPECT_EQ(game_program_id(), 8) << "program 8 starts on the game's frame 30";
  EXPECT_EQ(IntroStage, 4) << "the intro's menu ran on the game's frame 20";
  watched.run(600 - frames);
  EXPECT_EQ(console_state_crc(watched.console), console_state_crc(plain.console));
  // The object loop ran a commit a game frame and its SATs were seen sent.
  EXPECT_GT(tracker.commits, 500);
  EXPECT_EQ(tracker.displayed_valid, 1);
  // The window routine and the split ran too.
  EXPECT_EQ(window_split.kind, 1);
  EXPECT_GT(game_window_tracker.closed_count, 0);
  object_tracker = nullptr;
  gamewin_stay_off();
  hook_install_data(nullptr);
  GameProgramId.store(0);
  IntroStage = 0;
}

}  // namespace
