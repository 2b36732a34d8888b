/*
 * Shortens the drawn blade to the weapon's length and paints it with a colour ramp, edges, tips
 * and a guard. equip_draw_blade lists the blade pixels from the bottom up, and the rest relies on
 * that order: the tail of the list is what gets cut, a pixel's index picks its ramp colour, and
 * the first and last kept entries place the guard and the tips. Blade pixels under the frame masks
 * stay out of the list, since the armour step deals with them afterwards.
 */
#include "game/equip_compose.h"
#include "game/equipment_cache.h"

namespace {

bool inside(int r, int c) { return r >= 0 && r < kHeroCellHeight && c >= 0 && c < kHeroCellWidth; }

bool masked(const EquipCell* cell, int r, int c) { return (cell->frame_masks[r] >> c) & 1; }

int16_t colour_word(uint16_t colour) { return static_cast<int16_t>(colour & 0x1FF); }

// count x length / 10 rounded to the nearest, ties to even.
int32_t rounded_keep(int32_t count, int32_t length) {
  // 12 pixels at length 7 give 84, so 8 are kept. Ties go to the even count: 5 x 5 = 25 gives 2,
  // while 7 x 5 = 35 gives 4.
  const int32_t product = count * length;
  if (product <= 0) return 0;
  int32_t q = product / 10;
  const int32_t rem = product % 10;
  if (rem > 5 || (rem == 5 && (q & 1) != 0)) ++q;
  return q;
}

// Keeps a length outside 1..10 from reading past either end of the ramps.
int ramp_index(int32_t index) { return index < 0 ? 0 : index >= kEquipRampColours ? kEquipRampColours - 1 : index; }

// True when an 8-neighbour of (r, c) satisfies the test.
template <typename Test>
bool any_neighbour(int r, int c, Test test) {
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if ((dr != 0 || dc != 0) && inside(r + dr, c + dc) && test((r + dr) * kHeroCellWidth + c + dc)) return true;
    }
  }
  return false;
}

// One side of a kept blade pixel: the outline beside it takes the edge ramp
// when the pixel beyond is open, and that pixel, when transparent, the outline.
void edge(EquipCell* cell, int r, int c, int step, uint16_t ramp_colour, int16_t outline) {
  const int side = c + step;
  if (!inside(r, side) || masked(cell, r, side)) return;
  const int p = r * kHeroCellWidth + side;
  if (cell->classes[p] != kHeroClassOutline) return;
  const int beyond = side + step;
  if (inside(r, beyond)) {
    const int q = r * kHeroCellWidth + beyond;
    const uint8_t cls = cell->classes[q];
    // With any other colour beyond, the outline pixel also borders that shape, and recolouring it
    // would open the shape's border.
    const bool open = cell->colours[q] == kEquipTransparent || cls == kHeroClassBlade || cls == kHeroClassOutline;
    if (!open) return;
    cell->colours[p] = colour_word(ramp_colour);
    if (cell->colours[q] == kEquipTransparent) cell->colours[q] = outline;
  } else {
    // The cell's edge counts as transparent.
    cell->colours[p] = colour_word(ramp_colour);
  }
}

// The tip colour over up to `length` outline or transparent pixels from
// (r, c) in the row direction step.
void extend(EquipCell* cell, int r, int c, int step, int length, int16_t tip, int16_t outline) {
  for (int k = 1; k <= length; ++k) {
    const int rr = r + k * step;
    if (!inside(rr, c)) return;
    int16_t& colour = cell->colours[rr * kHeroCellWidth + c];
    // Tests the colour and not the class, so the tip also runs over outline laid down earlier in
    // the call and over pixels cut from the blade. It ends at the first other colour.
    if (colour != kEquipTransparent && colour != outline) return;
    colour = tip;
  }
}

}  // namespace

