// How far everything moves at one display time of smooth motion: a fraction
// of the way from the previous console frame to the current one.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"

struct MotionParams {
  int32_t valid;  // 1 only when the snapshot's redraw_identical is 1
  int32_t camera_found;
  double cam_dx;  // camera offset of this display time against the current frame
  double cam_dy;
  double line_dx[kFrameLines];
  double line_dy[kFrameLines];
  uint8_t line_wrap_256[kFrameLines];
  uint8_t line_camera[kFrameLines];
  // Display-time position of every SAT entry: x relative to the line's
  // first pixel, y in sprite coordinates. No drawing path adds a camera term.
  double sprite_x[64];
  double sprite_y[64];
  uint8_t sprite_follow[64];
  uint8_t mask_used[64];
  uint8_t sprite_hidden[64];
};
