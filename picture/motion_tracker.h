// What smooth motion knows about a prepared frame: how the camera moved
// since the previous frame, which lines scroll with it, how every object
// moved, and where the objects that walk in the game's uneven steps would be
// if they walked evenly. motion_track fills it once per prepared frame.
#pragma once
#include <cstdint>

#include "console/vdc.h"
#include "picture/frame_snapshot.h"
#include "picture/edge_column_source.h"
#include "picture/mask_cache.h"
#include "picture/occlusion_mask.h"
#include "picture/tracker_block.h"
#include "picture/walk_record.h"

// Camera, scroll and object moves larger than this (either axis) are jumps.
constexpr int32_t kMaxMotionStep = 16;
constexpr int kWalkSlots = 48;

// (a - b) modulo 512 into [-256, 255], and modulo 256 into [-128, 127].
constexpr int32_t motion_dx9(int32_t a, int32_t b) {
  const int32_t d = (a - b) & 511;
  return d >= 256 ? d - 512 : d;
}
constexpr int32_t motion_dy8(int32_t a, int32_t b) {
  const int32_t d = (a - b) & 255;
  return d >= 128 ? d - 256 : d;
}

struct MotionTracker {
  int32_t walk_smoothing;  // 1 from start-up on
  WalkRecord walks[kWalkSlots];
  TrackerBlock previous;
  TrackerBlock current;
  int32_t interpolate;   // the previous frame may start the interpolation
  int32_t camera_found;  // the frame has lines that scroll with the game's camera
  uint8_t camera_lines[kFrameLines];
  int32_t run_dx[kFrameLines];
  int32_t run_dy[kFrameLines];
  int32_t followed;  // the hero whose walk smoothing moves the camera, or -1
  MaskCache masks;
  OcclusionMask* ring_masks;
  int32_t ring_mask_count;
  int32_t ring_start;
  int32_t ring_frame;
  OcclusionMask render_masks[64];
  EdgeColumnSource edge_columns;
  uint16_t edge_vram[kVramWords];
  int32_t calls;
  int32_t camera_frames;
  int32_t interpolated_frames;
  int32_t capture_matches;
};

// The start state: walk smoothing on, no followed hero, both blocks invalid,
// no interpolation, no ring masks.
void motion_tracker_reset(MotionTracker* t);

// Flags the lines that show BAT row cam_y + (i - 27) at X scroll cam_x
// (shown, background on, scroll_y bit 8 clear); returns their count.
int32_t motion_mark_camera_lines(const FrameSnapshot* s, int32_t cam_x, int32_t cam_y, uint8_t flags[kFrameLines]);

// Per-run scroll deltas for a frame without a camera.
void motion_line_run_deltas(MotionTracker* t, const FrameSnapshot* prev_or_null, const FrameSnapshot* s);

// Once per newly prepared frame; prev_or_null is the previous prepared
// frame's snapshot, given only when its frame is exactly one below s's.
void motion_track(MotionTracker* t, const FrameSnapshot* prev_or_null, const FrameSnapshot* s);

// The object's position at a display fraction, relative to the current
// accepted camera.
void motion_object_offset(const MotionTracker* t, int32_t object, double fraction, bool smoothed, double* x, double* y);
