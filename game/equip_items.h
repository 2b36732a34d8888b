// The item records of visual equipment: how each weapon, armour and shield
// is drawn. Each item table holds ids 0..5 of art set 1 followed by ids 0..5
// of art set 2.
#pragma once
#include <cstdint>

constexpr int kEquipItemsPerSet = 6;
constexpr int kEquipItemRecords = 2 * kEquipItemsPerSet;
constexpr int kEquipRampColours = 10;
constexpr int kShieldLetters = 8;  // "SCMABKLF"
constexpr int kShieldShades = 3;

struct WeaponRecord {
  int32_t length;  // the blade length in tenths and the number of ramp colours used
  uint16_t core_ramp[kEquipRampColours];
  uint16_t first_edge_ramp[kEquipRampColours];
  uint16_t second_edge_ramp[kEquipRampColours];
  uint16_t tip_colour;
  uint8_t tip_length_flag;
  uint8_t tip_swap_flag;
  uint16_t guard_colour;
};

struct ArmourRecord {
  int16_t pattern[12][8];  // colours row by row; -1 skip, -2 the outline colour
  uint8_t top_cut;         // in eighths
  uint8_t bottom_cut;
  uint16_t class_colours[8];  // for the classes 1, 8, 5, 7, 11, 13, 3, 12 in that order
};

struct ShieldRecord {
  uint16_t colours[kShieldLetters][kShieldShades];
  uint8_t letter_mask;  // bit = letter index in "SCMABKLF"
  uint8_t widening_flag;
  uint8_t cm_flag;
  uint8_t line_length;
  uint16_t line_colour;
  uint8_t m_flag;
  uint8_t spare;
  uint16_t second_extra_colour;
  uint16_t first_extra_colour;
};

static_assert(sizeof(WeaponRecord) == 72 && sizeof(ArmourRecord) == 210 && sizeof(ShieldRecord) == 60,
              "the item records keep the game data's layouts");
