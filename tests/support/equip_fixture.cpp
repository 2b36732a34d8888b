/*
 * Fills one equipment fixture in place: first the art, then the item records, then a data view
 * whose pointers lead back into the same object. A copy of a filled fixture would therefore still
 * point at the original's arrays, so fill the object that will be used.
 */
#include "tests/support/equip_fixture.h"

#include <cstring>

// Palette 0, entry 1 gives 0x43 and palette 1, entry 15 gives 0x9F. Bit 0 is set in each result,
// so no colour is zero.
uint16_t equip_fixture_colour(int32_t palette, int32_t entry) {
  // Distinct for every (palette, entry) over 1..15: the entry in the low
  // bits, the palette in the green channel.
  return static_cast<uint16_t>(((palette + 1) << 6 | (entry & 15) << 1 | 1) & 0x1FF);
}

void equip_fixture_make(EquipFixture* fx) {
  // The fill below relies on this: palette entry 0, the unpainted pixels and no_shield are not
  // written again.
  std::memset(fx, 0, sizeof *fx);
  for (int p = 0; p < 2; ++p) {
    for (int i = 1; i < 16; ++i) fx->art.palettes[p][i] = equip_fixture_colour(p, i);
  }
  for (int f = 0; f < kHeroFrameRecords; ++f) {
    HeroFrameRecord& r = fx->art.frames[f];
    r.variant_marker = static_cast<uint8_t>(f % kHeroVariants);
    for (int row = 8; row <= 23; ++row) {
      // The width tells records apart: record 0 gets column 4 alone, record 7 columns 4 to 11, and
      // record 8 starts over.
      for (int c = 4; c <= 4 + f % 8; ++c) r.classes[row * kHeroCellWidth + c] = 1;
    }
    for (int row = 0; row <= 3; ++row) r.blade_rows[row] = 1u << 1;
    // Only the highlight and its outline move to the alternate map; the body above stays in
    // classes for these records too.
    uint8_t* map = r.variant_marker == 2 ? r.alternate_classes : r.classes;
    map[6 * kHeroCellWidth + 8] = kHeroClassHighlight;
    map[6 * kHeroCellWidth + 7] = kHeroClassOutline;
    map[6 * kHeroCellWidth + 9] = kHeroClassOutline;
    r.reference[f] = 3;
    for (int c = 0; c < kHeroCellWidth; ++c) r.reference[9 * kHeroCellWidth + c] = 5;
  }
  for (int i = 0; i < kEquipItemRecords; ++i) {
    fx->weapons[i].length = 10;
    for (int k = 0; k < kEquipRampColours; ++k) fx->weapons[i].core_ramp[k] = static_cast<uint16_t>(0x1C0 + k);
    fx->armours[i].class_colours[0] = 0x038;
    fx->shields[i].letter_mask = 1;
  }
  fx->columns[0][0] = 0;
  fx->columns[0][1] = 15;
  for (int row = 0; row < kShieldGridRows; ++row) std::memset(fx->grid[0][row], '.', kHeroCellWidth);
  VisualEquipmentData& d = fx->data;
  d.art = &fx->art;
  d.weapons = fx->weapons;
  d.armours = fx->armours;
  d.shields = fx->shields;
  d.no_shield = &fx->no_shield;
  d.shield_kinds = 1;
  d.shield_poses = 1;
  d.shield_columns = fx->columns;
  d.letter_grid = fx->grid;
  // Palette 14's cells take palette 14's entry of the same number.
  for (int j = 0; j < 16; ++j) d.second_palette_index[0][j] = d.second_palette_index[1][j] = static_cast<uint8_t>(j);
  std::memcpy(d.references[0], kEquipFixtureReference1, 3);
  std::memcpy(d.references[1], kEquipFixtureReference2, 3);
}
