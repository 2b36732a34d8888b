// Fullscreen on a real X server: under Xvfb a window that is not hidden goes
// borderless fullscreen at the screen's size, and --vrr's V-Sync-off flag
// shows in the plan line. The window work runs in a child process (this test
// binary again, running only the disabled child test) so that the X display
// and driver never leak into the other tests.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frontend/display_mode.h"
#include "frontend/window_state.h"
#include "tests/frontend/xvfb_support.h"

namespace {

using xvfb::XvfbServer;

constexpr const char* kChildVrrVariable = "QUILLRUN_XVFB_CHILD_VRR";

// This test binary again, with only the child test, on the Xvfb display.
xvfb::ProgramRun run_child(int display, bool vrr) {
  return xvfb::run_test_child(display, "DisplayModeXvfb.DISABLED_Child", kChildVrrVariable, vrr ? "1" : "0", 60);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(DisplayModeXvfb, BorderlessFullscreenAndVrr) {
  XvfbServer server;
  ASSERT_TRUE(xvfb::start_or_fail(&server));

  const xvfb::ProgramRun plain = run_child(server.display, false);
  ASSERT_TRUE(plain.finished) << "the child did not finish within 60 s:\n" << plain.output;
  EXPECT_TRUE(contains(plain.output, "Borderless fullscreen (1280x1024, ")) << plain.output;
  EXPECT_TRUE(contains(plain.output, " Hz from Windows).\n")) << plain.output;
  // A bare Xvfb has no window manager to confirm the fullscreen state, so the
  // window's own flag is printed for the record but not checked.
  if (contains(plain.output, "child: vsync_active 1\n")) {
    EXPECT_TRUE(contains(plain.output, "Hz: one game frame every ") ||
                contains(plain.output, "Hz: each image at the game position"))
        << plain.output;
  }

  const xvfb::ProgramRun vrr = run_child(server.display, true);
  ASSERT_TRUE(vrr.finished) << "the --vrr child did not finish within 60 s:\n" << vrr.output;
  EXPECT_TRUE(contains(vrr.output, "Borderless fullscreen (1280x1024, ")) << vrr.output;
  EXPECT_TRUE(contains(vrr.output, "child: vsync_active 0\n")) << vrr.output;
  EXPECT_TRUE(contains(vrr.output, ", V-Sync off (G-Sync/FreeSync): ")) << vrr.output;
}

// Runs only in the child that the test above starts.
TEST(DisplayModeXvfb, DISABLED_Child) {
  const char* vrr = std::getenv(kChildVrrVariable);
  ASSERT_NE(vrr, nullptr) << "runs only as the child of DisplayModeXvfb.BorderlessFullscreenAndVrr";
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  auto state = std::make_unique<WindowState>();
  ASSERT_TRUE(SDL_CreateWindowAndRenderer("Orvane Saga", 878, 726, SDL_WINDOW_RESIZABLE, &state->window,
                                          &state->renderer))
      << SDL_GetError();
  state->display.fullscreen = 1;
  state->display.vsync = 1;
  state->display.window_scale = 3;
  state->display.smooth_motion = 1;
  state->vsync_off = std::strcmp(vrr, "1") == 0 ? 1 : 0;  // what --vrr sets
  display_apply_window_mode(state.get(), 0);
  std::printf("child: fullscreen %d\n", (SDL_GetWindowFlags(state->window) & SDL_WINDOW_FULLSCREEN) != 0 ? 1 : 0);
  std::printf("child: vsync_active %d\n", state->vsync_active);
  int w = 0, h = 0;
  SDL_GetWindowSize(state->window, &w, &h);
  std::printf("child: window %dx%d\n", w, h);
  std::fflush(stdout);
  SDL_DestroyRenderer(state->renderer);
  SDL_DestroyWindow(state->window);
  SDL_Quit();
}
