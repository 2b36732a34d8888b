// The overlays blended onto a picture at an integer scale.
#include <cmath>
#include <cstdint>

#include "game/enh.h"

namespace {

constexpr int32_t kPlayfieldLeft = 24;
constexpr int32_t kPlayfieldTop = 27;
constexpr int32_t kPlayfieldRight = 312;
constexpr int32_t kPlayfieldBottom = 155;
// Positions further out than this are off every picture (and NaN is no position).
constexpr double kPositionLimit = 65536.0;

// Works channel by channel on the low 24 bits and forces the result opaque. a runs 0..255 and the
// division truncates: d = 0, s = 200, a = 128 gives 25600 / 255 = 100.
uint32_t mix(uint32_t dst, uint32_t src, uint32_t a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
    out |= ((d * (255 - a) + s * a) / 255) << shift;
  }
  return out;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

void enh_blend_overlays(const EnhancementState* e, const double* pos_x, const double* pos_y, uint32_t* image,
                        int32_t stride, int32_t scale, int32_t origin_x, int32_t origin_y, const int32_t clip[4],
                        uint32_t kind_mask) {
  // A scale below 1 would make the source step 0.
  if (e == nullptr || image == nullptr || scale < 1) return;
  // The picture's size is not passed in, so clip is what must keep the writes inside it.
  const int32_t cx0 = larger(kPlayfieldLeft * scale + origin_x, clip[0]);
  const int32_t cy0 = larger(kPlayfieldTop * scale + origin_y, clip[1]);
  const int32_t cx1 = smaller(kPlayfieldRight * scale + origin_x, clip[2]);
  const int32_t cy1 = smaller(kPlayfieldBottom * scale + origin_y, clip[3]);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const int32_t count = e->overlays.count < kOverlayMax ? e->overlays.count : kOverlayMax;
  for (int32_t i = 0; i < count; ++i) {
    const OverlayImage& o = e->overlays.images[i];
    // The range test comes first because a shift by a negative count or by 32 or more is
    // undefined.
    if (o.kind < 0 || o.kind > 31 || !((kind_mask >> o.kind) & 1)) continue;
    if (o.width <= 0 || o.height <= 0 || o.width > kOverlayMaxWidth || o.height > kOverlayMaxHeight) continue;
    const int32_t f = o.kind == kOverlayPopup && e->popups_squeezed && scale % 4 == 0 ? 3 : 4;
    // Picture pixels per source pixel, a whole number because f is 3 only at multiples of 4: scale
    // 8 gives 3 x 8 / 4 = 6, and a 20-wide image draws 120 wide rather than 160.
    const int32_t step = f * scale / 4;
    const int32_t drawn_w = o.width * f * scale / 4;
    const int32_t drawn_h = o.height * f * scale / 4;
    const double x = pos_x != nullptr ? pos_x[i] : o.x;
    const double y = pos_y != nullptr ? pos_y[i] : o.y;
    if (!(std::fabs(x) < kPositionLimit && std::fabs(y) < kPositionLimit)) continue;
    // Adding a half before the floor rounds negative positions the same way as positive ones. The
    // middle term centres a shrunken image in its full width, (160 - 120) / 2 = 20 at scale 8; its
    // top edge stays put.
    const int32_t left = static_cast<int32_t>(std::floor(scale * x + 0.5)) + (o.width * scale - drawn_w) / 2 + origin_x;
    const int32_t top = static_cast<int32_t>(std::floor(scale * y + 0.5)) + origin_y;
    const uint32_t a = o.alpha < 0 ? 0u : (o.alpha > 255 ? 255u : static_cast<uint32_t>(o.alpha));
    const int32_t y0 = larger(top, cy0), y1 = smaller(top + drawn_h, cy1);
    const int32_t x0 = larger(left, cx0), x1 = smaller(left + drawn_w, cx1);
    for (int32_t oy = y0; oy < y1; ++oy) {
      const uint32_t* src_row = o.pixels + ((oy - top) / step) * o.width;
      uint32_t* dst_row = image + static_cast<int64_t>(oy) * stride;
      for (int32_t ox = x0; ox < x1; ++ox) {
        const uint32_t src = src_row[(ox - left) / step];
        // Source alpha 0 is a hole. Any other value counts as opaque, since only the overlay's own
        // alpha sets the blend.
        if ((src >> 24) == 0) continue;
        dst_row[ox] = a >= 255 ? (src | 0xFF000000u) : mix(dst_row[ox], src, a);
      }
    }
  }
}
