// The window mode applied to a real SDL window (SDL's dummy driver):
// a hidden window stays windowed, the plan follows V-Sync, and the plan's
// results reach the window record and the frame hand-over's atomics.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <memory>
#include <string>

#include "frontend/display_mode.h"
#include "frontend/window_state.h"

namespace {

struct DisplayModeWindow : testing::Test {
  std::unique_ptr<WindowState> state = std::make_unique<WindowState>();
  std::atomic<int32_t> window_paces{0};
  std::atomic<int32_t> speed_ratio_ppm{0};

  void SetUp() override {
    // The dummy driver draws with SDL's own code; the offscreen one loads
    // Mesa, whose allocations outlive SDL_Quit and fail the leak check.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_TRUE(SDL_CreateWindowAndRenderer("Orvane Saga", 878, 726, SDL_WINDOW_RESIZABLE, &state->window,
                                            &state->renderer))
        << SDL_GetError();
    state->display.fullscreen = 0;
    state->display.vsync = 1;
    state->display.window_scale = 3;
    state->display.smooth_motion = 1;
    state->window_paces = &window_paces;
    state->speed_ratio_ppm = &speed_ratio_ppm;
  }
  void TearDown() override {
    if (state->renderer != nullptr) SDL_DestroyRenderer(state->renderer);
    if (state->window != nullptr) SDL_DestroyWindow(state->window);
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
  }
  std::string apply(int resize) {
    testing::internal::CaptureStdout();
    display_apply_window_mode(state.get(), resize);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(DisplayModeWindow, HiddenWindowIsNeverMadeFullscreen) {
  state->display.fullscreen = 1;
  state->hidden = 1;
  state->vsync_off = 1;  // start-up sets it for a hidden window
  const std::string out = apply(0);
  EXPECT_EQ(SDL_GetWindowFlags(state->window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(out.find("ullscreen"), std::string::npos) << out;
  EXPECT_EQ(state->vsync_active, 0);
  EXPECT_NE(out.find(", V-Sync off (G-Sync/FreeSync): "), std::string::npos) << out;
  EXPECT_EQ(state->frames_per_refresh, 0);  // N is 0 in the window record without V-Sync
  EXPECT_EQ(state->pacing.vsync, 0);
}

TEST_F(DisplayModeWindow, PlanReachesTheWindowRecordAndTheHandOver) {
  state->vsync_off = 1;
  const std::string out = apply(1);
  int w = 0, h = 0;
  SDL_GetWindowSize(state->window, &w, &h);
  const WindowSize expected = display_window_size(3, 0, 0, 0, 0, 0);
  // The dummy display may be smaller than 878 x 766; the size then drops.
  EXPECT_LE(w, expected.width);
  EXPECT_LE(h, expected.height);
  EXPECT_EQ(window_paces.load(), 1);
  EXPECT_EQ(speed_ratio_ppm.load(), pacing_make_plan(state->measured_hz, 0, 1).speed_ratio_ppm);
  EXPECT_EQ(state->plan_count, 1);
  EXPECT_EQ(state->replan_count, 0);
  EXPECT_EQ(state->smooth_motion_copy, 1);
  // A display that reports no rate is planned as 60 Hz, and the line says so.
  if (state->mode_hz <= 0.0f) {
    EXPECT_EQ(out, "Display at 60.00 Hz, V-Sync off (G-Sync/FreeSync): 1 image(s) per game frame, 59.88 per second.\n");
  }
  apply(0);
  EXPECT_EQ(state->plan_count, 2);
  EXPECT_EQ(state->replan_count, 1);
  EXPECT_NE(std::string(state->pacing_switches).find("; "), std::string::npos) << state->pacing_switches;
}

TEST_F(DisplayModeWindow, VSyncSetAndVerified) {
  apply(0);
  int vsync = -1;
  ASSERT_TRUE(SDL_GetRenderVSync(state->renderer, &vsync));
  // Active only when the renderer reports it back; otherwise switched off.
  EXPECT_EQ(state->vsync_active, vsync == 1 ? 1 : 0);
  EXPECT_EQ(state->pacing.vsync, state->vsync_active);
  if (!state->vsync_active) {
    EXPECT_EQ(vsync, 0);
  }
  // The V-Sync setting off wins over a willing renderer.
  state->display.vsync = 0;
  apply(0);
  EXPECT_EQ(state->vsync_active, 0);
  ASSERT_TRUE(SDL_GetRenderVSync(state->renderer, &vsync));
  EXPECT_EQ(vsync, 0);
}
