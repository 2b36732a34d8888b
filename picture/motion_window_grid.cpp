/*
 * Marks which BAT cells lie under game windows, in three passes over one grid: current windows,
 * previous ones, then those just closed. The order matters, since the second pass fills only cells
 * still at 0 and the third overrides open marks. A visited cell never stays 0, so the sum returned
 * counts each covered cell once, however many windows overlap there.
 */
#include "picture/motion_window_grid.h"

#include <cstring>

#include "picture/render.h"

namespace {

int32_t window_count(int32_t count) { return count < 0 ? 0 : (count > kGameWindowMax ? kGameWindowMax : count); }

enum class Mark { kRaise, kZeroToOpen, kBelowTwoToClosing };

// Visits every cell of r's rectangle; returns the visits that found 0.
int32_t mark_window(const GameWindowRecord& r, int32_t w, uint8_t* cells, Mark how) {
  // Columns wrap at 64 even in a map 128 wide: a window at column 62, 4 wide, marks 62, 63, 0 and
  // 1.
  const int32_t columns = w < 64 ? w : 64;
  int32_t zero = 0;
  for (int32_t y = 0; y < r.height; ++y) {
    const int32_t row = w * ((r.cell_y + y) % 32);
    for (int32_t x = 0; x < r.width; ++x) {
      uint8_t& cell = cells[(r.cell_x + x) % columns + row];
      if (cell == 0) ++zero;
      switch (how) {
        case Mark::kRaise: {
          const uint8_t value = r.state == kWindowClosing ? kGridClosingWindow : kGridOpenWindow;
          if (cell < value) cell = value;
          break;
        }
        case Mark::kZeroToOpen:
          if (cell == 0) cell = kGridOpenWindow;
          break;
        case Mark::kBelowTwoToClosing:
          if (cell < kGridClosingWindow) cell = kGridClosingWindow;
          break;
      }
    }
  }
  return zero;
}

}  // namespace

int32_t motion_build_window_grid(const GameWindowSnapshot* w, uint32_t map_size, WindowCellGrid* grid) {
  const int32_t width = kBatWidthCells[map_size & 7];
  const int32_t height = kBatHeightCells[map_size & 7];
  std::memset(grid->cells, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  // Tested after clearing, so the caller gets an empty grid and not the last frame's.
  if (w->grid_off) return 0;
  int32_t zero = 0;
  for (int32_t i = 0; i < window_count(w->count); ++i) zero += mark_window(w->windows[i], width, grid->cells, Mark::kRaise);
  for (int32_t i = 0; i < window_count(w->previous_count); ++i) {
    zero += mark_window(w->previous[i], width, grid->cells, Mark::kZeroToOpen);
  }
  for (int32_t i = 0; i < window_count(w->closed_count); ++i) {
    zero += mark_window(w->closed[i], width, grid->cells, Mark::kBelowTwoToClosing);
  }
  return zero;
}
