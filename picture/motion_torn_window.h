// The torn-window fix. A game window drawn while the beam passed shows its
// old cells above the line of the writes and its new ones below. The fix
// moves the writes of an opening or open window before the frame and holds
// those of a closing one back to the next frame, so that the frame shows
// the window whole, as the next frames will.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/render_context.h"

// Only for a snapshot flagged torn, with a size, whose game windows cover
// cells of the last shown line's map size. Rewrites s's frame-start VRAM and
// write log, draws the frame before and after the change into the context's
// own buffer (it needs room for two frames), writes the pixels that changed
// into s->image and returns their count. 0 leaves s as it was.
int32_t motion_fix_torn_window(RenderContext* ctx, FrameSnapshot* s);
