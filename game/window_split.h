// The game's raster split for a text window, as the split hook saw it in
// one frame. The empty record has kind 0, no data and the three lines -1.
#pragma once
#include <cstdint>

struct WindowSplit {
  uint8_t kind;     // 1 after a complete split
  uint8_t updated;
  uint16_t start_scroll;   // word at $2C2F at the split start
  uint8_t start_byte;      // byte at $2C31 at the split start
  uint16_t update_scroll;  // at the update: 0 when bit 6 of $2082 is set, else the word at $2C2F
  uint16_t end_word_a;     // word at $220E at the split end
  uint16_t end_word_b;     // word at $2212 at the split end
  uint8_t end_byte;        // byte at $20F3 at the split end
  int16_t start_line;      // raster lines, -1 for none
  int16_t update_line;
  int16_t end_line;
};

// The record with nothing seen.
constexpr WindowSplit kWindowSplitEmpty = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1};
