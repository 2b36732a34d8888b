// One element of the game's status bar as read from cell row 0 of the HUD
// capture: a label and the value after it. Columns are console columns.
#pragma once
#include <cstdint>

constexpr int kHudItemMax = 6;

// HUD tiles (the low 12 bits of a map word).
constexpr int32_t kHudTileBlank = 256;
constexpr int32_t kHudTileLabelFirst = 257;
constexpr int32_t kHudTileLabelLast = 266;
constexpr int32_t kHudTileLabelA = 257;  // the element with the gauge
constexpr int32_t kHudTileLabelB = 260;  // the element the counter replaces
constexpr int32_t kHudTileLabelC = 262;
constexpr int32_t kHudTileGaugeStart = 282;
constexpr int32_t kHudTileDigitFirst = 449;  // 449..458: 0..9
constexpr int32_t kHudTileDigitLast = 458;
constexpr int32_t kHudTileSlash = 460;  // the last value tile; 459 is a value that is no digit

struct HudItem {
  int32_t label_x0;  // first and last non-empty pixel column of the label cells
  int32_t label_x1;
  int32_t value_x0;  // the same for the value cells; -1 without a value
  int32_t value_x1;
  int32_t label_tile;  // the first label tile
  int32_t value_end;   // 8 x (last value cell) + 16; -1 without a value
  int32_t has_slash;
  int32_t mixed_palette;  // a value cell other than '/' has another palette than the first label cell
  int32_t number;         // the digits before the first '/'
};
