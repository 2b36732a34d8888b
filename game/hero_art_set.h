// The hero's look as the game draws it, the base that visual equipment
// redraws: the two reference palettes (sprite palettes 13 and 14) and one
// record per hero frame and variant. Constant data taken from the supported
// game's hero sprites.
#pragma once
#include <cstdint>

constexpr int kHeroCellWidth = 16;
constexpr int kHeroCellHeight = 32;
constexpr int kHeroCellPixels = kHeroCellWidth * kHeroCellHeight;
constexpr int kHeroFrameCount = 12;
constexpr int kHeroVariants = 3;  // 0 no weapon or armour, 1 weapon, 2 armour
// Record index = kHeroVariants x hero frame + variant.
constexpr int kHeroFrameRecords = kHeroFrameCount * kHeroVariants;
constexpr int kHeroClearRows = 24;

// Reference palette entries the composer uses by number.
constexpr int kHeroOutlineEntry = 14;
constexpr int kHeroHighlightEntry = 10;
// Pixel classes with a meaning of their own.
constexpr uint8_t kHeroClassHighlight = 10;
constexpr uint8_t kHeroClassBlade = 11;
constexpr uint8_t kHeroClassOutline = 14;

struct HeroFrameRecord {
  uint8_t variant_marker;  // 2 selects the alternate class map for the highlight pass
  uint8_t shield_kind;
  uint8_t shield_pose;
  uint8_t classes[kHeroCellPixels];    // class 0..15 per pixel, row by row; 0 transparent
  uint8_t reference[kHeroCellPixels];  // the 4-bit colour indices the game draws
  uint16_t armour_rows[kHeroCellHeight];  // bit c = column c: armour-covered pixels
  uint16_t blade_rows[kHeroCellHeight];   // pixels of the blade whatever the class map says
  uint8_t alternate_classes[kHeroCellPixels];
  uint16_t clear_rows[kHeroClearRows];  // pixels to clear in palette 14
};

struct HeroArtSet {
  uint16_t palettes[2][16];  // 9-bit GRB; [0] is palette 13's, [1] palette 14's
  HeroFrameRecord frames[kHeroFrameRecords];
};
