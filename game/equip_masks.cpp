/*
 * Works out which pixels belong to the armour and where its pattern is to sit. The frame's rows
 * are kept as stored and also cut down to the shield kind's columns; for kind 0 the cut-down masks
 * then yield the anchor and switch the covered pixels to the alternate classes.
 */
#include "game/equip_compose.h"

bool equip_is_body_class(uint8_t cls) {
  switch (cls) {
    case 1: case 3: case 5: case 7: case 8: case 11: case 12: case 13:
      return true;
    default:
      return false;
  }
}

void equip_mask_cell(const VisualEquipmentData* data, const HeroFrameRecord* frame, bool armour, EquipCell* cell) {
  const int32_t kind = frame->shield_kind;
  // A kind past the table has no columns: its armour masks stay empty.
  uint16_t columns = 0;
  if (armour && kind < data->shield_kinds) {
    const int first = data->shield_columns[kind][0];
    const int last = data->shield_columns[kind][1] < kHeroCellWidth ? data->shield_columns[kind][1]
                                                                   : kHeroCellWidth - 1;
    // Bit c stands for column c, so columns 3..5 give 0x38.
    for (int c = first; c <= last; ++c) columns = static_cast<uint16_t>(columns | 1u << c);
  }
  cell->anchor_row = -1;
  cell->anchor_col = -1;
  for (int r = 0; r < kHeroCellHeight; ++r) {
    cell->frame_masks[r] = frame->armour_rows[r];
    cell->armour_masks[r] = static_cast<uint16_t>(frame->armour_rows[r] & columns);
  }
  if (kind != 0) return;
  for (int r = 0; r < kHeroCellHeight; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      if (((cell->armour_masks[r] >> c) & 1) == 0) continue;
      const int p = r * kHeroCellWidth + c;
      // The anchor looks at the classes before the alternate map replaces them.
      if (equip_is_body_class(cell->classes[p])) {
        // Row and column are minimised separately, so the anchor need not be a body pixel: pixels
        // at (10, 7) and (12, 5) give (10, 5).
        if (cell->anchor_row < 0 || r < cell->anchor_row) cell->anchor_row = r;
        if (cell->anchor_col < 0 || c < cell->anchor_col) cell->anchor_col = c;
      }
      cell->classes[p] = frame->alternate_classes[p] & 15;
    }
  }
}
