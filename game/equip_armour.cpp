/*
 * Dresses the armour's part of a cell, or restores the bare body there. equip_dress_armour picks
 * one of three paths: reference colours by class when no armour is worn, a fixed 12 x 8 pattern
 * placed at the anchor, or a recolouring by class that can also cut rows away. They read the
 * masks, classes and anchor that equip_mask_cell left in the EquipCell and write just its colours,
 * so the masks have to be set first.
 */
#include "game/equip_compose.h"
#include "game/equipment_cache.h"

namespace {

bool inside(int r, int c) { return r >= 0 && r < kHeroCellHeight && c >= 0 && c < kHeroCellWidth; }

int16_t colour_word(uint16_t colour) { return static_cast<int16_t>(colour & 0x1FF); }

int16_t class_colour(const uint16_t palette[16], uint8_t cls) {
  return cls == 0 ? kEquipTransparent : colour_word(palette[cls & 15]);
}

// The armour record's colour slot of a body class: 1, 8, 5, 7, 11, 13, 3, 12.
int armour_slot(uint8_t cls) {
  switch (cls) {
    case 1: return 0;
    case 8: return 1;
    case 5: return 2;
    case 7: return 3;
    case 11: return 4;
    case 13: return 5;
    case 3: return 6;
    case 12: return 7;
    default: return -1;
  }
}

bool under(const uint16_t masks[kHeroCellHeight], int r, int c) { return (masks[r] >> c) & 1; }

bool any_armour(const EquipCell* cell) {
  for (uint16_t row : cell->armour_masks) {
    if (row != 0) return true;
  }
  return false;
}

}  // namespace

void equip_draw_armour_pattern(const VisualEquipmentData* data, const ArmourRecord* armour, EquipCell* cell) {
  // No body pixel lay under the armour, so there is nothing to place the pattern by.
  if (cell->anchor_row < 0) return;
  const int16_t outline = colour_word(data->art->palettes[0][kHeroOutlineEntry]);
  for (int pr = 0; pr < 12; ++pr) {
    for (int pc = 0; pc < 8; ++pc) {
      // Pattern cell [2][2] lands on the anchor: with the anchor at row 10, column 5, the pattern
      // starts at row 8, column 3. The masks are not consulted here, so the pattern may reach past
      // them; what falls outside the cell is cut off.
      const int r = cell->anchor_row - 2 + pr;
      const int c = cell->anchor_col - 2 + pc;
      const int16_t entry = armour->pattern[pr][pc];
      if (!inside(r, c) || (entry < 0 && entry != -2)) continue;
      cell->colours[r * kHeroCellWidth + c] = entry == -2 ? outline : colour_word(static_cast<uint16_t>(entry));
    }
  }
}

void equip_recolour_cell(const VisualEquipmentData* data, const ArmourRecord* armour, EquipCell* cell) {
  const uint16_t* palette = data->art->palettes[0];
  const int16_t outline = colour_word(palette[kHeroOutlineEntry]);
  int body_rows[kHeroCellHeight];
  int n = 0;
  for (int r = 0; r < kHeroCellHeight; ++r) {
    bool body = false;
    for (int c = 0; c < kHeroCellWidth; ++c) {
      if (!under(cell->armour_masks, r, c)) continue;
      const int p = r * kHeroCellWidth + c;
      const uint8_t cls = cell->classes[p];
      const int slot = armour_slot(cls);
      // Masked pixels without a slot go back to their reference colour. They do not make a row
      // count as body, so the cuts below are measured on body rows alone.
      cell->colours[p] = slot >= 0 ? colour_word(armour->class_colours[slot]) : class_colour(palette, cls);
      body = body || slot >= 0;
    }
    if (body) body_rows[n++] = r;
  }

  // The top and bottom cuts, in eighths of the rows the body covers.
  const int top = (armour->top_cut * n + 4) / 8;
  // Adding 4 rounds to the nearest row. With n = 10, a top cut of 3 gives 34 / 8 = 4 and a bottom
  // cut of 1 gives 14 / 8 = 1, so entries 4..8 of body_rows stay.
  const int bottom = (armour->bottom_cut * n + 4) / 8;
  bool dropped[kHeroCellPixels] = {};
  bool any = false;
  for (int k = 0; k < n; ++k) {
    if (k >= top && k < n - bottom) continue;
    const int r = body_rows[k];
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int p = r * kHeroCellWidth + c;
      if (under(cell->armour_masks, r, c) && equip_is_body_class(cell->classes[p])) {
        cell->colours[p] = kEquipTransparent;
        dropped[p] = true;
        any = true;
      }
    }
  }
  if (!any) return;

  // Outline with nothing left to outline goes; what stays closes over the cut.
  bool clear[kHeroCellPixels] = {};
  for (int r = 0; r < kHeroCellHeight; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int p = r * kHeroCellWidth + c;
      if (!under(cell->armour_masks, r, c) || cell->classes[p] != kHeroClassOutline) continue;
      bool seen = false;
      for (int dr = -1; dr <= 1 && !seen; ++dr) {
        for (int dc = -1; dc <= 1 && !seen; ++dc) {
          if ((dr == 0 && dc == 0) || !inside(r + dr, c + dc)) continue;
          const int q = (r + dr) * kHeroCellWidth + c + dc;
          // A coloured neighbour of another class keeps the outline, even when it lies outside the
          // armour masks.
          seen = cell->colours[q] != kEquipTransparent && cell->classes[q] != kHeroClassOutline;
        }
      }
      clear[p] = !seen;
    }
  }
  for (int p = 0; p < kHeroCellPixels; ++p) {
    if (clear[p]) cell->colours[p] = kEquipTransparent;
  }
  for (int r = 0; r < kHeroCellHeight; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int p = r * kHeroCellWidth + c;
      // A dropped pixel straight above or below a kept body pixel becomes outline. The dropped
      // flags stay as they are, so the new edge is one pixel thick and does not spread.
      if (!under(cell->armour_masks, r, c) || dropped[p] || !equip_is_body_class(cell->classes[p])) continue;
      if (r > 0 && dropped[p - kHeroCellWidth]) cell->colours[p - kHeroCellWidth] = outline;
      if (r + 1 < kHeroCellHeight && dropped[p + kHeroCellWidth]) cell->colours[p + kHeroCellWidth] = outline;
    }
  }
}

void equip_dress_armour(const VisualEquipmentData* data, const ArmourRecord* armour, int32_t shield_kind,
                        EquipCell* cell) {
  // Goes by the frame masks because the armour masks are empty without an armour. This also undoes
  // what the shield step painted on these pixels.
  if (armour == nullptr) {
    const uint16_t* palette = data->art->palettes[0];
    for (int r = 0; r < kHeroCellHeight; ++r) {
      for (int c = 0; c < kHeroCellWidth; ++c) {
        const int p = r * kHeroCellWidth + c;
        if (under(cell->frame_masks, r, c)) cell->colours[p] = class_colour(palette, cell->classes[p]);
      }
    }
    return;
  }
  if (shield_kind == 0 && any_armour(cell)) {
    equip_draw_armour_pattern(data, armour, cell);
  } else {
    equip_recolour_cell(data, armour, cell);
  }
}
