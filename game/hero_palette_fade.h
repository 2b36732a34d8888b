// The state of one of the hero's two sprite palettes (13 and 14) in a frame:
// unchanged or faded with the game's fade table, or one flat colour.
#pragma once
#include <cstdint>

constexpr uint8_t kHeroFadeNone = 0;
constexpr uint8_t kHeroFadeReference = 1;  // the reference palette, unchanged or faded
constexpr uint8_t kHeroFadeFlat = 2;       // one flat colour

struct HeroPaletteFade {
  uint8_t kind;
  uint8_t levels[8];     // the value each 3-bit channel value 0..7 is drawn as
  uint16_t flat_colour;  // 9-bit GRB
};
