// Hand-made frames for the occlusion-mask tests: plain_frame with object
// state whose camera makes every line a camera line, the whole BAT open
// ground, a tile class table, and helpers to place enemies, their covers
// and their sprites.
#pragma once
#include <cstring>

#include "picture/frame_snapshot.h"
#include "tests/picture/hand_frame.h"

// The tile class table of these frames: tiles from $300. $300 is a "tree"
// of depth 2 covering all its pixels, $301 open ground (depth 0, no pixels),
// $302 depth 3 but marked never to hide, $303 depth 3 covering its left
// half; tiles $400.. ($100 past the first) are in the table but unclassified.
constexpr uint16_t kTree = 0x300;
constexpr uint16_t kGround = 0x301;
constexpr uint16_t kNeverHides = 0x302;
constexpr uint16_t kLeftHalf = 0x303;
constexpr uint16_t kUnclassified = 0x400;

// plain_frame (line l shows BAT row l at X scroll 0, sprite line l) with
// object state whose camera makes every line a camera line, the whole BAT
// open ground, and the tile class table above.
inline void mask_frame(FrameSnapshot* s, int frame, int seq) {
  plain_frame(s);
  s->frame = frame;
  s->redraw_identical = 1;
  for (int i = 0; i < 32 * 32; ++i) s->vram[i] = kGround;
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = kObjectStateDisplayed;
  o.seq = seq;
  o.camera_x = 0;
  o.camera_y = 27;
  hand_objects_unlinked(&o);
  o.map_word_a = 0x300;
  o.map_word_b = 0x180;
  o.map_a[0] = 2;
  o.map_a[2] = 0x13;
  o.map_a[3] = 3;
  for (int r = 0; r < 8; ++r) {
    o.map_b[0 * 8 + r] = 0xFF;
    o.map_b[2 * 8 + r] = 0xFF;
    o.map_b[3 * 8 + r] = 0xF0;
  }
}

inline void mask_place(FrameSnapshot* s, int object, int x, int y) {
  ObjectSnapshot& o = s->objects.snapshot;
  o.present[object] = 1;
  o.x[object] = static_cast<uint16_t>(x);
  o.y[object] = static_cast<uint16_t>(y);
}

// Enemy `object` in enemy slot `slot`, linked to a cover object (flags
// 0x22, animation 64) and, when partner < 64, a partner cover.
inline void mask_enemy(FrameSnapshot* s, int slot, int object, int linked, int partner = kNoObject) {
  ObjectSnapshot& o = s->objects.snapshot;
  o.enemy_object[slot] = static_cast<uint8_t>(object);
  o.enemy_d[slot] = static_cast<uint8_t>(linked);
  o.enemy_e[slot] = static_cast<uint8_t>(partner);
  o.flags[linked] = 0x22;
  o.anim[linked] = 64;
  if (partner < 64) {
    o.flags[partner] = 0x22;
    o.anim[partner] = 64;
  }
}

// SAT entry `index`, a 16 x 16 opaque sprite at frame (x, y), owned by object.
inline void mask_sprite(FrameSnapshot* s, int index, int object, int x, int y) {
  hand_sprite(s, index, x, y, 0);
  ObjectSnapshot& o = s->objects.snapshot;
  o.sat_object[index] = static_cast<uint8_t>(object);
  std::memcpy(o.sat[index], &s->sat[index * 4], sizeof o.sat[index]);
  if (o.sat_used < index + 1) o.sat_used = index + 1;
}

inline void mask_cells(FrameSnapshot* s, int col0, int col1, int row0, int row1, uint16_t word) {
  for (int r = row0; r <= row1; ++r) {
    for (int c = col0; c <= col1; ++c) s->vram[r * 32 + c] = word;
  }
}

inline void mask_all_lines(uint8_t flags[kFrameLines]) { std::memset(flags, 1, kFrameLines); }

inline int mask_popcount(const uint32_t rows[32]) {
  int n = 0;
  for (int i = 0; i < 32; ++i) n += __builtin_popcount(rows[i]);
  return n;
}
