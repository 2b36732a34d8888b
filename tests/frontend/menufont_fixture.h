// Menu font blocks for the tests: one whose 40 tiles all differ and use all
// four bit planes, and the block that the padfont test program writes into
// video memory (word k holds k).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/menufont.h"

using MenuFontBlock = std::array<uint8_t, kMenuFontBytes>;

// The ink of tile t, row r: row 0 names the tile, the others vary with it.
inline uint8_t menufont_fixture_ink(int tile, int row) {
  return static_cast<uint8_t>(row == 0 ? tile + 1 : (tile * 37 + row * 11) ^ 0x5A);
}

// Each row's ink is split over the four planes, so only their OR gives it.
inline MenuFontBlock menufont_fixture_block() {
  MenuFontBlock block{};
  for (int t = 0; t < kMenuFontTiles; ++t) {
    uint8_t* tile = block.data() + t * kMenuFontTileBytes;
    for (int r = 0; r < 8; ++r) {
      const uint8_t ink = menufont_fixture_ink(t, r);
      tile[2 * r] = ink & 0x03;
      tile[2 * r + 1] = ink & 0x0C;
      tile[16 + 2 * r] = ink & 0x30;
      tile[17 + 2 * r] = ink & 0xC0;
    }
  }
  return block;
}

inline std::array<uint8_t, 8> menufont_fixture_rows(const MenuFontBlock& block, int tile) {
  std::array<uint8_t, 8> rows{};
  const uint8_t* t = block.data() + tile * kMenuFontTileBytes;
  for (int r = 0; r < 8; ++r) rows[r] = t[2 * r] | t[2 * r + 1] | t[16 + 2 * r] | t[17 + 2 * r];
  return rows;
}

// What tests/programs/padfont.s writes from vertical blank 40 on.
inline MenuFontBlock menufont_padfont_block() {
  MenuFontBlock block{};
  for (int k = 0; k < kMenuFontWords; ++k) {
    block[2 * k] = static_cast<uint8_t>(k & 0xFF);
    block[2 * k + 1] = static_cast<uint8_t>(k >> 8);
  }
  return block;
}

inline std::vector<uint8_t> menufont_read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

inline void menufont_write_file(const std::string& path, const uint8_t* bytes, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
}
