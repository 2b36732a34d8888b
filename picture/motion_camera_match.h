// The camera match. A frame may still show the previous camera and sprites
// while the game's object state is already one step further (object state
// mode 2). When the redraw reproduces the frame and the newer camera is a
// small step away, the frame is moved to the newer camera and the newer
// sprites, so that smooth motion starts from the state the game is in.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/motion_tracker.h"
#include "picture/render_context.h"

// Returns 1 when s was moved to the newer camera (its camera lines
// scrolled, the newer snapshot's SAT in place of the captured one, no SAT
// write left in the log, s->image drawn again, the newer camera the object
// state's displayed one and its mode 1, redraw_identical -1,
// t->capture_matches counted).
// A mode-2 snapshot that cannot be matched loses its object state (mode 0);
// any other snapshot is left as it was. Returns 0 in both cases. Draws into
// the context's own buffer.
int32_t motion_match_capture_camera(MotionTracker* t, RenderContext* ctx, FrameSnapshot* s);
