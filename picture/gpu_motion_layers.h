// GPU smooth motion's decomposition of one prepared frame, built on the
// preparing thread into its frame slot: the frame with the redrawn areas set
// to the backdrop colour, background strips with a 17-pixel margin, every
// sprite's pixels in a cell atlas and the occlusion masks in an atlas, with
// the runs and pieces that say where each goes. The window thread uploads it
// once and draws textured rectangles from it for every displayed image.
#pragma once
#include <cstdint>
#include <type_traits>

#include "console/vdc.h"
#include "picture/frame_snapshot.h"
#include "picture/motion_params.h"
#include "picture/occlusion_mask.h"

constexpr int32_t kGpuFrameWidth = 512;
constexpr int32_t kGpuFrameHeight = 242;
constexpr int32_t kGpuStripMargin = 17;
constexpr int32_t kGpuStripPlaneWidth = 548;  // 512 + 2 x 17 + 2
constexpr int32_t kGpuStripWidth = 3 * kGpuStripPlaneWidth;
constexpr int32_t kGpuStripRows = 1024;
constexpr int32_t kGpuCellWidth = 32;  // one SAT entry's cell: 32 x 64
constexpr int32_t kGpuCellHeight = 64;
constexpr int32_t kGpuCellsWidth = 8 * kGpuCellWidth;
constexpr int32_t kGpuCellsHeight = 8 * kGpuCellHeight;
constexpr int32_t kGpuMaskAtlasWidth = 2048;  // mask j at x 32 j
constexpr int32_t kGpuMaskAtlasHeight = 64;
constexpr int32_t kGpuMaxRuns = 32;
constexpr int32_t kGpuMaxPieces = 96;
constexpr int32_t kGpuMaxMasks = 64;

// Consecutive lines whose background is one strip: the same map, start,
// scroll and offsets, each showing the BAT row below the previous one.
struct GpuRun {
  int32_t first_line;
  int32_t end_line;
  int32_t strip_row;  // its first row in the strip texture
  int32_t line_start;
};

// Consecutive lines drawn as one rectangle of the assembled image.
struct GpuPiece {
  int32_t first_line;
  int32_t end_line;
  int32_t x0;
  int32_t x1;
  int32_t run;  // -1: no background
  int32_t sprites_on;
};

// What the window thread keeps of the last upload.
struct GpuMotionHeader {
  int32_t frame;
  int32_t built;
  int32_t width;
  int32_t height;
  int32_t sprite_line_offset;  // sprite line - line, the same on every shown line
  int32_t line_start;          // the start of every shown line
  int32_t window_planes;       // 1 when the window mask was in use
  int32_t run_count;
  GpuRun runs[kGpuMaxRuns];
  int32_t piece_count;
  GpuPiece pieces[kGpuMaxPieces];
  uint8_t priority[64];  // SAT attribute bit 7: in front of the background
  uint8_t window_sprite[64];
  uint8_t has_pixels[64];
  int32_t sprite_width[64];
  int32_t sprite_height[64];
  int32_t mask_count;
  OcclusionMask masks[kGpuMaxMasks];
};

struct GpuMotionLayers {
  GpuMotionHeader header;
  int32_t strip_rows;  // in use, over all runs
  uint32_t frame_pixels[kGpuFrameWidth * kGpuFrameHeight];  // width as the stride
  uint32_t strip_pixels[kGpuStripWidth * kGpuStripRows];
  uint32_t cell_pixels[kGpuCellsWidth * kGpuCellsHeight];
  uint32_t mask_pixels[kGpuMaskAtlasWidth * kGpuMaskAtlasHeight];
  MotionParams params_start;  // at f = 0
  MotionParams params_end;    // at f = 1
  // Working state of the build.
  uint16_t vram[kVramWords];
  uint16_t sat[kSatWords];
  uint16_t line[kGpuStripPlaneWidth];
  uint8_t write_applied[kWriteLogCapacity];
};

static_assert(std::is_trivially_copyable_v<GpuMotionLayers>, "built into frame slots");
