// A real key press reaches the game: the program runs the padfont card image
// in a child process on an Xvfb display of its own, xdotool holds the key of
// I (X by default) through the X server and lets it go, and the card's copy
// of the joypad in RAM shows the bit while it was held and not after.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "frontend/frontend_state.h"
#include "frontend/startup.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/xvfb_support.h"

namespace {

constexpr const char* kChildVariable = "QUILLRUN_INPUT_XVFB_CHILD";
// Work RAM offsets of pad_last and pad_seen (BSS at $2200).
constexpr int kPadLast = 0x200;
constexpr int kPadSeen = 0x201;

TEST(InputXvfb, HeldKeyReachesTheGameUntilReleased) {
  const std::string server_binary = xvfb::find_on_path("Xvfb");
  const std::string xdotool = xvfb::find_on_path("xdotool");
  ASSERT_FALSE(server_binary.empty()) << "Xvfb is needed (scripts/setup.sh installs it)";
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed (scripts/setup.sh installs it)";
  xvfb::XvfbServer server;
  ASSERT_TRUE(server.start(server_binary)) << "Xvfb did not report a display number within 15 s";

  int fd = -1;
  const pid_t pid =
      xvfb::start_test_child(server.display, "InputXvfb.DISABLED_Child", kChildVariable, "1", &fd);
  ASSERT_GE(pid, 0);
  xvfb::ChildGuard guard{pid};

  // Only a mapped window can take the focus.
  const std::string window = xvfb::focus_program_window(server.display, xdotool);
  ASSERT_FALSE(window.empty()) << "the program's window did not appear or take the focus";
  std::string ignored;
  // Let the game thread run a while, hold the key, then let it go.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(xvfb::run_command(server.display, xdotool + " keydown x", &ignored));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(xvfb::run_command(server.display, xdotool + " keyup x", &ignored));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // SDL turns the signal into the same quit event as closing the window.
  kill(pid, SIGTERM);
  std::string output;
  const bool finished =
      xvfb::read_until(fd, &output, xvfb::Clock::now() + std::chrono::seconds(30), false);
  close(fd);
  ASSERT_TRUE(finished) << output;
  EXPECT_NE(output.find("child: pad seen 01 last 00\n"), std::string::npos) << output;
}

// Runs only in the child that the test above starts: the program itself, in
// this process, with the X11 driver.
TEST(InputXvfb, DISABLED_Child) {
  ASSERT_NE(std::getenv(kChildVariable), nullptr) << "runs only as the child of InputXvfb";
  EnvironmentOverride audio("SDL_AUDIO_DRIVER", "dummy");
  EnvironmentOverride renderer("SDL_RENDER_DRIVER", "software");
  std::unique_ptr<FrontendState> state(new FrontendState());
  std::string game = program_path("padfont.bin");
  std::string name = "quillrun";
  char* argv[] = {name.data(), game.data()};
  const int code = frontend_main(state.get(), 2, argv);
  // The console's RAM outlives its teardown (only its images are freed).
  std::printf("child: code %d\n", code);
  std::printf("child: pad seen %02X last %02X\n", state->console.work_ram[kPadSeen],
              state->console.work_ram[kPadLast]);
  std::fflush(stdout);
}

}  // namespace
