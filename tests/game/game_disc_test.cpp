// The fixture "game" disc booted by the synthetic BIOS: its hooks fire with
// the fixture tables (the object and window trackers' among them), and
// watching leaves the console exactly as without a step hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/console_state.h"
#include "game/fade_track.h"
#include "game/fade_tracker.h"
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

// The fixture's fade as the publisher's snapshots see it, frame by frame:
// the newest fade's level follows the schedule with all 16 colours of the
// palette, and in_fade marks the frames where a colour moved by one level.
// With the product's tables no fade is known at all.
struct FadeFrame {
  int32_t min_level, count, max_steps, untracked, in_fade;
};

std::vector<FadeFrame> fade_frames(const GameData* data, int frames) {
  DiscFixture disc;
  std::vector<FadeFrame> out;
  if (!game_fixture_disc(&disc)) return out;
  DiscConsole watched;
  if (!watched.start(disc)) return out;
  hook_install_data(data);
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  watched.console->step_hook = hook_dispatch;
  watched.run_to_game_frame(38, 600);
  FadeSnapshot s;
  for (int i = 0; i < frames; ++i) {
    console_run_frame(watched.console);
    fade_snapshot(watched.console, &s);
    out.push_back({s.min_level, s.count, s.max_steps, s.untracked, s.in_fade[0]});
  }
  hook_install_data(nullptr);
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  return out;
}

TEST(GameDisc, TheFixtureFadeIsFollowedFrameByFrame) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  const std::vector<FadeFrame> frames = fade_frames(&fixture.data, 120);
  ASSERT_EQ(frames.size(), 120u);
  // Before the first upload the background is all black.
  EXPECT_EQ(frames[0].count, 0);
  EXPECT_EQ(frames[0].min_level, 0);
  std::vector<int32_t> levels;
  int steps_of_one = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const FadeFrame& f = frames[i];
    if (f.count == 0) {
      ASSERT_TRUE(levels.empty()) << "frame " << i;
      continue;
    }
    EXPECT_EQ(f.count, 16) << "frame " << i;
    EXPECT_EQ(f.max_steps, 0) << "frame " << i;
    EXPECT_EQ(f.untracked, 0) << "frame " << i;
    const bool changed = !levels.empty() && levels.back() != f.min_level;
    const bool by_one = changed && std::abs(levels.back() - f.min_level) == 1;
    // White moves by one level at every step of the schedule.
    EXPECT_EQ(f.in_fade, by_one ? 1 : 0) << "frame " << i;
    steps_of_one += by_one;
    if (levels.empty() || changed) levels.push_back(f.min_level);
  }
  ASSERT_GE(levels.size(), 14u);
  EXPECT_EQ(std::vector<int32_t>(levels.begin(), levels.begin() + 14),
            (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_GE(steps_of_one, 13);
}

TEST(GameDisc, TheProductTablesKnowNoFade) {
  const std::vector<FadeFrame> frames = fade_frames(game_data_product(), 120);
  ASSERT_EQ(frames.size(), 120u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].count, 0) << i;
    EXPECT_EQ(frames[i].in_fade, 0) << i;
  }
  // Once the palette was uploaded the screen is not black: no fade level.
  EXPECT_EQ(frames.back().min_level, 7);
}

}  // namespace
