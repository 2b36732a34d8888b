// The frame renderer's working state: one per user (the preparation, the
// window thread's smooth motion), each with its own line buffers, so that
// contexts on different threads never share anything.
#pragma once
#include <cstdint>

#include "console/vdc.h"
#include "game/game_window_mask.h"
#include "picture/frame_snapshot.h"
#include "picture/occlusion_mask.h"
#include "picture/sprite_cell.h"

struct EdgeColumnSource;
struct EquipmentCache;

constexpr int kRenderMaxShift = 2;
// Output pixels of one line at 4x: a line shows at most 1,024 pixels.
constexpr int kRenderLinePixels = kLineBufferSize << kRenderMaxShift;
// Background pixels fetched for one line: the line's pixels and one more for
// a fractional start.
constexpr int kRenderFetchPixels = kLineBufferSize + 8;
constexpr int kRenderMaxCells = 16;

// Render modes.
constexpr int32_t kRenderFull = 0;
constexpr int32_t kRenderBackgroundOnly = 1;
constexpr int32_t kRenderSpritesOnly = 2;

// A palette key no frame has, so a fresh context builds its palette for the
// first snapshot whatever that snapshot's number.
constexpr int32_t kRenderNoPaletteFrame = INT32_MIN;

struct RenderContext {
  uint16_t vram[kVramWords];  // the snapshot's, then changed by the replayed writes
  uint16_t sat[kSatWords];
  const EdgeColumnSource* edge_columns;  // optional
  OcclusionMask* masks;                  // optional
  int32_t mask_count;
  int32_t masked_pixels;  // sprite pixels removed by masks; never reset here
  int32_t palette_frame;
  int32_t palette_from_snapshot;
  int32_t palette_from_snapshot_used;
  uint32_t argb[512];
  uint32_t bg_argb[512];  // argb, with every colour-0 index showing argb[0]
  uint32_t* out;  // the context's own output buffer
  int32_t out_width;
  int32_t out_height;
  uint8_t* sprite_flags;  // optional, one byte per pixel of out
  int32_t grid_enabled;
  GameWindowMask grid;  // the game windows' cell mask
  EquipmentCache* equipment;  // optional
  int32_t mode;               // kRenderFull, kRenderBackgroundOnly or kRenderSpritesOnly
  const uint8_t* hidden_sprites;  // optional, 64 flags by SAT index
  const FrameSnapshot* snapshot;
  uint8_t equipment_asked[64];
  const uint16_t* equipment_cells[64];

  // Line buffers. Background: bits 0-8 colour index, bit 10 window cell.
  // Sprites: 0 empty; bits 0-8 colour, bit 9 shown, bit 11 above game windows,
  // bit 12 direct colour, bit 13 behind the background in mode 2; 0x100 | c
  // (bit 9 clear) marks a pixel covered by a sprite behind opaque background.
  uint16_t bg_line[kRenderLinePixels];
  uint16_t sprite_line[kRenderLinePixels];
  uint16_t fetch[kRenderFetchPixels];
  SpriteCell cells[kRenderMaxCells];
  SpriteCell previous_cells[kRenderMaxCells];
  uint8_t write_applied[kWriteLogCapacity];
  uint8_t window_sprites[64];  // SAT entries drawn above game windows while the mask is in use
  uint8_t masks_done[64];
  // Benchmarks and tests only: draw every sub-row, never copy one.
  int32_t no_row_copy;
};
