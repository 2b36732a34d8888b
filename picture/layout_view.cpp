// View sizes, placing a cropped view and building a shown image's layout.
#include <cmath>
#include <cstring>

#include "picture/layout.h"

namespace {

constexpr double kDefaultPixelAspect = 6.0 / 7.0;
constexpr double kDefaultDisplayAspect = 16.0 / 9.0;
constexpr int32_t kFullHud = 38;
// Floors for a cropped view in both cropping modes. The height floor is applied again after fill
// mode has worked out its own height.
constexpr int32_t kMinViewWidth = 224;
constexpr int32_t kMinViewHeight = 96;
constexpr int32_t kFillHudMin = 18;

// trunc(v). The callers' quotients are bounded by the comparison that chose
// them; the clamp keeps the conversion defined for anything else.
int32_t truncate(double v) {
  // NaN fails both comparisons below, so without this test it would reach the cast, where the
  // conversion is undefined.
  if (std::isnan(v)) return 0;
  if (v > 1e6) v = 1e6;
  if (v < -1e6) v = -1e6;
  return static_cast<int32_t>(v);
}

// Rounded toward zero to an even number.
int32_t even(int32_t v) { return v - v % 2; }

// Rounds down for negative values too, where plain division would round toward zero: -1 gives -1,
// -4 gives -1 and -5 gives -2. layout_place_view relies on this to get a remainder of 0 to 3.
int32_t floor_div4(int32_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

struct ViewSize {
  int32_t width;
  int32_t height;
  int32_t hud_rows;
  int32_t squeezed;
};

ViewSize view_size(CropMode mode, double a, double b) {
  // Written as a negated comparison so that NaN, zero and negative values all take the default.
  if (!(a > 0)) a = kDefaultPixelAspect;
  if (b == 0) b = kDefaultDisplayAspect;
  ViewSize s{kPlayfieldWidth, kPlayfieldHeight, mode == kCropFull ? kFullHud : kLayoutSqueezedHud, 0};
  // A negative or NaN display aspect keeps the full playfield, as do the modes that do not crop by
  // aspect.
  if (!(b > 0) || (mode != kCropWide && mode != kCropFill)) return s;
  int32_t w = kPlayfieldWidth;
  int32_t h = kPlayfieldHeight;
  // A display narrower than this ratio loses columns, any other loses rows. With the default pixel
  // aspect the threshold is about 1.603, so 4:3 cuts the width (239.6 becomes 238) and 16:9 cuts
  // the height (138.9 becomes 138, less 26 is 112).
  const bool narrow = b < a * 288.0 / 154.0;
  if (narrow) {
    w = even(truncate(b * 154.0 / a));
  } else {
    h = even(truncate(a * 288.0 / b) - 26);
  }
  if (h < kMinViewHeight) h = kMinViewHeight;
  if (w < kMinViewWidth) w = kMinViewWidth;
  if (mode == kCropWide) {
    // Halfway between the cropped and the full size, rounded down to even: a sum of 266 gives 66 *
    // 2 = 132.
    h = (h + kPlayfieldHeight) / 4 * 2;
    w = (w + kPlayfieldWidth) / 4 * 2;
  } else if (h < kPlayfieldHeight) {
    // Fill mode shares the m rows between view and HUD. With the default aspects m is 138, which
    // leaves 120 view rows before the clamps. When a clamp lowers the view, the HUD takes the rows
    // left over, and it keeps at least kFillHudMin.
    const int32_t m = even(truncate(a * 288.0 / b));
    h = m - kFillHudMin;
    if (h < kMinViewHeight) h = kMinViewHeight;
    if (h > kPlayfieldHeight) h = kPlayfieldHeight;
    s.hud_rows = m - h > kFillHudMin ? m - h : kFillHudMin;
    s.squeezed = !narrow && s.hud_rows < kLayoutSqueezedHud;
  }
  s.width = w;
  s.height = h;
  return s;
}

void set_rect(LayoutRect* r, int32_t src_x, int32_t src_y, int32_t width, int32_t height, int32_t dst_x,
              int32_t dst_y) {
  *r = LayoutRect{src_x, src_y, width, height, dst_x, dst_y};
}

// Keeps every rectangle's source rows inside the frame: the fixed layouts
// reach row 234, below the shortest frame that gets a layout.
void clip_rects(ViewLayout* l, int32_t frame_height) {
  for (int32_t i = 0; i < l->rect_count; ++i) {
    LayoutRect& r = l->rects[i];
    // A rectangle that starts below the frame ends with height 0, not a negative one. Only the
    // source height changes; the layout's output size stays.
    if (r.src_y + r.height > frame_height) r.height = frame_height - r.src_y > 0 ? frame_height - r.src_y : 0;
  }
}

}  // namespace

// width and height must be valid pointers; hud_rows may be null.
void layout_view_size(CropMode mode, double pixel_aspect, double display_aspect, int32_t* width, int32_t* height,
                      int32_t* hud_rows) {
  const ViewSize s = view_size(mode, pixel_aspect, display_aspect);
  *width = s.width;
  *height = s.height;
  if (hud_rows) *hud_rows = s.hud_rows;
}

int layout_fill_squeezes_hud(CropMode mode, double pixel_aspect, double display_aspect) {
  return mode == kCropFill && view_size(mode, pixel_aspect, display_aspect).squeezed;
}

// Places the view centred in the playfield and moved by the pan, which counts quarter pixels.
// Whole pixels go into the source rectangle and the rest into pan_rem_x and pan_rem_y.
void layout_place_view(CropMode mode, double pixel_aspect, double display_aspect, int32_t pan_x, int32_t pan_y,
                       ViewLayout* layout) {
  const ViewSize s = view_size(mode, pixel_aspect, display_aspect);
  const int32_t mx = (kPlayfieldWidth - s.width) / 2;
  const int32_t my = (kPlayfieldHeight - s.height) / 2;
  int32_t px = floor_div4(pan_x);
  int32_t py = floor_div4(pan_y);
  int32_t rem_x = 0;
  int32_t rem_y = 0;
  // Reaching mx already pins the view, because a remainder on top of it would go past the
  // playfield edge. With mx 25, a pan of 99 gives 24 and remainder 3, while 101 gives 25 and
  // remainder 0. An axis without cropping has a margin of 0 and ignores the pan.
  if (px < -mx || px >= mx) {
    px = px < -mx ? -mx : mx;
  } else {
    rem_x = pan_x - 4 * px;
  }
  if (py < -my || py >= my) {
    py = py < -my ? -my : my;
  } else {
    rem_y = pan_y - 4 * py;
  }
  layout->out_width = s.width;
  layout->out_height = s.hud_rows + s.height;
  layout->rect_count = 1;
  set_rect(&layout->rects[0], mx + px + kPlayfieldX, my + py + kPlayfieldY, s.width, s.height, 0, 0);
  layout->view_height = s.height;
  layout->cropped = 1;
  layout->scale_code = s.hud_rows < kLayoutSqueezedHud ? 3 : 0;
  layout->pan_rem_x = rem_x;
  layout->pan_rem_y = rem_y;
  // The playfield's origin seen from the view's corner, so it is zero or negative.
  layout->fade_origin_x = -mx - px;
  layout->fade_origin_y = -my - py;
}

int layout_build(CropMode mode, const ViewState* state, int32_t frame_width, int32_t frame_height,
                 ViewLayout* layout) {
  // Fields that a branch below does not set must read as 0 or null, and cropped decides later
  // whether the view is placed again.
  std::memset(layout, 0, sizeof(*layout));
  if (state->kind == 0 || frame_width < kLayoutMinFrameWidth || frame_height < kLayoutMinFrameHeight) return 0;
  if (state->kind == 2) {
    if (mode == kCropOff) return 0;
    layout->out_width = 320;
    layout->out_height = 213;
    layout->rect_count = 3;
    // The three bands stack to 16 + 181 + 16 = 213 rows; source rows 27 to 36 and row 218 are left
    // out.
    set_rect(&layout->rects[0], 8, 11, 320, 16, 0, 0);
    set_rect(&layout->rects[1], 8, 37, 320, 181, 0, 16);
    set_rect(&layout->rects[2], 8, 219, 320, 16, 0, 197);
  } else if (mode == kCropOriginal) {
    layout->out_width = 320;
    layout->out_height = 213;
    layout->rect_count = 1;
    set_rect(&layout->rects[0], 8, 11, 320, 213, 0, 0);
    layout->original_hud_pass = 1;
    layout->fade_origin_x = 16;
    layout->fade_origin_y = 16;
  } else if (mode >= kCropFull && mode <= kCropFill) {
    // Zero aspects select the defaults. This call also sets cropped, which leads to the second
    // placement below with the state's own aspects and pan.
    layout_place_view(mode, 0, 0, 0, 0, layout);
  } else {
    return 0;
  }
  clip_rects(layout, frame_height);
  layout->brightness = state->frozen_level;
  layout->counter_valid = state->counter_valid;
  layout->counter_value = state->counter_value;
  // Points into the state, so the state must outlive the layout's use.
  layout->hud = state->hud_copy.valid ? &state->hud_copy : nullptr;
  layout->hud_glyph = state->hud_glyph;
  layout->hud_glyph_context = state->hud_glyph_context;
  layout->fade_table_valid = state->fade_table_valid;
  std::memcpy(layout->fade_table, state->fade_table, sizeof(layout->fade_table));
  if (!layout->cropped) return 1;
  layout_place_view(mode, state->pixel_aspect, state->display_aspect, state->pan_x, state->pan_y, layout);
  if (state->whole_playfield) {
    layout->out_width = kPlayfieldWidth;
    // Adds only the rows the view lacked, so the HUD keeps its row count below the full playfield.
    layout->out_height += kPlayfieldHeight - layout->view_height;
    set_rect(&layout->rects[0], kPlayfieldX, kPlayfieldY, kPlayfieldWidth, kPlayfieldHeight, 0, 0);
    layout->view_height = kPlayfieldHeight;
    layout->pan_rem_x = 0;
    layout->pan_rem_y = 0;
    layout->fade_origin_x = 0;
    layout->fade_origin_y = 0;
  } else if (state->box_count > 0 && state->kind == 1 &&
             layout_fill_squeezes_hud(mode, state->pixel_aspect, state->display_aspect)) {
    const int32_t n = state->box_count > kLayoutBoxMax ? kLayoutBoxMax : state->box_count;
    for (int32_t i = 0; i < n; ++i) {
      const LayoutBox& b = state->boxes[i];
      LayoutBox& o = layout->boxes[i];
      // Each box grows by one pixel on every side and is held inside the playfield; x1 and y1 are
      // inclusive.
      o.x0 = b.x0 - 1 < 0 ? 0 : b.x0 - 1;
      o.x1 = b.x1 + 1 > kPlayfieldWidth - 1 ? kPlayfieldWidth - 1 : b.x1 + 1;
      o.y0 = b.y0 - 1 < 0 ? 0 : b.y0 - 1;
      o.y1 = b.y1 + 1 > kPlayfieldHeight - 1 ? kPlayfieldHeight - 1 : b.y1 + 1;
    }
    layout->box_count = n;
    layout->box_centre_x = state->box_centre_x;
    layout->box_centre_y = state->box_centre_y;
    // Index of the playfield's first pixel in a buffer with frame_width pixels a row. A null
    // buffer stays null instead of becoming a bare offset.
    const int32_t origin = kPlayfieldY * frame_width + kPlayfieldX;
    layout->ring_background = state->ring_background ? state->ring_background + origin : nullptr;
    layout->ring_background_stride = frame_width;
    layout->ring_sprites = state->ring_sprites ? state->ring_sprites + origin : nullptr;
    layout->ring_sprites_stride = frame_width;
    layout->ring_windows = state->ring_windows ? state->ring_windows + origin : nullptr;
  }
  return 1;
}
