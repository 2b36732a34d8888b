/*
 * Paints the shield's design over the frame's own shield pixels. For each pixel the letter grid
 * names a part of the design and the pixel's class gives the shade, and the two together select a
 * colour of the ShieldRecord. The extras, the widening and the side lines follow, and they find
 * their places from the classes and the grid, not from colours already painted. The masks are not
 * looked at, so the armour step has to run later to reclaim its pixels.
 */
#include <cstring>

#include "game/equip_compose.h"
#include "game/equipment_cache.h"

namespace {

constexpr char kShieldLetterNames[] = "SCMABKLF";
// These index kShieldLetterNames and also the rows of ShieldRecord::colours, so the order of the
// letters is fixed by the data.
constexpr int kLetterS = 0;
constexpr int kLetterC = 1;
constexpr int kLetterM = 2;
constexpr int kShieldFirstRow = kShieldGridFirstRow;
constexpr int kShieldLastRow = kShieldGridFirstRow + kShieldGridRows - 1;

// The classes the shield draws over.
bool shield_class(uint8_t cls) { return cls == 1 || cls == 2 || (cls >= 4 && cls <= 9); }

int default_letter(int row) {
  if (row < 15) return 0;   // S
  if (row <= 17) return 1;  // C
  if (row == 18) return 4;  // B
  if (row <= 20) return 5;  // K
  return 7;                 // F
}

// The letter index of a grid cell, or -1 for a letter outside "SCMABKLF".
int grid_letter(const ShieldGridRow* rows, int row, int col) {
  // The row must be one of the grid's, as it is not checked here.
  const char ch = rows[row - kShieldFirstRow][col];
  if (ch == '.') return default_letter(row);
  // strchr would find the terminator for a zero byte and give index 8, past the last letter, so
  // that case is caught first.
  const char* at = ch == '\0' ? nullptr : std::strchr(kShieldLetterNames, ch);
  return at == nullptr ? -1 : static_cast<int>(at - kShieldLetterNames);
}

int16_t colour_word(uint16_t colour) { return static_cast<int16_t>(colour & 0x1FF); }

bool blade_near(const EquipCell* cell, int row0, int row1, int col0, int col1) {
  for (int r = row0 < 0 ? 0 : row0; r <= row1 && r < kHeroCellHeight; ++r) {
    for (int c = col0 < 0 ? 0 : col0; c <= col1 && c < kHeroCellWidth; ++c) {
      if (cell->classes[r * kHeroCellWidth + c] == kHeroClassBlade) return true;
    }
  }
  return false;
}

// The first and last column of row holding an S pixel of the shield's
// classes; false when there is none.
bool s_span(const EquipCell* cell, const ShieldGridRow* rows, int row, int* first, int* last) {
  *first = -1;
  for (int c = 0; c < kHeroCellWidth; ++c) {
    if (shield_class(cell->classes[row * kHeroCellWidth + c]) && grid_letter(rows, row, c) == kLetterS) {
      if (*first < 0) *first = c;
      *last = c;
    }
  }
  return *first >= 0;
}

// One side of the widening: the outline pixel beside the S span becomes
// shield, and the pixel beyond it outline.
void widen(EquipCell* cell, const ShieldRecord* shield, int16_t outline, int row, int col, int step) {
  if (col < 0 || col >= kHeroCellWidth) return;
  const int p = row * kHeroCellWidth + col;
  // A blade pixel anywhere in the surrounding 3 x 3 block blocks the widening, as its outline
  // would be painted over.
  if (cell->classes[p] != kHeroClassOutline || blade_near(cell, row - 1, row + 1, col - 1, col + 1)) return;
  cell->colours[p] = colour_word(shield->colours[kLetterS][1]);
  const int beyond = col + step;
  if (beyond < 0 || beyond >= kHeroCellWidth) return;
  const uint8_t cls = cell->classes[row * kHeroCellWidth + beyond];
  if (cls == 0 || cls == kHeroClassOutline) cell->colours[row * kHeroCellWidth + beyond] = outline;
}

void outline_if_clear(EquipCell* cell, int row, int col, int16_t outline) {
  if (row < 0 || col < 0 || col >= kHeroCellWidth) return;
  int16_t& c = cell->colours[row * kHeroCellWidth + col];
  if (c == kEquipTransparent) c = outline;
}

void side_line(EquipCell* cell, const ShieldRecord* shield, int16_t outline, int col) {
  const int n = shield->line_length;
  for (int k = 0; k < n; ++k) {
    // The line climbs from row 12, just above the shield's rows, and ends early at a pixel that is
    // neither empty nor outline.
    const int row = 12 - k;
    if (row < 0) break;
    const int p = row * kHeroCellWidth + col;
    if (cell->classes[p] != 0 && cell->classes[p] != kHeroClassOutline) break;
    cell->colours[p] = colour_word(shield->line_colour);
    outline_if_clear(cell, row, col - 1, outline);
    outline_if_clear(cell, row, col + 1, outline);
  }
  // Caps the line: with a length of 3 it fills rows 12, 11 and 10 and the cap is on row 9. A cap
  // above the cell is skipped.
  outline_if_clear(cell, 12 - n, col, outline);
}

}  // namespace

