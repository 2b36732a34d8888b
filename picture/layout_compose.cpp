// Composing a shown image from its layout: the rectangles with the
// sub-pixel pan, Fill's box redraw, and the HUD background with the HUD
// passes below or over the view.
#include <cmath>
#include <cstring>

#include "picture/layout.h"
#include "picture/layout_hud.h"

namespace {

// Builds the output picture in layers, each painted over the one before. The output is first
// filled with black, then the layout's rectangles are copied in with whole-pixel repetition. For a
// cropped view of one rectangle the window boxes are redrawn at three quarters of their size. A
// cropped view then gets its background band and the rearranged HUD on top of it, while an
// uncropped one may get marks under the gauge runs. Source and output scales are pixels per
// console pixel, and the output scale must be a multiple of the source scale.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int32_t kBoxAreaMax = 2304;  // output pixels in each direction

// C++ division truncates toward zero, so the quotient is lowered by one when the signs differ and
// a remainder is left: -4 / 3 gives -1 and becomes -2.
int32_t floor_div(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Box edges are inclusive on all four sides, in console pixels of the playfield.
bool in_boxes(const ViewLayout* l, int32_t x, int32_t y) {
  for (int32_t i = 0; i < l->box_count && i < kLayoutBoxMax; ++i) {
    const LayoutBox& b = l->boxes[i];
    if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) return true;
  }
  return false;
}

// Nothing is clipped here: the rectangle plus the pan must lie inside the source, and its
// destination inside the output. Rectangle fields are console pixels, while pan_x and pan_y are
// already source pixels.
void copy_rect(const uint32_t* source, int64_t source_stride, int32_t ss, const LayoutRect& r, int32_t pan_x,
               int32_t pan_y, uint32_t* out, int64_t out_stride, int32_t os) {
  const int32_t repeat = os / ss;
  const int32_t rows = os * r.height;
  const int32_t out_w = os * r.width;
  const int32_t in_w = ss * r.width;
  uint32_t* first = out + static_cast<int64_t>(os) * r.dst_y * out_stride + static_cast<int64_t>(os) * r.dst_x;
  for (int32_t row = 0; row < rows; ++row) {
    uint32_t* dst = first + row * out_stride;
    // A source row is expanded once and its repeats are copied from the output row above. With
    // scales 1 and 4, rows 1 to 3 copy row 0. Row 0 is a multiple of any repeat, so the copy does
    // not read above the rectangle.
    if (row % repeat != 0) {
      std::memcpy(dst, dst - out_stride, static_cast<size_t>(out_w) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* src =
        source + (static_cast<int64_t>(ss) * r.src_y + row / repeat + pan_y) * source_stride + ss * r.src_x + pan_x;
    if (repeat == 1) {
      std::memcpy(dst, src, static_cast<size_t>(in_w) * sizeof(uint32_t));
    } else {
      for (int32_t x = 0; x < in_w; ++x) {
        const uint32_t p = src[x];
        for (int32_t k = 0; k < repeat; ++k) *dst++ = p;
      }
    }
  }
}

// The band below the view: the background colour's top-to-bottom blend in
// four levels, ordered-dithered over 12 steps.
void draw_hud_background(const ViewLayout* l, uint32_t* out, int32_t ss, int32_t os) {
  const int32_t index = l->hud_colour < 0 || l->hud_colour >= kHudColourCount ? 0 : l->hud_colour;
  uint8_t table[256];
  // The table is filled under the same condition that puts its pointer in the canvas; otherwise
  // the pointer is null and layout_plot leaves colours as they are.
  if (l->brightness > 0) layout_brighten_table(l->brightness, table);
  const HudCanvas canvas{out, l->out_width, l->out_height, os, ss, l->brightness > 0 ? table : nullptr,
                         0,   0,           l->hud,        nullptr, nullptr};
  uint32_t colours[4];
  for (int32_t level = 0; level < 4; ++level) colours[level] = layout_hud_colour(index, level / 3.0);
  const bool flat = layout_hud_colour(index, 0.0) == layout_hud_colour(index, 1.0);
  const int32_t rows = l->out_height - l->view_height;
  for (int32_t y = l->view_height; y < l->out_height; ++y) {
    const int32_t r = y - l->view_height;
    const double t = rows > 1 ? static_cast<double>(r) / (rows - 1) : 1.0;
    // The small addend keeps a product that should be whole from truncating to the step below.
    const int32_t v = static_cast<int32_t>(12.0 * t + 1e-9);
    // q is the lower of the two levels being mixed. It stops at 2 so that step 12 still has a
    // level above it: 12 - 8 = 4 exceeds every threshold, and the last row is wholly colours[3].
    const int32_t q = v < 8 ? v / 4 : 2;
    for (int32_t x = 0; x < l->out_width; ++x) {
      uint32_t colour = colours[0];
      if (!flat) {
        // A 2 x 2 pattern of thresholds 0, 2 over 3, 1. At step 5, q is 1 and the remainder 1
        // exceeds just threshold 0, so one pixel in four takes colours[2] and the rest colours[1].
        const int32_t d = r % 2 == 0 ? (x % 2 == 0 ? 0 : 2) : (x % 2 == 0 ? 3 : 1);
        colour = colours[v - 4 * q > d ? q + 1 : q];
      }
      layout_plot(&canvas, x, y, colour);
    }
  }
}

}  // namespace

void layout_compose(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* layout,
                    uint32_t* out, int32_t out_scale) {
  const int32_t ss = source_scale;
  const int32_t os = out_scale;
  // With scales that do not divide evenly the call returns before writing anything, leaving the
  // output as it was.
  if (ss < 1 || os < ss || os % ss != 0) return;
  const int64_t out_stride = static_cast<int64_t>(os) * layout->out_width;
  const int64_t total = out_stride * os * layout->out_height;
  for (int64_t i = 0; i < total; ++i) out[i] = kOpaqueBlack;
  const int64_t source_stride = static_cast<int64_t>(source_width) * ss;
  // The remainder counts quarters of a console pixel and is cut down to whole source pixels: a
  // remainder of 3 moves 3 pixels at source scale 4 but none at scale 1.
  const int32_t pan_x = layout->cropped ? ss * layout->pan_rem_x / 4 : 0;
  const int32_t pan_y = layout->cropped ? ss * layout->pan_rem_y / 4 : 0;
  for (int32_t i = 0; i < layout->rect_count && i < kLayoutRectMax; ++i) {
    copy_rect(source, source_stride, ss, layout->rects[i], pan_x, pan_y, out, out_stride, os);
  }
  // The redraw takes its position from rects[0] alone, so it needs a view made of a single
  // rectangle. It must follow the copy, since it leaves pixels outside the boxes untouched.
  if (layout->box_count > 0 && layout->cropped && layout->rect_count == 1) {
    layout_draw_fill_boxes(source, source_width, ss, layout, out, os);
  }
  if (layout->cropped) {
    // The background comes before the HUD because the HUD passes skip undrawn pixels and let the
    // band show through.
    draw_hud_background(layout, out, ss, os);
    const uint32_t* darkened = layout->brightness > 0 && source_width <= 512
                                   ? layout_darken_hud_band(source, source_width, ss, layout->brightness)
                                   : nullptr;
    if (darkened) {
      // The darkened picture is read at source scale 1, unlike the fallback, which keeps the
      // source's own scale.
      layout_relayout_hud(darkened, source_width, 1, layout, out, os);
    } else {
      layout_relayout_hud(source, source_width, ss, layout, out, os);
    }
  } else if (layout->original_hud_pass) {
    layout_mark_original_hud(layout, out, os);
  }
}

// Shrinks the boxes' contents to 3/4 about the stored centre by looking up, for each output pixel,
// the point 4/3 as far from that centre. The rim this uncovers inside the old boxes is filled from
// the ring background and sprites.
void layout_draw_fill_boxes(const uint32_t* source, int32_t source_width, int32_t source_scale,
                            const ViewLayout* layout, uint32_t* out, int32_t out_scale) {
  const int32_t ss = source_scale;
  const int32_t os = out_scale;
  if (layout->box_count < 1 || ss < 1 || os < ss || os % ss != 0) return;
  const int32_t repeat = os / ss;
  const LayoutRect& r = layout->rects[0];
  const int64_t source_stride = static_cast<int64_t>(source_width) * ss;
  const int64_t out_stride = static_cast<int64_t>(os) * layout->out_width;
  // Output pixel (0, 0) of the view in output pixels of the playfield.
  const int32_t off_x = (ss * (r.src_x - kPlayfieldX) + ss * layout->pan_rem_x / 4) * repeat;
  const int32_t off_y = (ss * (r.src_y - kPlayfieldY) + ss * layout->pan_rem_y / 4) * repeat;
  const int32_t cx = layout->box_centre_x * os;
  const int32_t cy = layout->box_centre_y * os;
  const int32_t boxes = layout->box_count < kLayoutBoxMax ? layout->box_count : kLayoutBoxMax;
  const LayoutBox u = layout_box_extent(layout->boxes, boxes);
  int32_t x0 = os * u.x0 - off_x;
  // The box edge is inclusive, so one is added before scaling to get an exclusive output limit.
  int32_t x1 = os * (u.x1 + 1) - off_x;
  int32_t y0 = os * u.y0 - off_y;
  int32_t y1 = os * (u.y1 + 1) - off_y;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > os * layout->out_width) x1 = os * layout->out_width;
  // The limit is the view's height, not the output's, which keeps the redraw out of the HUD band.
  if (y1 > os * layout->view_height) y1 = os * layout->view_height;
  if (x1 - x0 > kBoxAreaMax) x1 = x0 + kBoxAreaMax;
  if (y1 - y0 > kBoxAreaMax) y1 = y0 + kBoxAreaMax;
  const int32_t bg_stride = layout->ring_background_stride;
  const int32_t sp_stride = layout->ring_sprites_stride;
  for (int32_t oy = y0; oy < y1; ++oy) {
    const int32_t py = oy + off_y;
    // With cy at 400, output row 430 shows what lies at 440. Flooring keeps the direction of
    // rounding the same on both sides of the centre: an offset of -1 looks up -2.
    const int32_t qy = cy + floor_div(4 * (py - cy), 3);
    const int32_t qfy = floor_div(qy, os);
    const int32_t pfy = floor_div(py, os);
    uint32_t* row = out + oy * out_stride;
    for (int32_t ox = x0; ox < x1; ++ox) {
      const int32_t px = ox + off_x;
      const int32_t qx = cx + floor_div(4 * (px - cx), 3);
      const int32_t qfx = floor_div(qx, os);
      uint32_t colour;
      if (in_boxes(layout, qfx, qfy)) {
        // The window layer shares the sprite layer's stride. A pixel with a zero top byte has no
        // window content, and the source picture is used instead.
        const uint32_t w = layout->ring_windows ? layout->ring_windows[qfy * sp_stride + qfx] : 0;
        if (w >> 24) {
          colour = w;
        } else {
          // Turns playfield output pixels back into source pixels, then adds the playfield's place
          // in the picture.
          const int64_t sx = floor_div(qx, repeat) + ss * kPlayfieldX;
          const int64_t sy = floor_div(qy, repeat) + ss * kPlayfieldY;
          colour = source[sy * source_stride + sx];
        }
      } else {
        const int32_t pfx = floor_div(px, os);
        // Outside the boxes both before and after the shrink, so the pixel copied earlier stays.
        if (!in_boxes(layout, pfx, pfy)) continue;
        const uint32_t bg = layout->ring_background ? layout->ring_background[pfy * bg_stride + pfx] : kOpaqueBlack;
        colour = bg;
        if (layout->ring_sprites) {
          const uint32_t sprite = layout->ring_sprites[pfy * sp_stride + pfx];
          const uint32_t sa = sprite >> 24;
          // The top byte works as a mark here, not as a blend amount: a 0xFF sprite pixel covers
          // any background, a 0x80 one just a background pixel also marked 0x80.
          if (sa == 0xFF || (sa == 0x80 && (bg >> 24) == 0x80)) colour = sprite;
        }
      }
      row[ox] = colour | kOpaqueBlack;
    }
  }
}
