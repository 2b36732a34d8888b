// The display choices and output facts that each frame preparation works
// with. The window thread copies them into PrepState under slot_mutex every
// pass, so a preparation never reads the window's own records.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"

struct PresentationParams {
  DisplaySettings display;  // the 19 values in force
  int32_t output_width;     // SDL_GetCurrentRenderOutputSize
  int32_t output_height;
  int32_t frame_capture_on;
  int32_t gpu_path;            // GPU motion usable and motion not on the CPU
  int32_t gpu_motion_usable;
  int32_t has_assembled_texture;
  int32_t has_hud_texture;
  int32_t has_composition_texture;
};
