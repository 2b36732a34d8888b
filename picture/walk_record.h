// The walk of one enemy slot's object in the game's uneven steps: the
// samples the motion tracker smooths it with.
#pragma once
#include <cstdint>

constexpr int kWalkSamples = 24;

struct WalkRecord {
  int32_t active;
  int32_t object;
  int32_t steps_done;
  int32_t steps_expected;
  int32_t samples;
  int32_t phase[kWalkSamples];
  int32_t wx[kWalkSamples];
  int32_t wy[kWalkSamples];
  int32_t first_x;
  int32_t first_y;
  int32_t x_same;
  int32_t y_same;
};
