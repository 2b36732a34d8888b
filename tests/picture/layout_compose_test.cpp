// Composing cropped images: the modes and the banded screen from a frame
// with a distinct colour in each region, the sub-pixel pan, the HUD
// background's dither and Fill's box redraw. Golden images are also written
// as PNG files for a reviewer (build/layout_images).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "picture/layout.h"
#include "tests/picture/layout_image.h"
#include "tests/picture/view_state_fixture.h"

namespace {

constexpr int kW = 336;
constexpr int kH = 242;

// Red border, green playfield, blue HUD rows, with the column and row in
// the other channels so that any misplaced copy shows.
uint32_t frame_colour(int x, int y) {
  const bool playfield = x >= 24 && x < 312 && y >= 27 && y < 155;
  const bool hud = y >= 179 && y < 220;
  const uint32_t a = static_cast<uint32_t>(x) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(y) & 0xFF;
  if (playfield) return 0xFF000000u | a << 16 | 0xC000u | b;
  if (hud) return 0xFF000000u | a << 16 | b << 8 | 0xC0u;
  return 0xFFC00000u | a << 8 | b;
}

const uint32_t* frame() {
  static std::vector<uint32_t> f = [] {
    std::vector<uint32_t> v(kW * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) v[y * kW + x] = frame_colour(x, y);
    }
    return v;
  }();
  return f.data();
}


LayoutImage compose(const ViewLayout& l, const uint32_t* source, int ss, int os) {
  return layout_image_compose(l, source, kW, ss, os);
}

TEST(LayoutCompose, GoldenModesAndTheBandedScreen) {
  const struct {
    const char* name;
    int kind;
    CropMode mode;
    int os;
    int w, h;
    int ox, oy, fx, fy;  // an output pixel and the frame pixel it shows
    uint32_t hash;
  } cases[] = {
      {"original", 1, kCropOriginal, 1, 320, 213, 0, 0, 8, 11, 0xBC672572u},
      {"full", 1, kCropFull, 1, 288, 166, 287, 127, 311, 154, 0x24D0BC17u},
      {"compact", 1, kCropCompact, 1, 288, 154, 0, 0, 24, 27, 0xF0886EC2u},
      {"wide", 1, kCropWide, 1, 288, 146, 0, 0, 24, 31, 0x9E8F80D2u},
      {"fill", 1, kCropFill, 4, 1152, 552, 3, 3, 24, 31, 0x4E1D17E3u},
      {"banded", 2, kCropFull, 1, 320, 213, 0, 197, 8, 219, 0x992E9835u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = view_state_of_kind(c.kind);
    ViewLayout l;
    ASSERT_EQ(layout_build(c.mode, s.get(), kW, kH, &l), 1);
    l.hud_colour = 14;
    const LayoutImage im = compose(l, frame(), 1, c.os);
    ASSERT_EQ(im.width, c.w);
    ASSERT_EQ(im.height, c.h);
    EXPECT_EQ(im.at(c.ox, c.oy), frame_colour(c.fx, c.fy));
    if (l.cropped) {
      // The HUD band: Shadow's top colour on its first row, black on its last.
      EXPECT_EQ(im.at(0, l.view_height * c.os), 0xFF242424u);
      EXPECT_EQ(im.at(c.w - 1, c.h - 1), 0xFF000000u);
    }
    layout_image_keep_png(c.name, im);
    EXPECT_EQ(layout_image_hash(im), c.hash) << std::hex << layout_image_hash(im);
  }
}

TEST(LayoutCompose, BandsComeFromTheirRows) {
  auto s = view_state_of_kind(2);
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropWide, s.get(), kW, kH, &l), 1);
  const LayoutImage im = compose(l, frame(), 1, 1);
  const struct {
    int oy, fy;
  } rows[] = {{0, 11}, {15, 26}, {16, 37}, {196, 217}, {197, 219}, {212, 234}};
  for (const auto& r : rows) {
    EXPECT_EQ(im.at(0, r.oy), frame_colour(8, r.fy)) << r.oy;
    EXPECT_EQ(im.at(319, r.oy), frame_colour(327, r.fy)) << r.oy;
  }
}

// A 4x source (each pixel tells its own column and row) panned by 3
// quarters: the copy starts 3 source pixels in, and is copied unscaled.
TEST(LayoutCompose, SubPixelPanOnAFourTimesSource) {
  static std::vector<uint32_t> big(static_cast<size_t>(kW) * 4 * kH * 4);
  for (int y = 0; y < kH * 4; ++y) {
    for (int x = 0; x < kW * 4; ++x) big[static_cast<size_t>(y) * kW * 4 + x] = 0xFF000000u | x | y << 11;
  }
  auto s = view_state_of_kind(1);
  s->pixel_aspect = 8.0 / 7;
  s->display_aspect = 4.0 / 3;
  s->pan_x = -5;
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropWide, s.get(), kW, kH, &l), 1);
  ASSERT_EQ(l.pan_rem_x, 3);
  const LayoutImage im = compose(l, big.data(), 4, 4);
  EXPECT_EQ(im.at(0, 0), 0xFF000000u | (4 * 38 + 3) | (4 * 27) << 11);
  EXPECT_EQ(im.at(1023, 511), 0xFF000000u | (4 * 38 + 3 + 1023) | (4 * 27 + 511) << 11);
  // The same at 1x from a 1x source: a quarter pixel is no whole pixel.
  const LayoutImage one = compose(l, frame(), 1, 1);
  EXPECT_EQ(one.at(0, 0), frame_colour(38, 27));
  // 2x from 1x repeats each pixel and row.
  const LayoutImage two = compose(l, frame(), 1, 2);
  EXPECT_EQ(two.at(1, 1), frame_colour(38, 27));
  EXPECT_EQ(two.at(2, 1), frame_colour(39, 27));
}

