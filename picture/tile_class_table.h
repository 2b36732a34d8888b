// The game's tile class table, read from the map block of an object
// snapshot: for each tile from the first one, how many tile rows above an
// object's base it still covers the object, and which of its pixels cover.
#pragma once
#include <cstdint>

struct TileClassTable {
  int32_t first_tile;  // map_word_a
  int32_t tile_count;  // map_word_b; 0: no table
  // One class byte per tile for the first 256 tiles: bits 0-2 depth, bit 4
  // the tile never hides anything.
  const uint8_t* classes;
  // 8 row bytes per tile: bit 7 - p of row byte r is pixel p of row r.
  const uint8_t* rows;
};
