// The window loop in whole runs of the front end: the test pattern's pass
// count, the demo disc paced by the window, the test options' lines, and a
// closed window ending the game thread.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"

namespace {

TEST(WindowRuns, TestPatternRunsExactlyTheFramesAsked) {
  window_dummy_audio();
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "3"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "Window closed after 3 frames.")) << run.out;
  run = startup_run_words({"/no/such/game.pce", "--frames", "0"});
  EXPECT_TRUE(has_line(run.out, "Window closed after 1 frames.")) << run.out;
}

TEST(WindowRunsThreaded, DemoDiscPacedByTheWindowWithTheTestOptions) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  StartupRun run = startup_run_words({"--frames", "40", "--menu-press", "10,20", "--mark-test", "5", "--save",
                                      disc.folder.file("demo.brm"), disc.cue_path});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "New-frame preparation: on its own thread.")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Window closed after 40 frames.")) << run.out;
  // Escape during the boot program finds the options menu blocked.
  EXPECT_EQ(window_count(run.out, "--menu-press: frame "), 2) << run.out;
  EXPECT_NE(run.out.find(", program -1: menu blocked\n"), std::string::npos) << run.out;
  // Paced by the window or running free, the console comes to the same state.
  StartupRun turbo = startup_run_words(
      {"--turbo", "--prep-inline", "--frames", "40", "--save", disc.folder.file("demo.brm"), disc.cue_path});
  EXPECT_TRUE(has_line(turbo.out, "New-frame preparation: on the window thread (--prep-inline).")) << turbo.out;
  const size_t at = run.out.find("Console state: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_TRUE(has_line(turbo.out, run.out.substr(at, run.out.find('\n', at) - at))) << turbo.out;
}

TEST(WindowRunsThreaded, ClosingTheWindowEndsTheGame) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  std::atomic<bool> finished{false};
  // The quit event of a closed window, pushed once SDL's queue is up.
  std::thread closer([&finished] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    while (!finished.load()) {
      SDL_Event quit{};
      quit.type = SDL_EVENT_QUIT;
      SDL_PushEvent(&quit);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  StartupRun run = startup_run_words({"--save", disc.folder.file("demo.brm"), disc.cue_path});
  finished.store(true);
  closer.join();
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Window closed after "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Game time: "), std::string::npos) << run.out;
}

TEST(WindowRuns, StallTestPrintsItsLine) {
  window_dummy_audio();
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "200", "--stall-window", "20"});
  EXPECT_TRUE(has_line(run.out, "Window stalled for 20 ms (--stall-window).")) << run.out;
}

}  // namespace
