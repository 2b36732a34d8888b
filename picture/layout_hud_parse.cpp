// Reading the HUD capture: the items of its first cell row, the counter gap,
// and the framed gauge runs of the rows below with their two uses.
#include <cstdint>

#include "picture/layout_hud.h"

namespace {

// Turns the HUD capture's tile map and pixels into items and gauge runs. The map decides which
// cells are labels, values or gauges, and the pixels then narrow those cells to exact columns.
// Reported columns and rows are console positions, 8 columns and 179 rows beyond the capture's
// own. The run scan passes what it finds to a callback with an opaque context, and the two
// wrappers here either collect the runs or mark them in a picture.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int32_t kNumberMax = INT32_MAX / 10 - 9;  // guest digits past this stop adding

// The low 12 bits of a map entry are the tile; the bits above them are the palette.
int32_t tile_at(const HudCapture* hud, int32_t row, int32_t column) {
  return hud->map[row * kHudColumns + column] & 0xFFF;
}
// Has no row argument: it reads the map's first row.
int32_t palette_at(const HudCapture* hud, int32_t column) { return hud->map[column] >> 12; }
bool is_label(int32_t tile) { return tile >= kHudTileLabelFirst && tile <= kHudTileLabelLast; }
// The range reaches from the first digit to the slash, so tiles between the last digit and the
// slash extend a value without adding to its number.
bool is_value(int32_t tile) { return tile >= kHudTileDigitFirst && tile <= kHudTileSlash; }

// The rightmost non-zero pixel of pixel row y in cell c, as a console
// column; -1 with none.
int32_t rightmost_in_cell(const HudCapture* hud, int32_t y, int32_t c) {
  for (int32_t k = 7; k >= 0; --k) {
    if (hud->pixels[y][8 * c + k] != 0) return 8 * c + k + 8;
  }
  return -1;
}

}  // namespace

void layout_hud_run_extent(const HudCapture* hud, int32_t first_cell, int32_t last_cell, int32_t* first_px,
                           int32_t* last_px) {
  // The extents are found in capture columns and moved by 8 at the end. For empty cells 2 to 3 the
  // result is the cells' own columns, 24 to 39.
  int32_t first = -1;
  int32_t last = -1;
  const int32_t x0 = first_cell < 0 ? 0 : 8 * first_cell;
  const int32_t x1 = last_cell >= kHudColumns ? kHudPixelWidth - 1 : 8 * last_cell + 7;
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = 0; y < 8; ++y) {
      if (hud->pixels[y][x] == 0) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  *first_px = first < 0 ? 8 * first_cell + 8 : first + 8;
  *last_px = last < 0 ? 8 * last_cell + 15 : last + 8;
}

int layout_parse_hud(const HudCapture* hud, HudItem* items) {
  if (hud == nullptr || !hud->valid) return 0;
  int count = 0;
  int32_t c = 0;
  // The inner loop stops on the next label without stepping past it, so this loop picks it up as a
  // new item.
  while (c < kHudColumns && count < kHudItemMax) {
    if (!is_label(tile_at(hud, 0, c))) {
      ++c;
      continue;
    }
    HudItem& item = items[count++];
    item = HudItem{};
    const int32_t label_first = c;
    item.label_tile = tile_at(hud, 0, c);
    while (c + 1 < kHudColumns && is_label(tile_at(hud, 0, c + 1))) ++c;
    layout_hud_run_extent(hud, label_first, c, &item.label_x0, &item.label_x1);
    int32_t value_first = -1;
    int32_t value_last = -1;
    int64_t number = 0;
    // Other tiles are skipped rather than ending the value, so it runs from its first to its last
    // value tile, gaps included, up to the next label.
    for (++c; c < kHudColumns && !is_label(tile_at(hud, 0, c)); ++c) {
      const int32_t t = tile_at(hud, 0, c);
      if (!is_value(t)) continue;
      if (value_first < 0) value_first = c;
      value_last = c;
      if (t == kHudTileSlash) {
        item.has_slash = 1;
        continue;
      }
      if (palette_at(hud, c) != palette_at(hud, label_first)) item.mixed_palette = 1;
      // Digits after a slash widen the value but do not change its number: 12/99 gives 12. The
      // limit is tested before multiplying, so the largest result is 214748355 * 10 + 9 =
      // 2147483559, which fits the 32-bit field.
      if (t <= kHudTileDigitLast && !item.has_slash && number <= kNumberMax) {
        number = number * 10 + (t - kHudTileDigitFirst);
      }
    }
    item.number = static_cast<int32_t>(number);
    if (value_first < 0) {
      item.value_x0 = item.value_x1 = item.value_end = -1;
    } else {
      layout_hud_run_extent(hud, value_first, value_last, &item.value_x0, &item.value_x1);
      // The console column just after the last value cell: cell c covers columns 8c + 8 to 8c +
      // 15.
      item.value_end = 8 * value_last + 16;
    }
  }
  return count;
}

