// One shown image of the border crop: its size, the rectangles of the
// console picture it is composed of, and what the composition draws below
// and over them. Built zeroed for every composed image.
#pragma once
#include <cstdint>

#include "picture/hud_glyph.h"

struct HudCapture;

constexpr int kLayoutRectMax = 3;
constexpr int kLayoutBoxMax = 8;
constexpr int kLayoutFadeTableBytes = 64;

// A source rectangle of the console picture and its place in the output.
struct LayoutRect {
  int32_t src_x;
  int32_t src_y;
  int32_t width;
  int32_t height;
  int32_t dst_x;
  int32_t dst_y;
};

// A box in playfield pixels, both ends inside.
struct LayoutBox {
  int32_t x0;
  int32_t x1;
  int32_t y0;
  int32_t y1;
};

// The smallest box holding boxes[0..count) (count at least 1).
inline LayoutBox layout_box_extent(const LayoutBox* boxes, int32_t count) {
  LayoutBox u = boxes[0];
  for (int32_t i = 1; i < count; ++i) {
    if (boxes[i].x0 < u.x0) u.x0 = boxes[i].x0;
    if (boxes[i].x1 > u.x1) u.x1 = boxes[i].x1;
    if (boxes[i].y0 < u.y0) u.y0 = boxes[i].y0;
    if (boxes[i].y1 > u.y1) u.y1 = boxes[i].y1;
  }
  return u;
}

struct ViewLayout {
  int32_t out_width;  // console pixels
  int32_t out_height;
  int32_t rect_count;  // 1..3
  LayoutRect rects[kLayoutRectMax];
  int32_t hud_strip;  // always 0: the separate HUD strip is never drawn
  int32_t cropped;    // Full, Compact, Wide and Fill
  int32_t view_height;  // rows of the view above the HUD
  int32_t scale_code;   // 3: the HUD below has fewer than 26 rows (compose at 4x), else 0
  int32_t pan_rem_x;    // sub-pixel pan, quarter pixels 0..3
  int32_t pan_rem_y;
  int32_t fade;          // 0..448, from the view state
  int32_t brightness;    // levels to add, 0..7
  int32_t hud_colour;    // HUD background index
  int32_t original_hud_pass;
  int32_t fade_origin_x;  // where the 288 x 128 playfield lies in the output (left unfaded)
  int32_t fade_origin_y;
  int32_t counter_valid;
  int32_t counter_value;
  const HudCapture* hud;  // the view state's copy, null without a valid one
  HudGlyphFn hud_glyph;   // the HUD text's glyphs, from the view state; null: no text
  void* hud_glyph_context;
  int32_t box_count;
  LayoutBox boxes[kLayoutBoxMax];
  int32_t box_centre_x;
  int32_t box_centre_y;
  // The sprite ring's images, each addressed at the playfield's first pixel
  // (frame pixel (24, 27)); null when absent.
  const uint32_t* ring_background;
  int32_t ring_background_stride;
  const uint32_t* ring_sprites;
  int32_t ring_sprites_stride;
  const uint32_t* ring_windows;  // same stride as ring_sprites
  // The game's fade table when it was captured, for fading the HUD band.
  int32_t fade_table_valid;
  uint8_t fade_table[kLayoutFadeTableBytes];
};
