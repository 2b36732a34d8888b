// Occlusion masks: which pixels of a character drawn between two frames the
// scenery in front of it must hide. The tile rule reads the game's own tile
// class table; the sprite rule takes the shape of an object that covers
// another. Everything here runs on the preparing thread.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/mask_cache.h"
#include "picture/occlusion_mask.h"
#include "picture/screen_box.h"
#include "picture/tile_class_table.h"

// The tile class table of an object snapshot's map block.
TileClassTable occlusion_tile_table(const ObjectSnapshot* o);

// map[sprite line mod 1024] = the frame line nearest to that sprite line
// among the lines flagged in line_flags that are shown with the background
// on; -1 everywhere when there is none.
void occlusion_map_rows(const FrameSnapshot* s, const uint8_t line_flags[kFrameLines], int32_t map[1024]);

// The tile rule for the 16 x 32 area whose top-left is (x, y + 8): rows get
// the covering pixels; *empty is 1 (and rows 0) when nothing covers.
void occlusion_bg_mask(const FrameSnapshot* s, const TileClassTable* t, const uint16_t* vram,
                       const int32_t map[1024], int32_t x, int32_t y, uint32_t rows[32], int32_t* empty);

// The sprite rule: the opaque pixels of object's SAT entries, rows from its
// sprite line y and bit 0 at its frame x.
void occlusion_sprite_mask(const FrameSnapshot* s, int32_t object, uint32_t rows[32]);

// Starts the cache's frame: carries the sprite masks (moved against the
// camera delta) when allowed and the frame is the next one, and, with object
// state and a tile table, finds the tracked objects.
void occlusion_prepare_frame(MaskCache* c, const FrameSnapshot* s, const uint8_t camera_lines[kFrameLines],
                             int32_t dx, int32_t dy, bool carry);

// The grid positions whose masks cover an object at (x, y): 1, 2 or 4 of
// them into gx_out/gy_out (room for 4).
int32_t occlusion_grid_candidates(const TrackedObject* t, double x, double y, int32_t* gx_out, int32_t* gy_out);

// The slot of tracked object `tracked`'s mask at grid position (grid_x,
// grid_y), made when new; -1 when all 64 slots are taken (or no such tracked
// object).
int32_t occlusion_find_or_add(MaskCache* c, const FrameSnapshot* s, int32_t tracked, int32_t grid_x, int32_t grid_y);

// The sprite ring's masks: one tile-rule mask for each object with a sprite
// that overlaps one of the boxes, whose SAT entries are ORed into flags.
// Returns the number of masks, or -1 without usable object state or tile
// table. vram_source_or_null gives the VRAM (else s's).
int32_t occlusion_ring_masks(const FrameSnapshot* s, const FrameSnapshot* vram_source_or_null,
                             const uint8_t camera_lines[kFrameLines], const ScreenBox* boxes, int32_t box_count,
                             uint8_t flags[64], OcclusionMask* out);
