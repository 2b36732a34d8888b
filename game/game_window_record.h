// One text window of the game as the window tracker follows it from its
// open to its close. Raster lines are the VCE's line minus 14, or 0 outside
// 0..241.
#pragma once
#include <cstdint>

constexpr uint8_t kWindowOpening = 1;
constexpr uint8_t kWindowOpen = 2;
constexpr uint8_t kWindowClosing = 3;

struct GameWindowRecord {
  uint8_t x;  // the five parameters, in cells, copied at the open
  uint8_t y;
  uint8_t width;
  uint8_t height;
  uint8_t attribute;
  uint8_t cell_x;  // (x + scroll_x / 8) & 63
  uint8_t cell_y;  // (y + scroll_y / 8) & 31
  uint8_t state;   // kWindowOpening, kWindowOpen or kWindowClosing
  uint8_t top;     // visible map rows, bottom exclusive
  uint8_t bottom;
  uint8_t moved;        // an opening or closing step ran since the open or close started
  uint8_t change_line;  // raster line of the last step, 0 for none
  uint8_t edge_line;    // raster line of the open or of the start of the close
};
