// The gauge runs of the HUD capture (cell rows 1-4) and the two things done
// with them: collected for the re-layout's gauge, or marked in the Original
// image with a white line under the gauge.
#pragma once
#include <cstdint>

constexpr int kHudRunMax = 2;
constexpr int kHudKeepRows = 41;
constexpr int kHudKeepColumns = 320;

// Called with the console row of the gauge's upper frame and the console
// columns of its first and last cell's rightmost pixels.
using HudRunFn = void (*)(void* context, int32_t row, int32_t start, int32_t end);

struct HudRun {
  int32_t row;
  int32_t start;
  int32_t end;
};

struct HudRuns {
  int32_t count;
  HudRun runs[kHudRunMax];
};

// Where marking paints: output pixels with their row stride, the size in
// pixels of scale x scale output pixels, the place of the capture's first
// pixel, and the keep mask (41 x 320 bytes, or null).
struct HudRunMarker {
  uint32_t* pixels;
  int32_t stride;
  int32_t width;
  int32_t height;
  int32_t scale;
  int32_t x_offset;
  int32_t y_offset;
  uint8_t* keep;
};
