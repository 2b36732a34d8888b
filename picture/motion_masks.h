// The occlusion masks of smooth motion: the mask cache fed for each tracked
// frame, the masks chosen for one display time, and the tracker's copy into
// a frame slot.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/motion_params.h"
#include "picture/motion_tracker.h"

// Asks the cache for the masks every tracked object can need between the
// previous frame and this one (both position kinds, fractions 0 and 1).
void motion_request_masks(MotionTracker* t, const FrameSnapshot* s);

// Appends this frame's sprite-ring masks to the cache's slots (while fewer
// than 64); ring_start is where they begin.
void motion_collect_masks(MotionTracker* t, const FrameSnapshot* s);

// The masks of display fraction a (clamped): mask_used by slot and the
// tracked objects' hides in sprite_hidden; counts misses and images with
// freshly computed masks, and prints the VUD_MASK_LOG and VUD_MASK_RULE_LOG
// lines.
void motion_choose_masks(MotionTracker* t, const FrameSnapshot* s, double a, MotionParams* out);

// dst = src, with up to 64 ring masks copied into masks and the tracker's
// pointers re-pointed into dst and masks, so the copy outlives src.
void motion_copy_tracker(MotionTracker* dst, OcclusionMask masks[64], const MotionTracker* src);
