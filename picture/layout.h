// Border crop and view layout: the cropped modes keep the game's 288 x 128
// playfield (at console pixel (24, 27)) and as much of the HUD below it as
// room allows, panning narrow views to keep the game's text windows in
// sight. Images are ARGB words; a scale s means each console pixel is s x s
// output pixels.
#pragma once
#include <cstdint>

#include "picture/crop_mode.h"
#include "picture/playfield_lines.h"
#include "picture/view_layout.h"
#include "picture/view_state.h"

constexpr int32_t kPlayfieldX = 24;
constexpr int32_t kPlayfieldY = kPlayfieldFirstLine;
constexpr int32_t kPlayfieldWidth = 288;
constexpr int32_t kPlayfieldHeight = kStatusBarFirstLine - kPlayfieldFirstLine;  // 128
constexpr int32_t kLayoutMinFrameWidth = 336;
constexpr int32_t kLayoutMinFrameHeight = 220;
constexpr int32_t kLayoutFadeMax = 448;
constexpr int32_t kLayoutNoWindow = -10000;  // layout_fade's window: fade everything
constexpr int32_t kHudBandTop = 179;         // the game's HUD rows
constexpr int32_t kHudBandRows = 41;
constexpr int32_t kHudColourCount = 15;
constexpr int32_t kLayoutSqueezedHud = 26;   // a HUD with fewer rows is squeezed

// The view size of a mode for pixel aspect a and display aspect b (a not
// above 0 counts as 6/7, b of 0 as 16/9; a negative or NaN b keeps 288 x
// 128). hud_rows may be null.
void layout_view_size(CropMode mode, double pixel_aspect, double display_aspect, int32_t* width, int32_t* height,
                      int32_t* hud_rows);

// 1 when the mode is Fill and its HUD gets fewer than 26 rows.
int layout_fill_squeezes_hud(CropMode mode, double pixel_aspect, double display_aspect);

// The view part of a cropped layout: size, the one rectangle with the pan
// (quarter pixels) clamped to the margins, the sub-pixel remainders and the
// fade origin.
void layout_place_view(CropMode mode, double pixel_aspect, double display_aspect, int32_t pan_x, int32_t pan_y,
                       ViewLayout* layout);

// The layout of one shown image; 0 when none applies (kind 0, a frame
// smaller than 336 x 220, or the banded screen with crop off).
int layout_build(CropMode mode, const ViewState* state, int32_t frame_width, int32_t frame_height,
                 ViewLayout* layout);

// The per-frame update of the kind, hold, freeze, boxes, union and fade
// target.
void layout_update_view_state(ViewState* state, int32_t frame_width, int32_t frame_height);
// Takes this frame's window boxes as the stored boxes; their centre is
// worked out only when boxes appear.
void layout_collect_boxes(ViewState* state, int32_t count);
// The request to show the whole playfield after the fade stepped: set by a
// torn window, cleared off the playfield, on a black screen, while frozen or
// after 600 updates.
void layout_update_show_all(ViewState* state);
// The pan toward the text windows' union (Wide and Fill) and whether the
// whole playfield must be shown.
void layout_follow_camera(ViewState* state, CropMode mode);

// Composes the layout from source (source_width console pixels wide, at
// source_scale) into out at out_scale (a multiple of source_scale).
void layout_compose(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* layout,
                    uint32_t* out, int32_t out_scale);
// Fill's box redraw: the boxes' content shown shrunk to 3/4 about their
// centre, the uncovered ring from the sprite ring's background and sprites.
void layout_draw_fill_boxes(const uint32_t* source, int32_t source_width, int32_t source_scale,
                            const ViewLayout* layout, uint32_t* out, int32_t out_scale);

// Darkens everything outside the 288 x 128 window at (window_x, window_y)
// (console pixels, scaled) by fade 0..448, through the game's fade table
// when given (64 bytes), else only rounding to console levels. window_y of
// kLayoutNoWindow fades everything. Alpha is kept.
void layout_fade(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t scale, int32_t window_x,
                 int32_t window_y, int32_t fade, const uint8_t* fade_table);
// Raises every channel by levels console levels (255 from level 7 up).
void layout_brighten(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t levels);
// The 256-entry channel table of layout_brighten.
void layout_brighten_table(int32_t levels, uint8_t table[256]);
// The 41 HUD rows from row 179 of source (at scale, up to 512 columns)
// copied at scale 1 into a scratch image of the same width and rows, every
// channel below level 7 lowered by levels. The scratch belongs to the
// calling thread and lives until its next call; null for a width outside
// 1..512.
const uint32_t* layout_darken_hud_band(const uint32_t* source, int32_t width, int32_t scale, int32_t levels);
// The HUD background colour index (0..14; others count as 0) at t from its
// top (0) to its bottom colour (1), opaque.
uint32_t layout_hud_colour(int32_t index, double t);