void equip_apply_class_grid(const VisualEquipmentData* data, const ShieldRecord* shield, int32_t kind,
                            int32_t pose, EquipCell* cell) {
  if (kind < 0 || kind >= data->shield_kinds || pose < 0 || pose >= data->shield_poses) return;
  const ShieldGridRow* rows = data->letter_grid[kind * data->shield_poses + pose];
  const int16_t outline = colour_word(data->art->palettes[0][kHeroOutlineEntry]);

  for (int r = kShieldFirstRow; r <= kShieldLastRow; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int p = r * kHeroCellWidth + c;
      const uint8_t cls = cell->classes[p];
      const int letter = shield_class(cls) ? grid_letter(rows, r, c) : -1;
      if (letter < 0) continue;
      // Classes 1 and 9 take shade 0, classes 4, 5 and 8 shade 1, and classes 2, 6 and 7 shade 2.
      int shade = (cls == 1 || cls == 9) ? 0 : (cls == 4 || cls == 5 || cls == 8) ? 1 : 2;
      if (shield->cm_flag && cls == 5 && letter == kLetterC) shade = 2;
      // Letters in the mask get a checkerboard of shades 1 and 2, which replaces the choice made
      // above; shade 0 is kept. Row 15, column 4 has the odd sum 19 and takes shade 2.
      if (((shield->letter_mask >> letter) & 1) && shade != 0) shade = (r + c) % 2 == 0 ? 1 : 2;
      cell->colours[p] = colour_word(shield->colours[letter][shade]);
    }
  }

  // Marks the first M pixel found in rows 15..17, and the M pixel right below it unless cm_flag is
  // set. Row 18 is still inside the grid, so the lookup below is valid.
  if (shield->m_flag && kind != 1) {
    bool placed = false;
    for (int r = 15; r <= 17 && !placed; ++r) {
      for (int c = 0; c < kHeroCellWidth && !placed; ++c) {
        if (!shield_class(cell->classes[r * kHeroCellWidth + c]) || grid_letter(rows, r, c) != kLetterM) continue;
        placed = true;
        cell->colours[r * kHeroCellWidth + c] = colour_word(shield->first_extra_colour);
        const int below = (r + 1) * kHeroCellWidth + c;
        if (!shield->cm_flag && shield_class(cell->classes[below]) && grid_letter(rows, r + 1, c) == kLetterM) {
          cell->colours[below] = colour_word(shield->second_extra_colour);
        }
      }
    }
  }
  if (kind >= 2) return;

  if (shield->widening_flag) {
    for (int r = 13; r <= 14; ++r) {
      int first = 0;
      int last = 0;
      // The span comes from classes and letters, so widening one row does not affect the next. A
      // span of 5..10 turns columns 4 and 11 into shield and may put outline on 3 and 12.
      if (!s_span(cell, rows, r, &first, &last)) continue;
      widen(cell, shield, outline, r, first - 1, -1);
      widen(cell, shield, outline, r, last + 1, 1);
    }
  }

  const int n = shield->line_length;
  int first = 0;
  int last = 0;
  if (n > 0 && s_span(cell, rows, 13, &first, &last)) {
    const int left = first - 1;
    const int right = last + 1;
    // The lines come as a pair: if one side has no column, or a blade is near either of them,
    // neither is drawn.
    if (left < 0 || right >= kHeroCellWidth) return;
    if (blade_near(cell, 12 - n, 14, left - 1, left + 1) || blade_near(cell, 12 - n, 14, right - 1, right + 1)) return;
    side_line(cell, shield, outline, left);
    side_line(cell, shield, outline, right);
  }
}
