// The opaque part of a sprite, measured from its pattern words in video
// memory, as the renderer would draw it.
#include <cstdint>

#include "console/vdc.h"
#include "game/enh.h"

namespace {

// Word addresses past video memory read as 0, as the renderer reads them.
uint16_t vram_word(const uint16_t* vram, uint32_t address) { return address < kVramWords ? vram[address] : 0; }

constexpr int32_t kSpriteHeights[4] = {16, 32, 64, 64};

}  // namespace

int32_t enh_sprite_extent(const uint16_t* vram, const uint16_t sat_entry[4], int32_t* top, int32_t* bottom,
                          int32_t* left, int32_t* right) {
  const uint16_t attributes = sat_entry[3];
  const bool wide = (attributes & 0x0100) != 0;
  const int32_t code = (attributes >> 12) & 3;
  const int32_t width = wide ? 32 : 16;
  const int32_t height = kSpriteHeights[code];
  const bool x_flip = (attributes & 0x0800) != 0;
  const bool y_flip = (attributes & 0x8000) != 0;
  uint32_t pattern = (sat_entry[2] >> 1) & 0x3FF;
  // A big sprite starts on a cell boundary of its own size; both 64-high
  // codes clear the same bits, as the renderer does.
  if (wide) pattern &= ~1u;
  if (code == 1) pattern &= ~2u;
  if (code >= 2) pattern &= ~6u;
  int32_t first_row = -1, last_row = -1, first_col = width, last_col = -1;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t source_row = y_flip ? height - 1 - y : y;
    // The row's pixels, leftmost in bit 31 (the second cell follows the first).
    uint32_t bits = 0;
    for (int32_t c = 0; c < width / 16; ++c) {
      const uint32_t cell = pattern + 2u * static_cast<uint32_t>(source_row / 16) + static_cast<uint32_t>(c);
      const uint32_t address = 64u * cell + static_cast<uint32_t>(source_row % 16);
      const uint32_t word = vram_word(vram, address) | vram_word(vram, address + 16) | vram_word(vram, address + 32) |
                            vram_word(vram, address + 48);
      bits |= word << (16 - 16 * c);
    }
    if (bits == 0) continue;
    if (first_row < 0) first_row = y;
    last_row = y;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t source_col = x_flip ? width - 1 - x : x;
      if (!((bits >> (31 - source_col)) & 1)) continue;
      if (x < first_col) first_col = x;
      if (x > last_col) last_col = x;
    }
  }
  if (first_row < 0) return 0;
  *top = first_row;
  *bottom = last_row + 1;
  *left = first_col;
  *right = last_col + 1;
  return 1;
}
