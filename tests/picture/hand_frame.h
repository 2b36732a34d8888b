// Hand-made frames for the renderer tests: a snapshot on the heap and a
// plain frame whose every line shows BAT row (line / 8) of a 32 x 32 map.
#pragma once
#include <cstdlib>
#include <cstring>
#include <memory>

#include "picture/frame_snapshot.h"

template <typename T>
struct HeapFree {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapFree<T>>;
template <typename T>
HeapPtr<T> zeroed() {
  return HeapPtr<T>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

// Tiles past the BAT: kTileBlue all colour 1, kTileRed all colour 2 (the
// whole map), kTileGreen all colour 3. Palette: 1 blue, 2 red, 3 green;
// sprite palette 0 colour 5 white.
constexpr uint16_t kTileBlue = 0x101;
constexpr uint16_t kTileRed = 0x102;
constexpr uint16_t kTileGreen = 0x103;
constexpr uint32_t kHandBlue = 0xFF0000FFu;
constexpr uint32_t kHandRed = 0xFFFF0000u;
constexpr uint32_t kHandGreen = 0xFF00FF00u;
constexpr uint32_t kHandWhite = 0xFFFFFFFFu;

inline void hand_tile(FrameSnapshot* s, int tile, int colour) {
  for (int r = 0; r < 8; ++r) {
    s->vram[tile * 16 + r] = static_cast<uint16_t>(((colour & 1) ? 0x00FF : 0) | ((colour & 2) ? 0xFF00 : 0));
    s->vram[tile * 16 + 8 + r] = static_cast<uint16_t>(((colour & 4) ? 0x00FF : 0) | ((colour & 8) ? 0xFF00 : 0));
  }
}

inline void plain_frame(FrameSnapshot* s) {
  std::memset(s, 0, sizeof *s);
  s->width = 256;
  s->height = kFrameLines;
  s->frame = 1;
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l] = {1, 0xC0, 0, 256, 0, static_cast<uint16_t>(l), 0, static_cast<uint16_t>(l)};
  }
  for (int i = 0; i < 32 * 32; ++i) s->vram[i] = kTileRed;
  hand_tile(s, kTileBlue, 1);
  hand_tile(s, kTileRed, 2);
  hand_tile(s, kTileGreen, 3);
  s->palette[1] = 0x007;
  s->palette[2] = 0x038;
  s->palette[3] = 0x1C0;
  s->palette[0x105] = 0x1FF;
  // Sprites far below the frame unless a test places them.
  for (int i = 0; i < 64; ++i) s->sat[i * 4] = 0x3F0;
}

// An object snapshot with no hero, and no object, enemy or SAT entry linked
// to any other.
inline void hand_objects_unlinked(ObjectSnapshot* o) {
  o->hero = kNoObject;
  for (uint8_t& r : o->remap) r = kNoObject;
  for (uint8_t& e : o->enemy_object) e = kNoObject;
  for (uint8_t& e : o->enemy_d) e = kNoObject;
  for (uint8_t& e : o->enemy_e) e = kNoObject;
  for (uint8_t& e : o->sat_object) e = kNoObject;
}

// A 16 x 16 sprite of colour 5 everywhere, pattern at VRAM word $2000.
inline void hand_sprite(FrameSnapshot* s, int index, int x, int y, uint16_t attributes) {
  for (int w = 0; w < 64; ++w) s->vram[0x2000 + w] = (w < 16 || (w >= 32 && w < 48)) ? 0xFFFF : 0;
  s->sat[index * 4 + 0] = static_cast<uint16_t>(y + 64);
  s->sat[index * 4 + 1] = static_cast<uint16_t>(x + 32);
  s->sat[index * 4 + 2] = 0x2000 / 32;
  s->sat[index * 4 + 3] = attributes;
}
