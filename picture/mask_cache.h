// The occlusion masks of one prepared frame, held inside the motion tracker:
// the objects whose masks are wanted, the masks made for them (by grid
// position), the sprite masks of the objects that cover them and the ones
// carried over from the previous frame.
#pragma once
#include <cstdint>

#include "picture/occlusion_mask.h"

constexpr int kMaskSlots = 64;
constexpr int kMaxTrackedObjects = 8;
constexpr int kMaxSpriteMasks = 16;
constexpr int kMaxCarriedMasks = 8;
constexpr int kMaskRowMapSize = 1024;

// An enemy whose masks are wanted this frame.
struct TrackedObject {
  int32_t object;
  int32_t x, y;            // its position
  int32_t grid_x, grid_y;  // origin of its 8-pixel grid: the linked object's position, y - 8
  int32_t dir_x, dir_y;    // -1, 0 or 1
  int32_t has_partner;
  int32_t partner_x, partner_y;
  int32_t sat_bound;
  uint8_t hides[64];  // SAT entries hidden while its masks apply
};

// The shape of an object that covers another, at its grid position.
struct SpriteMask {
  int32_t object;
  int32_t x, y;
  int32_t spare;  // 0
  uint32_t rows[32];
};

struct MaskCache {
  int32_t tracked_count;
  TrackedObject tracked[kMaxTrackedObjects];
  int32_t slot_count;
  OcclusionMask slots[kMaskSlots];
  // Slot keys: grid x, grid y and tracked index (-1 for the sprite ring's).
  int32_t key_x[kMaskSlots];
  int32_t key_y[kMaskSlots];
  int32_t key_object[kMaskSlots];
  int32_t row_map[kMaskRowMapSize];  // sprite line mod 1024 -> frame line
  // Per enemy slot: the object last seen with a partner and its direction.
  uint8_t slot_object[48];
  int8_t slot_dir_x[48];
  int8_t slot_dir_y[48];
  int32_t sprite_mask_count;
  int32_t carried_count;
  SpriteMask sprite_masks[kMaxSpriteMasks];
  SpriteMask carried[kMaxCarriedMasks];
  int32_t frame;
  int32_t pairs, overflows, current_hits, carried_hits, computed;
  uint8_t fresh[kMaskSlots];  // computed by the tile rule this frame
  int32_t fresh_images;
  int32_t misses;
};
