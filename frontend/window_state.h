// The one window record: created at start-up, used by the window loop, the
// display Parts and the launcher.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"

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
};
