// One 16-pixel piece of a sprite on one output line, as sprite evaluation
// picks it: a 32-wide sprite gives two.
#pragma once
#include <cstdint>

struct SpriteCell {
  int32_t sat_index;
  int32_t x;  // output x of the cell's left edge, relative to the line's first pixel
  uint16_t attributes;
  uint16_t palette;    // palette * 16
  uint16_t planes[4];  // the row's four plane words; 2 and 3 are 0 in two-plane mode
  const uint16_t* equipment;  // 16 equipment pixels of the row, or null
};
