// One hero cell while visual equipment composes it: the pixel classes, the
// two sets of row masks, the armour pattern's anchor and the colours so far.
#pragma once
#include <cstdint>

#include "game/hero_art_set.h"

struct EquipCell {
  // The class per pixel: the frame's map with the blade mask applied and,
  // for shield kind 0, the alternate classes under the armour.
  uint8_t classes[kHeroCellPixels];
  uint16_t frame_masks[kHeroCellHeight];   // the frame record's armour rows as stored
  uint16_t armour_masks[kHeroCellHeight];  // limited to the shield kind's columns; empty without armour
  // Top-left of the body under the armour (shield kind 0); -1 when none.
  int32_t anchor_row;
  int32_t anchor_col;
  int16_t colours[kHeroCellPixels];  // 9-bit GRB or kEquipTransparent
};