void equip_draw_blade(const VisualEquipmentData* data, const WeaponRecord* weapon, EquipCell* cell) {
  const int16_t outline = colour_word(data->art->palettes[0][kHeroOutlineEntry]);
  // The blade's pixels from the bottom up, each row left to right.
  int16_t list[kHeroCellPixels];
  int32_t count = 0;
  for (int r = kHeroCellHeight - 1; r >= 0; --r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      if (cell->classes[r * kHeroCellWidth + c] == kHeroClassBlade && !masked(cell, r, c)) {
        list[count++] = static_cast<int16_t>(r * kHeroCellWidth + c);
      }
    }
  }
  if (count == 0) return;
  int32_t keep = 0;
  if (weapon != nullptr) {
    keep = rounded_keep(count, weapon->length);
    // The limit by count has to come after the minimum of two: a blade of a single pixel keeps
    // one, and the list is not read past its end.
    if (keep < 2) keep = 2;
    if (keep > count) keep = count;
  }
  bool removed[kHeroCellPixels] = {};
  // The cut takes the upper end of the blade. Without a weapon keep is still 0 and the whole list
  // goes.
  for (int32_t i = keep; i < count; ++i) {
    removed[list[i]] = true;
    cell->colours[list[i]] = kEquipTransparent;
  }

  // Outline left beside removed blade pixels with nothing else to outline.
  if (keep < count) {
    bool drop[kHeroCellPixels] = {};
    for (int r = 0; r <= 21; ++r) {
      for (int c = 0; c < kHeroCellWidth; ++c) {
        const int p = r * kHeroCellWidth + c;
        if (cell->classes[p] != kHeroClassOutline) continue;
        // Outline that touches no removed pixel is left alone, even if it stands by itself.
        if (!any_neighbour(r, c, [&](int q) { return removed[q]; })) continue;
        drop[p] = !any_neighbour(r, c, [&](int q) {
          return cell->colours[q] != kEquipTransparent && cell->classes[q] != kHeroClassOutline;
        });
      }
    }
    for (int p = 0; p < kHeroCellPixels; ++p) {
      if (drop[p]) cell->colours[p] = kEquipTransparent;
    }
  }
  // Past this point weapon is not null, because keep stays 0 without one.
  if (keep == 0) return;

  const int32_t length = weapon->length;
  for (int32_t i = 0; i < keep; ++i) {
    // Spreads the ramp colours over the kept pixels and ends on the last one in use. With length 7
    // and keep 8 the indices are 0, 0, 1, 2, 3, 4, 5 and 6.
    const int index = ramp_index(i == keep - 1 ? length - 1 : i * length / keep);
    const int r = list[i] / kHeroCellWidth;
    const int c = list[i] % kHeroCellWidth;
    cell->colours[list[i]] = colour_word(weapon->core_ramp[index]);
    edge(cell, r, c, -1, weapon->first_edge_ramp[index], outline);
    edge(cell, r, c, 1, weapon->second_edge_ramp[index], outline);
  }

  const int top_r = list[keep - 1] / kHeroCellWidth;
  const int top_c = list[keep - 1] % kHeroCellWidth;
  const int base_r = list[0] / kHeroCellWidth;
  const int base_c = list[0] % kHeroCellWidth;
  // Closes the outline round the highest kept pixel, where the cut may have left it open.
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if (!inside(top_r + dr, top_c + dc)) continue;
      int16_t& colour = cell->colours[(top_r + dr) * kHeroCellWidth + top_c + dc];
      if (colour == kEquipTransparent) colour = outline;
    }
  }
  const int tip_length = weapon->tip_length_flag ? 2 : 1;
  const int16_t tip = colour_word(weapon->tip_colour);
  extend(cell, top_r, top_c, -1, tip_length, tip, outline);
  extend(cell, base_r, base_c, 1, tip_length, tip, outline);

  // Exchanges the two colours beside the top pixel, so there the edge ramps change sides. Both
  // neighbours must lie in the cell.
  if (weapon->tip_swap_flag && keep > 2 && inside(top_r, top_c - 1) && inside(top_r, top_c + 1)) {
    int16_t& left = cell->colours[top_r * kHeroCellWidth + top_c - 1];
    int16_t& right = cell->colours[top_r * kHeroCellWidth + top_c + 1];
    const int16_t held = left;
    left = right;
    right = held;
  }

  // The offsets count from the lowest blade pixel and are tried in table order. The first that
  // hits a class 3 pixel gets the colour, so at most one pixel is painted.
  for (const auto& offset : data->guard_offsets) {
    const int r = base_r + offset[0];
    const int c = base_c + offset[1];
    if (inside(r, c) && cell->classes[r * kHeroCellWidth + c] == 3) {
      cell->colours[r * kHeroCellWidth + c] = colour_word(weapon->guard_colour);
      break;
    }
  }
}
