// Smooth motion on the CPU: the parameters of one display time (a fraction
// f of the way from the previous console frame to the current one) and the
// in-between image drawn from them at 4x.
#pragma once
#include <cmath>
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/motion_params.h"
#include "picture/motion_tracker.h"
#include "picture/render_context.h"

// floor(v + 0.5).
inline int32_t motion_nearest(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Fills out (zeroed first) for fraction f (clamped to 0..1); returns 1 when
// out->valid is 1.
int32_t motion_compute_params(MotionTracker* t, const FrameSnapshot* s, double f, MotionParams* out);

// The image at fraction f into the context's buffer at 4x ((width * 4) x
// (height * 4) pixels), which it returns: the plain 4x replication of the
// captured image when the parameters are not valid. Window thread only.
uint32_t* motion_render_image(MotionTracker* t, RenderContext* ctx, const FrameSnapshot* s, double f);
