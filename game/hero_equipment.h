// What the hero wears, recorded with each frame for visual equipment. Art
// set 0 (all zero) draws nothing.
#pragma once
#include <cstdint>

constexpr uint8_t kNoEquipment = 255;

struct HeroEquipment {
  uint8_t weapon;   // byte at $2C71; kNoEquipment: none
  uint8_t armour;   // byte at $2C72
  uint8_t shield;   // byte at $2C73
  uint8_t art_set;  // 0, 1 or 2
};
