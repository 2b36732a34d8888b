// A 16 x 32 bit mask at a screen position: sprite pixels under its set bits
// are removed, but only for sprites at or above a SAT index.
#pragma once
#include <cstdint>

struct OcclusionMask {
  int32_t x;  // bit 0 of row 0: frame x relative to the line start
  int32_t y;  // in sprite coordinates
  int32_t width;   // 16
  int32_t height;  // 32
  int32_t sat_bound;  // hides sprites with a SAT index at or above this
  int32_t draw_x;     // the position the CPU renderer uses, in its output units
  int32_t draw_y;
  uint32_t rows[32];  // bit k of row r covers pixel (x + k, y + r)
};
