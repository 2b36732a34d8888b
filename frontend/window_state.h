// The one window record: created at start-up, used by the window loop, the
// display modes, image output and the launcher.
#pragma once
#include <atomic>
#include <cstdint>

#include "frontend/display_mode.h"
#include "frontend/display_settings.h"
#include "frontend/pacing.h"
#include "frontend/platform/platform_display_timing.h"
#include "frontend/presentation_state.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

constexpr int kFrameTextureWidth = 512;
constexpr int kFrameTextureHeight = 242;
constexpr int kMotionImageWidth = 2048;
constexpr int kMotionImageHeight = 968;
constexpr int kHudStripWidth = 320;
constexpr int kHudStripHeight = 41;
constexpr const char* kWindowTitle = "Orvane Saga";

struct WindowState {
  SDL_Window* window;
  SDL_Renderer* renderer;
  DisplaySettings display;  // the settings in force
  int32_t vsync_off;        // --vrr or a hidden window
  SDL_Texture* frame_texture;      // 512 x 242, the console picture
  SDL_Texture* motion_texture;     // 2048 x 968, the smooth-motion image (with the picture pipeline)
  SDL_Texture* assembled_texture;  // 2048 x 968
  SDL_Texture* menu_texture;       // 512 x 242, the options menu overlay
  SDL_Texture* hud_texture;        // 320 x 41
  SDL_Texture* composition_texture;  // 2048 x 968, a slot's crop composition over GPU smooth motion
  PresentationState present;       // scaling and CRT effect textures

  // Display modes and window mode. Start-up fills hidden (the cached
  // VUD_HIDDEN_WINDOW answer) and the --window-size override.
  int32_t hidden;
  int32_t size_override_width;
  int32_t size_override_height;
  DisplayModeList modes;
  int32_t vsync_active;

  // The pacing plan.
  int32_t frames_per_refresh;  // N under V-Sync, 0 without
  float measured_hz;           // the rate of the current plan
  float mode_hz;               // the refresh rate of the display's current mode
  int32_t smooth_motion_copy;  // the smooth-motion setting the plan was made with
  int32_t plan_count;
  char pacing_switches[kPacingSwitchSize];
  int32_t replan_count;
  PacingClock pacing;
  CompositorTracker compositor;  // the window loop's rate measurement, cleared by a plan without one
  DisplayTimingState timing;     // present times for the vertical-blank estimate
  // The frame hand-over's, pointed at by start-up; null without a game.
  std::atomic<int32_t>* window_paces;
  std::atomic<int32_t>* speed_ratio_ppm;
};
