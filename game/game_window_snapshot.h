// The game windows handed to the picture pipeline with a frame: the open
// windows, those of the previous publication and those closed since, with
// the sprites that belong to windows. All zero means no windows.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/game_window_record.h"

constexpr int kGameWindowMax = 5;
constexpr int kWindowSpriteCount = 64;

struct GameWindowSnapshot {
  int32_t count;  // open windows
  GameWindowRecord windows[kGameWindowMax];
  int32_t previous_count;  // the previous publication's
  GameWindowRecord previous[kGameWindowMax];
  int32_t closed_count;  // closed since the previous publication
  GameWindowRecord closed[kGameWindowMax];
  int32_t no_attribute;  // some open window has attribute 0
  int32_t grid_off;
  int32_t sat_valid;
  uint8_t sprite_in_window[kWindowSpriteCount];
  uint16_t sat[kWindowSpriteCount][4];
  int32_t previous_sat_valid;
  uint8_t previous_sprite_in_window[kWindowSpriteCount];
  uint16_t previous_sat[kWindowSpriteCount][4];
};

static_assert(std::is_trivially_copyable_v<GameWindowSnapshot>, "copied whole into frame records");
