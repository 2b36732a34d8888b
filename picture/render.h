// The frame renderer: a software model of the VDC that draws a FrameSnapshot
// again, background and sprites line by line, replaying the frame's logged
// VRAM and SAT writes before the lines they came before. It draws at 1x or
// 4x with the background position of every line and the position of every
// sprite given by the caller, so the same code reproduces the captured frame
// and draws the in-between images of smooth motion.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/render_context.h"
#include "picture/sprite_cell.h"

// BAT size in cells by the map-size index (MWR bits 4-6).
constexpr int32_t kBatWidthCells[8] = {32, 64, 128, 128, 32, 64, 128, 128};
constexpr int32_t kBatHeightCells[8] = {32, 32, 32, 32, 64, 64, 64, 64};
// Sprite height by attribute bits 12-13.
constexpr int32_t kSpriteHeights[4] = {16, 32, 64, 64};

// A cleared context drawing into out (out_width x out_height pixels, may be
// null), with a palette key that no snapshot has.
void render_context_init(RenderContext* ctx, uint32_t* out, int32_t out_width, int32_t out_height);

// Draws s at scale 1 << shift (shift 0 or 2) into out, whose stride is
// s->width << shift. line_x[l]: background x of line l's first pixel in
// output units; row_y[r]: BAT pixel row of output row r; sprite_x[i],
// sprite_y[i]: sprite i's left edge (relative to the line's first pixel) and
// top in sprite coordinates, in output units. A snapshot larger than
// 512 x 242, or a shift other than 0 and 2, draws nothing.
void render_frame(RenderContext* ctx, const FrameSnapshot* s, int32_t shift, const int32_t* line_x,
                  const int32_t* row_y, const int32_t* sprite_x, const int32_t* sprite_y, uint32_t* out);

// render_frame at shift 0 with every line's captured scroll and every
// sprite at its snapshot SAT position: the frame as the console drew it.
void render_as_captured(RenderContext* ctx, const FrameSnapshot* s, uint32_t* out);

// count background pixels of BAT pixel row y from BAT column x (both taken
// modulo the BAT's size), as colour index | palette << 4, plus bit 10 where
// grid_or_null marks the cell (its byte read as a signed byte is positive).
// The grid wraps columns at min(W, 64) and rows at 32, with a row stride of W.
void render_bg_line(const uint16_t* vram, int32_t map_size, int32_t x, int32_t y, int32_t count, uint16_t* out,
                    const uint8_t* grid_or_null);

// The sprite cells of one output line (at most 16), from the context's
// working SAT and VRAM, in SAT order.
int32_t render_evaluate_sprites(RenderContext* ctx, int32_t shift, int32_t line, bool two_plane,
                                const int32_t* sprite_x, const int32_t* sprite_y, SpriteCell* cells);

// The redraw check of a prepared frame: draws s as captured into the
// context's own buffer and compares it with s->image. Sets redraw_identical
// (1 equal, 0 not, also when the buffer is too small) and redraw_compared;
// returns redraw_identical.
int32_t render_check_redraw(RenderContext* ctx, FrameSnapshot* s);
