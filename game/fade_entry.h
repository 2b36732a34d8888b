// What the fade tracker knows of one palette colour: the unfaded base colour
// it came from and how far it is faded. The colour an entry stands for: each
// 3-bit channel v of the base becomes min(T[v][level] + steps, 7), where T is
// the game's fade table and level 7 leaves v as it is.
#pragma once
#include <cstdint>

constexpr uint8_t kFadeLevelNone = 7;  // no table fade applies

struct FadeEntry {
  uint16_t base;   // 9-bit GRB: bits 0-2 blue, 3-5 red, 6-8 green
  uint8_t level;   // 0..6 a column of the fade table, 7 none
  uint8_t steps;   // brightening steps added, 0..7
  uint8_t valid;
  uint32_t stamp;  // the tracker's frame stamp at the last change
};