// Fill at 4x on the defaults: 18 HUD rows below a 120-row view, Shadow
// from 242424 to black in four levels dithered over 12 steps.
TEST(LayoutCompose, HudDitherRowsOfShadowInFillAtFourTimes) {
  auto s = view_state_of_kind(1);
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropFill, s.get(), kW, kH, &l), 1);
  l.hud_colour = 14;
  const LayoutImage im = compose(l, frame(), 1, 4);
  const uint32_t level[4] = {0xFF242424u, 0xFF181818u, 0xFF0C0C0Cu, 0xFF000000u};
  const struct {
    int row;
    int even_x, odd_x;  // levels at even and odd columns
  } rows[] = {
      {0, 0, 0},   // v 0
      {4, 1, 0},   // v 2 on an even row: dither 0 and 2
      {5, 0, 1},   // v 3 on an odd row: dither 3 and 1
      {9, 1, 2},   // v 6: q 1, 2 over dither 3 and 1
      {12, 2, 2},  // v 8: q 2 with nothing over any dither
      {17, 3, 3},  // v 12
  };
  for (const auto& r : rows) {
    const int y = (120 + r.row) * 4;
    for (int dy = 0; dy < 4; ++dy) {
      EXPECT_EQ(im.at(0, y + dy), level[r.even_x]) << "row " << r.row;
      EXPECT_EQ(im.at(7, y + dy), level[r.odd_x]) << "row " << r.row;
    }
  }
  const LayoutImage band = layout_image_rows(im, 120 * 4);
  layout_image_keep_png("hud_shadow_fill_4x", band);
  EXPECT_EQ(layout_image_hash(band), 0x2AF3BDABu) << std::hex << layout_image_hash(band);

  // Brightness 3 goes through the canvas: 0x24 (level 1) becomes level 4.
  l.brightness = 3;
  const LayoutImage bright = compose(l, frame(), 1, 4);
  EXPECT_EQ(bright.at(0, 120 * 4), 0xFF929292u);
  // A colour index outside 0..14 is Black.
  l.brightness = 0;
  for (int index : {15, -3}) {
    l.hud_colour = index;
    EXPECT_EQ(compose(l, frame(), 1, 4).at(0, 120 * 4), 0xFF000000u) << index;
  }
}

// One window box {101..139, 41..79} grown to {100..140, 40..80} about its
// centre (120, 60), in Fill at 4x with the view 4 rows down the playfield.
TEST(LayoutCompose, FillBoxRedrawShrinksTheBoxToThreeQuarters) {
  auto s = view_state_of_kind(1);
  s->box_count = 1;
  s->boxes[0] = {101, 139, 41, 79};
  s->box_centre_x = 120;
  s->box_centre_y = 60;
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropFill, s.get(), kW, kH, &l), 1);
  ASSERT_EQ(l.box_count, 1);
  const LayoutImage im = compose(l, frame(), 1, 4);
  const int oy = 60 * 4 - 16;  // playfield row 60 in the output
  // The centre shows itself.
  EXPECT_EQ(im.at(480, oy), frame_colour(120 + 24, 60 + 27));
  // 40 output pixels right of the centre show 53 right of it: column 133.
  EXPECT_EQ(im.at(520, oy), frame_colour(133 + 24, 60 + 27));
  // The box's edge column 140 maps outside the box: the ring, black here.
  EXPECT_EQ(im.at(560, oy), 0xFF000000u);
  // Outside the box: the plain copy.
  EXPECT_EQ(im.at(570, oy), frame_colour(142 + 24, 60 + 27));
  EXPECT_EQ(im.at(480, 39 * 4 - 16), frame_colour(120 + 24, 39 + 27));
  layout_image_keep_png("fill_box_redraw", im);
  EXPECT_EQ(layout_image_hash(im), 0x5378955Du) << std::hex << layout_image_hash(im);

  // With the ring's images: opaque sprites over the background in the ring,
  // the windows' own pixels inside.
  static std::vector<uint32_t> background(kW * kH, 0xFF102030u);
  static std::vector<uint32_t> sprites(kW * kH, 0x00000000u);
  static std::vector<uint32_t> windows(kW * kH, 0x00000000u);
  sprites[(60 + 27) * kW + 140 + 24] = 0xFFABCDEFu;
  windows[(60 + 27) * kW + 133 + 24] = 0x01FEDCBAu;
  s->ring_background = background.data();
  s->ring_sprites = sprites.data();
  s->ring_windows = windows.data();
  ASSERT_EQ(layout_build(kCropFill, s.get(), kW, kH, &l), 1);
  const LayoutImage ring = compose(l, frame(), 1, 4);
  EXPECT_EQ(ring.at(560, oy), 0xFFABCDEFu);
  EXPECT_EQ(ring.at(560, oy + 4), 0xFF102030u);
  EXPECT_EQ(ring.at(520, oy), 0xFFFEDCBAu);
  EXPECT_EQ(ring.at(480, oy), frame_colour(120 + 24, 60 + 27));
}

}  // namespace
