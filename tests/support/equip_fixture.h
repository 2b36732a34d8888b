// A synthetic visual-equipment table for tests: small class maps and
// reference images per frame record, one weapon, one armour and one shield
// record (every id of both sets uses them), two 3-byte references.
//
//   static EquipFixture fx;      // large: keep it static or on the heap
//   equip_fixture_make(&fx);
//   equip_cache_reset(&cache, &fx.data);
#pragma once
#include <cstdint>

#include "game/visual_equipment_data.h"

// The references the fixture's CD RAM bytes $4322-$4324 match.
constexpr uint8_t kEquipFixtureReference1[3] = {0x12, 0x34, 0x56};
constexpr uint8_t kEquipFixtureReference2[3] = {0x65, 0x43, 0x21};

// Pixels of every fixture frame (record f, hero frame f / 3):
// - a body of class 1 on rows 8..23, columns 4..(4 + f % 8);
// - a blade mask on column 1, rows 0..3 (class 11 whatever the map says);
// - a highlight (class 10) at row 6, column 8, with outline (class 14)
//   left and right of it, in the class map or, for records marked 2, the
//   alternate map;
// - a reference image with colour 3 at pixel f of row 0 and colour 5 on row 9.
struct EquipFixture {
  HeroArtSet art;
  WeaponRecord weapons[kEquipItemRecords];
  ArmourRecord armours[kEquipItemRecords];
  ShieldRecord shields[kEquipItemRecords];
  ShieldRecord no_shield;
  uint8_t columns[1][2];
  ShieldGridRow grid[1][kShieldGridRows];
  VisualEquipmentData data;
};

void equip_fixture_make(EquipFixture* fx);

// The reference palettes: distinct non-zero colours.
uint16_t equip_fixture_colour(int32_t palette, int32_t entry);
