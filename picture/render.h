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

// One background pixel of a camera line while smooth motion moves it:
// column0 is the BG x shown at the source's first column, x and y the
// pixel's BG x and BAT row. Inside the span the captured frame showed, the
// pixel itself (with the grid); outside it, the previous frame's VRAM when
// that showed the column, else the nearer edge of the shown span.
uint16_t render_window_bg_pixel(const EdgeColumnSource* src, const uint16_t* vram, int32_t map_size, int32_t column0,
                                int32_t x, int32_t y, const uint8_t* grid);

// The sprite cells of one output line (at most 16), from the context's
// working SAT and VRAM, in SAT order.
int32_t render_evaluate_sprites(RenderContext* ctx, int32_t shift, int32_t line, bool two_plane,
                                const int32_t* sprite_x, const int32_t* sprite_y, SpriteCell* cells);

// The visual-equipment cell of SAT entry `index` (16 x 32 pixels: 0
// transparent, else bit 15 and a 9-bit colour), or null: without an
// equipment cache or snapshot, or when the entry is not the hero's. Asked of
// the cache at most once per SAT index per render_frame.
const uint16_t* render_equipment_cell(RenderContext* ctx, const uint16_t* vram, const uint16_t* sat_entry,
                                      int32_t index);

// The redraw check of a prepared frame: draws s as captured into the
// context's own buffer and compares it with s->image. Sets redraw_identical
// (1 equal, 0 not, also when the buffer is too small) and redraw_compared;
// returns redraw_identical.
int32_t render_check_redraw(RenderContext* ctx, FrameSnapshot* s);

// Clears the sprite-line pixels under every mask not yet applied (done[m])
// whose SAT bound is at least `bound`, over output columns [x_from, x_to) of
// output line `line`, counting each cleared pixel in masked_pixels. Masks are
// placed at their draw x and y, in output units.
void render_hide_masked_sprites(RenderContext* ctx, const OcclusionMask* masks, int32_t count, int32_t shift,
                                int32_t line, int32_t bound, int32_t x_from, int32_t x_to, uint8_t done[64]);

// One 32-bit mask per row of a SAT entry's sprite (bit k: pixel k from the
// left is opaque; a 32-wide sprite's right half in bits 16-31), with flips
// and two-plane mode applied. Returns the width (16 or 32); *height gets the
// height. rows holds 64.
int32_t render_sprite_row_masks(const uint16_t* vram, const uint16_t* sat_entry, bool two_plane, uint32_t* rows,
                                int32_t* height);

// flags[i] = 1 where the snapshot's SAT entry i equals (all 8 bytes) an
// entry of this publication's window list flagged in it (while valid).
void render_flag_listed_sprites(const FrameSnapshot* s, uint8_t flags[64]);
// The same, and also the matches in the previous publication's list.
void render_flag_window_sprites(const FrameSnapshot* s, uint8_t flags[64]);
