// The game's text windows as boxes on screen, for the border crop: where
// each window's rows lie in the frame's lines, found through the raster
// split between the playfield and the window. A pure function over the
// published snapshot and the frame's line states.
#pragma once
#include <cstdint>

#include "console/vdc_frame_log.h"
#include "game/game_window_snapshot.h"

constexpr int kWindowBoxMax = 8;

// Up to 8 boxes {x0, first line, x1, last line} in frame pixels, one per
// window of gamewin_collect_windows that shows on some line; *torn is 1
// (and no box is made) when an open window has attribute 0. Returns the
// box count.
int32_t gamewin_decide_tear(const GameWindowSnapshot* windows, const LineState* lines, int32_t line_count,
                            int32_t boxes[kWindowBoxMax][4], int32_t* torn);
