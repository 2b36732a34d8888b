// A busy frame for the picture benchmarks: a cleared snapshot of the given
// width whose VRAM is noise under a 64 x 32 map of 512 different tiles in 16
// palettes, and a palette of scattered colours.
#pragma once
#include <cstdint>
#include <cstring>

#include "picture/frame_snapshot.h"

inline void busy_frame(FrameSnapshot* s, int32_t width, int32_t frame) {
  std::memset(s, 0, sizeof *s);
  s->width = width;
  s->height = kFrameLines;
  s->frame = frame;
  uint32_t seed = 1;
  for (uint16_t& w : s->vram) {
    seed = seed * 1664525u + 1013904223u;
    w = static_cast<uint16_t>(seed >> 16);
  }
  for (int i = 0; i < 64 * 32; ++i) s->vram[i] = static_cast<uint16_t>((i & 15) << 12 | (0x200 + (i & 511)));
  for (int i = 0; i < 512; ++i) s->palette[i] = static_cast<uint16_t>(i * 37 & 0x1FF);
}
