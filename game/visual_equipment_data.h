// The "visual equipment" feature table behind the game-data seam: the art
// set, the item tables and the constants tied to the hero art. The product's
// table is empty (the art comes only from the supported disc): the feature
// is then off as a whole and the hero is drawn as the game draws him.
#pragma once
#include <cstdint>

#include "game/equip_items.h"
#include "game/hero_art_set.h"

constexpr int kShieldGridRows = 11;  // rows 13..23 of the cell
constexpr int kShieldGridFirstRow = 13;
constexpr int kEquipGuardOffsets = 6;

// One letter-grid row: 16 letters from "SCMABKLF" ('.' the row's default)
// and a terminator.
using ShieldGridRow = char[kHeroCellWidth + 1];

struct VisualEquipmentData {
  const HeroArtSet* art;  // null: the table is empty and the feature is off
  const WeaponRecord* weapons;  // kEquipItemRecords each
  const ArmourRecord* armours;
  const ShieldRecord* shields;
  const ShieldRecord* no_shield;
  int32_t shield_kinds;
  int32_t shield_poses;
  const uint8_t (*shield_columns)[2];  // per shield kind: first and last column
  // [kind x shield_poses + pose][row - 13]
  const ShieldGridRow (*letter_grid)[kShieldGridRows];
  uint8_t references[2][3];  // CD RAM $4322-$4324 for art sets 1 and 2
  uint8_t second_palette_index[2][16];  // the palette-14 rebuild's two index tables
  int8_t guard_offsets[kEquipGuardOffsets][2];  // row and column from the blade's base
};

// The table this build was made with (game/data/).
const VisualEquipmentData* equip_data_product();
// The table start-up installs: the product's unless a test set its own
// (null puts the product's back).
void equip_data_set(const VisualEquipmentData* data);
const VisualEquipmentData* equip_data_current();
// Every part the redraw reads is present.
bool equip_data_complete(const VisualEquipmentData* data);