int32_t layout_hud_counter_gap(const HudCapture* hud, const HudItem* items, int count) {
  if (hud == nullptr || !hud->valid) return 0;
  for (int i = 0; i < count; ++i) {
    if (items[i].label_tile != kHudTileLabelB) continue;
    // The first such item decides, and the result is not negative.
    return items[i].number < hud->value ? hud->value - items[i].number : 0;
  }
  return 0;
}

void layout_scan_hud_runs(const HudCapture* hud, HudRunFn callback, void* context) {
  if (hud == nullptr || !hud->valid) return;
  for (int32_t i = 1; i <= 4; ++i) {
    int32_t d = -1;
    // One run at most is reported per cell row, starting at the first start tile.
    for (int32_t c = 0; c < kHudColumns && d < 0; ++c) {
      if (tile_at(hud, i, c) == kHudTileGaugeStart) d = c;
    }
    if (d < 0) continue;
    int32_t e = d;
    // The run extends to the last non-blank tile of the row, even across blank ones.
    for (int32_t c = d; c < kHudColumns; ++c) {
      if (tile_at(hud, i, c) != kHudTileBlank) e = c;
    }
    if (e == d) continue;
    const int32_t start = rightmost_in_cell(hud, 8 * i, d);
    const int32_t end = rightmost_in_cell(hud, 8 * i, e);
    // Needs at least one column between the frame's sides. A missing right side is -1 and fails
    // this test too.
    if (start < 0 || start + 1 >= end) continue;
    // The gauge's frame above and below its first inner column.
    const int32_t column = start - 7;
    // Checked before the pixel rows above and below the cells are read. The row above exists
    // because i starts at 1.
    if (column >= kHudPixelWidth || 8 * i + 8 >= kHudPixelHeight) continue;
    if (hud->pixels[8 * i - 1][column] == 0 || hud->pixels[8 * i + 8][column] == 0) continue;
    // The row passed on is the frame's upper edge: capture row 8i - 1 is console row 8i + 178, or
    // 186 for the first gauge row.
    callback(context, 8 * i + 178, start, end);
  }
}

void layout_mark_hud_run(const HudRunMarker* m, int32_t row, int32_t start, int32_t end) {
  // Row 186 becomes 16, the capture row below that run's cells, before the offset is added.
  const int32_t y = row - 170 + m->y_offset;
  if (y >= 0 && y < m->height) {
    for (int32_t x = start - 8 + m->x_offset; x <= end - 8 + m->x_offset; ++x) {
      if (x < 0 || x >= m->width) continue;
      uint32_t* p = m->pixels + (static_cast<int64_t>(m->scale) * y) * m->stride + static_cast<int64_t>(m->scale) * x;
      for (int32_t r = 0; r < m->scale; ++r, p += m->stride) {
        for (int32_t k = 0; k < m->scale; ++k) p[k] = kOpaqueWhite;
      }
    }
  }
  if (m->keep == nullptr) return;
  // Covers the eight rows of the run's cells and the columns strictly between the frame's sides.
  // This does not depend on whether the line above was visible.
  for (int32_t r = row - 178; r <= row - 171; ++r) {
    if (r < 0 || r >= kHudKeepRows) continue;
    for (int32_t c = start - 7; c <= end - 9; ++c) {
      if (c >= 0 && c < kHudKeepColumns) m->keep[r * kHudKeepColumns + c] = 1;
    }
  }
}

// The context must be the HudRunMarker given to the scan; the cast cannot check it.
void layout_mark_hud_run_cb(void* marker, int32_t row, int32_t start, int32_t end) {
  layout_mark_hud_run(static_cast<const HudRunMarker*>(marker), row, start, end);
}

void layout_collect_hud_run(HudRuns* runs, int32_t row, int32_t start, int32_t end) {
  // Further runs are dropped silently. The scan goes from top to bottom, so the upper runs are the
  // ones kept.
  if (runs->count >= kHudRunMax) return;
  runs->runs[runs->count++] = HudRun{row, start, end};
}

// The context must be a HudRuns whose count starts at 0.
void layout_collect_hud_run_cb(void* runs, int32_t row, int32_t start, int32_t end) {
  layout_collect_hud_run(static_cast<HudRuns*>(runs), row, start, end);
}
