// Smooth motion on the CPU: the parameters of one display time (a fraction
// f of the way from the previous console frame to the current one) and the
// in-between image drawn from them at 4x.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/motion_tracker.h"
#include "picture/render_context.h"

struct MotionParams {
  int32_t valid;  // 1 only when the snapshot's redraw_identical is 1
  int32_t camera_found;
  double cam_dx;  // camera offset of this display time against the current frame
  double cam_dy;
  double line_dx[kFrameLines];
  double line_dy[kFrameLines];
  uint8_t line_wrap_256[kFrameLines];
  uint8_t line_camera[kFrameLines];
  // Display-time position of every SAT entry: x relative to the line's
  // first pixel, y in sprite coordinates. No drawing path adds a camera term.
  double sprite_x[64];
  double sprite_y[64];
  uint8_t sprite_follow[64];
  uint8_t mask_used[64];
  uint8_t sprite_hidden[64];
};

// floor(v + 0.5).
inline int32_t motion_nearest(double v) { return static_cast<int32_t>(__builtin_floor(v + 0.5)); }

// Fills out (zeroed first) for fraction f (clamped to 0..1); returns 1 when
// out->valid is 1.
int32_t motion_compute_params(MotionTracker* t, const FrameSnapshot* s, double f, MotionParams* out);

// The image at fraction f into the context's buffer at 4x ((width * 4) x
// (height * 4) pixels), which it returns: the plain 4x replication of the
// captured image when the parameters are not valid. Window thread only.
uint32_t* motion_render_image(MotionTracker* t, RenderContext* ctx, const FrameSnapshot* s, double f);
