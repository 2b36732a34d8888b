// What the motion tracker knows of one frame: the camera it accepted and
// where the game's objects stood.
#pragma once
#include <cstdint>

struct TrackerBlock {
  int32_t valid;
  int32_t seq;  // the object snapshot used
  int32_t camera_x;
  int32_t camera_y;
  int32_t acc_x;  // the accepted camera: never wraps
  int32_t acc_y;
  double cam_fx;  // the camera target: acc plus the followed hero's walk offset
  double cam_fy;
  uint8_t present[64];
  int32_t x[64];  // captured, screen-relative
  int32_t y[64];
  double fx[64];  // relative to the camera target
  double fy[64];
  uint8_t persist[64];
};
