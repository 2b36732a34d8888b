// The late-scroll fix. The game splits the screen with a raster interrupt:
// the playfield from line 27 at its scroll, the status bar from line 155 at
// another. When the interrupt came late, some lines show the wrong scroll
// for one frame; the fix gives every line of the split the scroll the game
// meant, from the values its split saw (WindowSplit), and draws it again.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/render_context.h"

// Returns 1 when lines were rewritten and the frame drawn again (the rows
// from the first to the last rewritten line go into s->image), 0 when the
// split does not apply or every line already showed it, -1 when the split
// had the background off (nothing done). *playfield_lines and *hud_lines
// get the lines rewritten above line 155 and from it. The frame is drawn
// into the context's own buffer.
int32_t motion_fix_late_scroll(RenderContext* ctx, FrameSnapshot* s, int32_t* playfield_lines, int32_t* hud_lines);
