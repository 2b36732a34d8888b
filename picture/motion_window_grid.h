// The window cell grid of a frame: one byte per BAT cell of the current map
// size, 0 no game window, 1 under an open window, 2 under a closing or just
// closed one. The torn-pixel count and the torn-window fix read it. Not the
// renderer's window mask (GameWindowMask), whose values say which rows of a
// window a cell belongs to.
#pragma once
#include <cstdint>

#include "game/game_window_snapshot.h"

constexpr int kWindowCellGridBytes = 128 * 64;
constexpr uint8_t kGridNoWindow = 0;
constexpr uint8_t kGridOpenWindow = 1;
constexpr uint8_t kGridClosingWindow = 2;

// Cell (c, r) lies at (c mod min(W, 64)) + W * (r mod 32).
struct WindowCellGrid {
  uint8_t cells[kWindowCellGridBytes];
};

// Clears the grid for map size index map_size (0..7) and marks the windows
// of w: open ones (closing ones as 2), then the previous publication's (0
// becomes 1), then those closed this frame (below 2 becomes 2). Returns the
// number of cell visits that found the cell at 0; 0 without marks when the
// snapshot's grid-off flag is set.
int32_t motion_build_window_grid(const GameWindowSnapshot* w, uint32_t map_size, WindowCellGrid* grid);
