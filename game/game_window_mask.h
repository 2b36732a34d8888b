// The game windows as a cell mask over the BAT, for drawing: which cells a
// window covered in the previous publication's rows, in this one's, or in
// both. The renderer, the window grids of smooth motion and the GPU window
// planes draw with it. Pure functions over the published snapshot, kept in
// this header so that the picture pipeline uses them without the trackers.
#pragma once
#include <cstdint>
#include <cstring>

#include "game/game_window_snapshot.h"

// Windows gamewin_collect_windows can return: the open ones, then the closed.
constexpr int kGameWindowListMax = 2 * kGameWindowMax;
constexpr int kGameWindowMaskBytes = 128 * 64;

// Mask values: 1 covered in both rows, kMaskPreviousOnly | i covered only
// in the previous rows of window i, kMaskCurrentOnly | i only in the current
// ones (read as a signed byte, only the first two count as window cells).
constexpr uint8_t kMaskBoth = 1;
constexpr uint8_t kMaskPreviousOnly = 64;
constexpr uint8_t kMaskCurrentOnly = 128;

// One byte per BAT cell of a width x height map, row stride width; columns
// wrap at min(width, 64) and rows at min(height, 32).
struct GameWindowMask {
  uint8_t cells[kGameWindowMaskBytes];
};

// For every open and then every closed window: now = the record (a closed
// window's with top and bottom 0), previous = the first not yet paired
// record of the previous publication with the same five parameters, else
// now with top and bottom 0; lines[i] = its change line. Returns the count
// (at most kGameWindowListMax); the arrays hold kGameWindowListMax.
inline int32_t gamewin_collect_windows(const GameWindowSnapshot* w, GameWindowRecord previous[],
                                       GameWindowRecord now[], int32_t lines[]) {
  bool paired[kGameWindowMax] = {};
  const int32_t open = w->count < 0 ? 0 : (w->count > kGameWindowMax ? kGameWindowMax : w->count);
  const int32_t closed =
      w->closed_count < 0 ? 0 : (w->closed_count > kGameWindowMax ? kGameWindowMax : w->closed_count);
  const int32_t before =
      w->previous_count < 0 ? 0 : (w->previous_count > kGameWindowMax ? kGameWindowMax : w->previous_count);
  int32_t n = 0;
  for (int32_t k = 0; k < open + closed; ++k) {
    GameWindowRecord r = k < open ? w->windows[k] : w->closed[k - open];
    if (k >= open) r.top = r.bottom = 0;
    GameWindowRecord p = r;
    p.top = p.bottom = 0;
    for (int32_t j = 0; j < before; ++j) {
      const GameWindowRecord& c = w->previous[j];
      if (!paired[j] && c.x == r.x && c.y == r.y && c.width == r.width && c.height == r.height &&
          c.attribute == r.attribute) {
        paired[j] = true;
        p = c;
        break;
      }
    }
    now[n] = r;
    previous[n] = p;
    lines[n] = r.change_line;
    ++n;
  }
  return n;
}

// Clears width x height bytes of mask and marks the windows of w in it;
// returns the number of cells reached while still 0. Only the BAT's sizes
// (width 32, 64 or 128, height 32 or 64) are drawn: any other size leaves
// the mask clear and returns 0, as no wrap would be right for it.
inline int32_t gamewin_build_mask(const GameWindowSnapshot* w, int32_t width, int32_t height, uint8_t* mask) {
  const bool bat_size = (width == 32 || width == 64 || width == 128) && (height == 32 || height == 64);
  if (!bat_size) return 0;
  std::memset(mask, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  GameWindowRecord previous[kGameWindowListMax];
  GameWindowRecord now[kGameWindowListMax];
  int32_t lines[kGameWindowListMax];
  const int32_t n = gamewin_collect_windows(w, previous, now, lines);
  const int32_t wrap_x = (width < 64 ? width : 64) - 1;
  const int32_t wrap_y = (height < 32 ? height : 32) - 1;
  int32_t reached = 0;
  for (int32_t i = 0; i < n; ++i) {
    const GameWindowRecord& c = now[i];
    const bool own_previous = lines[i] >= 1 || c.edge_line != 0;
    const GameWindowRecord& p = own_previous ? previous[i] : c;
    for (int32_t r = c.y; r < c.y + c.height; ++r) {
      const bool in_now = r >= c.top && r < c.bottom;
      const bool in_previous = r >= p.top && r < p.bottom;
      if (!in_now && !in_previous) continue;
      const uint8_t value = in_now && in_previous ? kMaskBoth
                            : in_previous          ? static_cast<uint8_t>(kMaskPreviousOnly | i)
                                                   : static_cast<uint8_t>(kMaskCurrentOnly | i);
      const int32_t row = ((c.cell_y - c.y + r) & wrap_y) * width;
      for (int32_t column = 0; column < c.width; ++column) {
        uint8_t& cell = mask[((c.cell_x + column) & wrap_x) + row];
        const bool current_only = cell & kMaskCurrentOnly;
        const bool previous_only = value & kMaskPreviousOnly && !(value & kMaskCurrentOnly);
        if (cell == 0 || value == kMaskBoth || (current_only && previous_only)) {
          if (cell == 0) ++reached;
          cell = value;
        }
      }
    }
  }
  return reached;
}
