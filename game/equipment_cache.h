// Visual equipment's cache, one per renderer context: the composed cells of
// the last four keys (frame, palette and equipment), replaced in rotation,
// and a ring of four output cells, so that a returned cell stays intact
// until four further calls.
#pragma once
#include <cstdint>

#include "game/hero_art_set.h"
#include "game/hero_equipment.h"

struct VisualEquipmentData;

constexpr int kEquipCacheEntries = 4;
constexpr int kEquipRingCells = 4;
constexpr int16_t kEquipTransparent = -1;  // a composed word with no colour

struct EquipmentCacheEntry {
  int32_t frame;      // record index 0..35; -1: empty
  int32_t palette14;  // the cell is drawn in palette 14
  HeroEquipment key;
  int16_t colours[kHeroCellPixels];  // 9-bit GRB or kEquipTransparent
};

struct EquipmentCache {
  const VisualEquipmentData* data;  // the art in use; null draws nothing
  EquipmentCacheEntry entries[kEquipCacheEntries];
  int32_t next_entry;
  uint16_t ring[kEquipRingCells][kHeroCellPixels];  // bit 15 and a 9-bit colour, or 0
  int32_t next_cell;
  uint32_t compositions;  // cells composed so far
  uint32_t cells_given;   // output cells handed out so far: a change means the art was drawn
};
