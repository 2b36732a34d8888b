// Border crop: view sizes, placing and building layouts, the per-frame
// state, the camera that follows the game's windows, and the colour tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "picture/layout.h"
#include "tests/picture/view_state_fixture.h"

namespace {


TEST(LayoutViewSize, ModesByAspects) {
  const double nan = std::nan("");
  const struct {
    CropMode mode;
    double a, b;
    int32_t w, h, hud, squeezed;
  } cases[] = {
      // 6:7 pixels on 16:9: the defaults.
      {kCropOriginal, 6.0 / 7, 16.0 / 9, 288, 128, 26, 0},
      {kCropFull, 6.0 / 7, 16.0 / 9, 288, 128, 38, 0},
      {kCropCompact, 6.0 / 7, 16.0 / 9, 288, 128, 26, 0},
      {kCropWide, 6.0 / 7, 16.0 / 9, 288, 120, 26, 0},
      {kCropFill, 6.0 / 7, 16.0 / 9, 288, 120, 18, 1},
      // 8:7 pixels on 4:3: narrower than the playfield, w = 224 at least.
      {kCropFull, 8.0 / 7, 4.0 / 3, 288, 128, 38, 0},
      {kCropCompact, 8.0 / 7, 4.0 / 3, 288, 128, 26, 0},
      {kCropWide, 8.0 / 7, 4.0 / 3, 256, 128, 26, 0},
      {kCropFill, 8.0 / 7, 4.0 / 3, 224, 128, 26, 0},
      // Stretch keeps the playfield.
      {kCropFull, 1, -1, 288, 128, 38, 0},
      {kCropWide, 1, -1, 288, 128, 26, 0},
      {kCropFill, 1, -1, 288, 128, 26, 0},
      {kCropFill, 1, nan, 288, 128, 26, 0},
      // Zeros stand for 6:7 and 16:9.
      {kCropFull, 0, 0, 288, 128, 38, 0},
      {kCropWide, 0, 0, 288, 120, 26, 0},
      {kCropFill, 0, 0, 288, 120, 18, 1},
      {kCropFill, -2, 0, 288, 120, 18, 1},
      // Square pixels on 2:1: 144 - 26 = 118 rows; Fill gives 126 + 18.
      {kCropWide, 1, 2, 288, 122, 26, 0},
      {kCropFill, 1, 2, 288, 126, 18, 1},
      // Square pixels on 3:2: 231 columns, rounded down to even.
      {kCropWide, 1, 1.5, 258, 128, 26, 0},
      {kCropFill, 1, 1.5, 230, 128, 26, 0},
      // A very wide display: the height floor of 96.
      {kCropWide, 1, 10, 288, 112, 26, 0},
      {kCropFill, 1, 10, 288, 96, 18, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " a " << c.a << " b " << c.b);
    int32_t w = -1, h = -1, hud = -1;
    layout_view_size(c.mode, c.a, c.b, &w, &h, &hud);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(hud, c.hud);
    EXPECT_EQ(layout_fill_squeezes_hud(c.mode, c.a, c.b), c.squeezed);
    layout_view_size(c.mode, c.a, c.b, &w, &h, nullptr);
    EXPECT_EQ(w, c.w);
  }
}

// Wide with 8:7 pixels on 4:3 is 256 x 128: a horizontal margin of 16 and
// none vertically.
TEST(LayoutPlaceView, PanSplitsIntoWholePixelsAndRemainderWithinTheMargins) {
  const struct {
    int32_t pan_x, pan_y;
    int32_t src_x, src_y, rem_x, rem_y, origin_x;
  } cases[] = {
      {0, 0, 40, 27, 0, 0, -16},
      {-5, 0, 38, 27, 3, 0, -14},   // 2 whole pixels left, 3 quarters back
      {-5, -5, 38, 27, 3, 0, -14},  // no vertical margin: clamped, remainder 0
      {63, 0, 55, 27, 3, 0, -31},   // 15 pixels: still inside
      {64, 0, 56, 27, 0, 0, -32},   // 16 reaches the margin: clamped
      {100, 0, 56, 27, 0, 0, -32},
      {-64, 0, 24, 27, 0, 0, 0},    // -16 is inside
      {-65, 0, 24, 27, 0, 0, 0},    // -17 is past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan_x << "," << c.pan_y);
    ViewLayout l{};
    layout_place_view(kCropWide, 8.0 / 7, 4.0 / 3, c.pan_x, c.pan_y, &l);
    EXPECT_EQ(l.out_width, 256);
    EXPECT_EQ(l.out_height, 128 + 26);
    EXPECT_EQ(l.rect_count, 1);
    EXPECT_EQ(l.rects[0].src_x, c.src_x);
    EXPECT_EQ(l.rects[0].src_y, c.src_y);
    EXPECT_EQ(l.rects[0].width, 256);
    EXPECT_EQ(l.pan_rem_x, c.rem_x);
    EXPECT_EQ(l.pan_rem_y, c.rem_y);
    EXPECT_EQ(l.fade_origin_x, c.origin_x);
    EXPECT_EQ(l.cropped, 1);
    EXPECT_EQ(l.scale_code, 0);
  }
  // Vertically: Fill on the defaults is 120 high, a margin of 4.
  ViewLayout l{};
  layout_place_view(kCropFill, 0, 0, 0, -5, &l);
  EXPECT_EQ(l.rects[0].src_y, 27 + 4 - 2);
  EXPECT_EQ(l.pan_rem_y, 3);
  EXPECT_EQ(l.fade_origin_y, -2);
  EXPECT_EQ(l.scale_code, 3);
  EXPECT_EQ(l.out_height, 120 + 18);
}

TEST(LayoutBuild, NoLayoutForSmallFramesKindZeroOrBandedWithoutCrop) {
  const struct {
    int32_t kind;
    CropMode mode;
    int32_t width, height;
    int built;
  } cases[] = {
      {1, kCropFull, 335, 242, 0}, {1, kCropFull, 336, 219, 0}, {1, kCropOff, 336, 242, 0},
      {1, kCropFull, 336, 220, 1}, {0, kCropFull, 336, 242, 0}, {2, kCropOff, 336, 242, 0},
      {2, kCropFill, 336, 242, 1},
  };
  for (const auto& c : cases) {
    auto s = view_state_of_kind(c.kind);
    ViewLayout l;
    EXPECT_EQ(layout_build(c.mode, s.get(), c.width, c.height, &l), c.built)
        << "kind " << c.kind << " mode " << c.mode << " " << c.width << "x" << c.height;
  }
}

TEST(LayoutBuild, BandedOriginalAndCroppedShapes) {
  auto s = view_state_of_kind(2);
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropCompact, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.out_width, 320);
  EXPECT_EQ(l.out_height, 213);
  ASSERT_EQ(l.rect_count, 3);
  const LayoutRect bands[3] = {{8, 11, 320, 16, 0, 0}, {8, 37, 320, 181, 0, 16}, {8, 219, 320, 16, 0, 197}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&l.rects[i], &bands[i], sizeof(LayoutRect)), 0) << i;
  EXPECT_EQ(l.cropped, 0);

  s->kind = 1;
  s->frozen_level = 2;
  s->counter_valid = 1;
  s->counter_value = 1234;
  ASSERT_EQ(layout_build(kCropOriginal, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.out_width, 320);
  EXPECT_EQ(l.out_height, 213);
  EXPECT_EQ(l.rect_count, 1);
  EXPECT_EQ(l.rects[0].src_x, 8);
  EXPECT_EQ(l.rects[0].src_y, 11);
  EXPECT_EQ(l.rects[0].height, 213);
  EXPECT_EQ(l.original_hud_pass, 1);
  EXPECT_EQ(l.fade_origin_x, 16);
  EXPECT_EQ(l.fade_origin_y, 16);
  EXPECT_EQ(l.brightness, 2);
  EXPECT_EQ(l.counter_value, 1234);
  EXPECT_EQ(l.hud, nullptr);
  // A 220-line frame ends the rectangle at the frame's last row.
  ASSERT_EQ(layout_build(kCropOriginal, s.get(), 336, 220, &l), 1);
  EXPECT_EQ(l.rects[0].height, 220 - 11);

  s->hud_copy.valid = 1;
  ASSERT_EQ(layout_build(kCropFull, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.out_width, 288);
  EXPECT_EQ(l.out_height, 166);
  EXPECT_EQ(l.rects[0].src_x, 24);
  EXPECT_EQ(l.rects[0].src_y, 27);
  EXPECT_EQ(l.view_height, 128);
  EXPECT_EQ(l.hud, &s->hud_copy);

  // The state's aspects and pan place the view again.
  s->pixel_aspect = 8.0 / 7;
  s->display_aspect = 4.0 / 3;
  s->pan_x = -5;
  ASSERT_EQ(layout_build(kCropWide, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.out_width, 256);
  EXPECT_EQ(l.rects[0].src_x, 38);
  EXPECT_EQ(l.pan_rem_x, 3);

  // The whole playfield grows the view to 288 x 128 above the same HUD.
  s->pixel_aspect = 0;
  s->display_aspect = 0;
  s->whole_playfield = 1;
  ASSERT_EQ(layout_build(kCropFill, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.out_width, 288);
  EXPECT_EQ(l.out_height, 128 + 18);
  EXPECT_EQ(l.view_height, 128);
  EXPECT_EQ(l.rects[0].src_y, 27);
  EXPECT_EQ(l.pan_rem_x, 0);
  EXPECT_EQ(l.fade_origin_y, 0);
  EXPECT_EQ(l.scale_code, 3);
}

TEST(LayoutBuild, SqueezedFillTakesTheBoxesGrownAndClamped) {
  auto s = view_state_of_kind(1);
  s->box_count = 2;
  s->boxes[0] = {0, 5, 10, 20};
  s->boxes[1] = {280, 287, 120, 127};
  s->box_centre_x = 140;
  s->box_centre_y = 60;
  static uint32_t ring[242 * 336];
  s->ring_background = ring;
  ViewLayout l;
  ASSERT_EQ(layout_build(kCropFill, s.get(), 336, 242, &l), 1);
  ASSERT_EQ(l.box_count, 2);
  const LayoutBox grown[2] = {{0, 6, 9, 21}, {279, 287, 119, 127}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.boxes[i].x0, grown[i].x0);
    EXPECT_EQ(l.boxes[i].x1, grown[i].x1);
    EXPECT_EQ(l.boxes[i].y0, grown[i].y0);
    EXPECT_EQ(l.boxes[i].y1, grown[i].y1);
  }
  EXPECT_EQ(l.box_centre_x, 140);
  EXPECT_EQ(l.ring_background, ring + 27 * 336 + 24);
  EXPECT_EQ(l.ring_background_stride, 336);
  EXPECT_EQ(l.ring_sprites, nullptr);
  // Not squeezed: Wide and Fill on a 4:3 display take no boxes.
  ASSERT_EQ(layout_build(kCropWide, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.box_count, 0);
  s->pixel_aspect = 8.0 / 7;
  s->display_aspect = 4.0 / 3;
  ASSERT_EQ(layout_build(kCropFill, s.get(), 336, 242, &l), 1);
  EXPECT_EQ(l.box_count, 0);
}

void one_window(ViewState* s, LayoutBox b) {
  s->window_box_count = 1;
  s->window_boxes[0] = b;
}

TEST(LayoutViewState, UnionOutlivesItsBoxesByEightKindOneUpdates) {
  auto s = view_state_of_kind(1);
  one_window(s.get(), {40, 80, 10, 30});
  layout_update_view_state(s.get(), 336, 242);
  ASSERT_EQ(s->union_valid, 1);
  EXPECT_EQ(s->box_count, 1);
  EXPECT_EQ(s->box_centre_x, 60);
  EXPECT_EQ(s->box_centre_y, 20);
  s->window_box_count = 0;
  for (int i = 1; i <= 8; ++i) {
    layout_update_view_state(s.get(), 336, 242);
    EXPECT_EQ(s->union_valid, i < 8 ? 1 : 0) << "update " << i;
    EXPECT_EQ(s->box_count, 0);
  }
  // Another kind drops it at once.
  one_window(s.get(), {40, 80, 10, 30});
  layout_update_view_state(s.get(), 336, 242);
  s->detected_kind = 2;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->union_valid, 0);
  EXPECT_EQ(s->frames, 11);
  EXPECT_EQ(s->bordered_frames, 10);
}

TEST(LayoutViewState, UnionAndCentreOfSeveralBoxes) {
  auto s = view_state_of_kind(1);
  s->window_box_count = 2;
  s->window_boxes[0] = {40, 80, 10, 30};
  s->window_boxes[1] = {100, 121, 50, 70};
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->union_box.x0, 40);
  EXPECT_EQ(s->union_box.x1, 121);
  EXPECT_EQ(s->union_box.y0, 10);
  EXPECT_EQ(s->union_box.y1, 70);
  EXPECT_EQ(s->box_centre_x, 81);
  EXPECT_EQ(s->box_centre_y, 40);
  // The centre stays where it was while boxes remain.
  s->window_box_count = 1;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->box_count, 1);
  EXPECT_EQ(s->box_centre_x, 81);
  // A frame too small for a layout drops the stored boxes.
  layout_update_view_state(s.get(), 320, 242);
  EXPECT_EQ(s->box_count, 0);
  EXPECT_EQ(s->fade_target, 0);
}

TEST(LayoutViewState, BrighteningFreezesAndWhiteStartsAHold) {
  auto s = view_state_of_kind(1);
  s->fade_level = 4;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->fade_target, 4);
  s->brighten_steps = 3;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->kind, 1);
  EXPECT_EQ(s->frozen_level, 3);
  EXPECT_EQ(s->fade_target, 0);
  EXPECT_EQ(s->bordered_frames, 2);
  s->brighten_steps = 7;
  one_window(s.get(), {40, 80, 10, 30});
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(s->holding, 1);
  EXPECT_EQ(s->held_kind, 1);
  EXPECT_EQ(s->frozen_level, 0);
  EXPECT_EQ(s->union_valid, 0);
  EXPECT_EQ(s->fade_target, 0);
  // The hold lasts while the kind stays, whatever the fade does.
  s->brighten_steps = 0;
  for (int i = 0; i < 5; ++i) {
    layout_update_view_state(s.get(), 336, 242);
    EXPECT_EQ(s->kind, 0);
  }
  EXPECT_EQ(s->bordered_frames, 2);
  s->detected_kind = 2;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->holding, 0);
  EXPECT_EQ(s->kind, 2);
  // Brighten 7 without a freeze is no hold.
  s->detected_kind = 1;
  s->brighten_steps = 7;
  layout_update_view_state(s.get(), 336, 242);
  EXPECT_EQ(s->kind, 1);
  EXPECT_EQ(s->holding, 0);
}

TEST(LayoutViewState, ShowAllLastsSixHundredUpdatesAndYieldsToFadesAndFreezes) {
  auto s = view_state_of_kind(1);
  s->torn_window = 1;
  layout_update_show_all(s.get());
  ASSERT_EQ(s->show_all, 1);
  s->torn_window = 0;
  for (int i = 1; i <= 600; ++i) {
    layout_update_show_all(s.get());
    ASSERT_EQ(s->show_all, 1) << i;
  }
  layout_update_show_all(s.get());
  EXPECT_EQ(s->show_all, 0);

  // Not set while a fade to black runs, kept through one once set.
  s->fade_target = 7;
  s->fade = 300;
  s->torn_window = 1;
  layout_update_show_all(s.get());
  EXPECT_EQ(s->show_all, 0);
  s->fade_target = 0;
  layout_update_show_all(s.get());
  EXPECT_EQ(s->show_all, 1);
  s->fade_target = 7;
  layout_update_show_all(s.get());
  EXPECT_EQ(s->show_all, 1);
  s->untracked = 1;
  s->fade_target = 7;

  const struct {
    const char* why;
    int32_t kind, fade_target, fade, untracked, frozen, stays;
  } clears[] = {
      {"another kind", 2, 0, 0, 0, 0, 0},
      {"a black screen", 1, 7, 448, 0, 0, 0},
      {"black with untracked colours", 1, 7, 448, 1, 0, 1},
      {"frozen", 1, 0, 0, 0, 3, 0},
      {"nothing", 1, 0, 0, 0, 0, 1},
  };
  for (const auto& c : clears) {
    s->show_all = 1;
    s->show_all_frames = 0;
    s->torn_window = 0;
    s->kind = c.kind;
    s->fade_target = c.fade_target;
    s->fade = c.fade;
    s->untracked = c.untracked;
    s->frozen_level = c.frozen;
    layout_update_show_all(s.get());
    EXPECT_EQ(s->show_all, c.stays) << c.why;
  }
}

TEST(LayoutFollowCamera, WindowsAtThePlayfieldEdgeShowTheWholePlayfield) {
  for (CropMode mode : {kCropWide, kCropFill, kCropCompact}) {
    for (int32_t x0 : {0, 1, 2}) {
      auto s = view_state_of_kind(1);
      s->union_valid = 1;
      s->union_box = {x0, x0 + 40, 20, 40};
      s->pan_x = 8;
      layout_follow_camera(s.get(), mode);
      const int32_t want = (mode != kCropCompact && x0 < 2) ? 1 : 0;
      EXPECT_EQ(s->whole_playfield, want) << "mode " << mode << " x0 " << x0;
      if (mode == kCropCompact) {
        EXPECT_EQ(s->pan_x, 0);
      }
    }
  }
  auto s = view_state_of_kind(1);
  s->union_valid = 1;
  s->union_box = {100, 286, 20, 40};
  layout_follow_camera(s.get(), kCropWide);
  EXPECT_EQ(s->whole_playfield, 1);
  s->union_box = {100, 120, 20, 40};
  s->show_all = 1;
  layout_follow_camera(s.get(), kCropFill);
  EXPECT_EQ(s->whole_playfield, 1);
  layout_follow_camera(s.get(), kCropFull);
  EXPECT_EQ(s->whole_playfield, 0);
}

// Wide with 8:7 pixels on 4:3 is 256 wide, centred on columns 16..271.
TEST(LayoutFollowCamera, PanMovesEightQuartersPerUpdateTowardTheWindow) {
  const struct {
    LayoutBox box;
    int32_t target_x, target_y;
  } cases[] = {
      {{4, 40, 10, 20}, 4 * (4 - 2 - 16), 0},            // past the left edge, 2 to spare
      {{250, 280, 10, 20}, 4 * (280 + 2 - 16 - 256) + 4, 0},  // past the right edge
      {{20, 200, 10, 20}, 0, 0},                          // inside
      {{10, 264, 10, 20}, 4 * (10 - 16), 0},              // 255 wide: none to spare
  };
  for (const auto& c : cases) {
    auto s = view_state_of_kind(1);
    s->pixel_aspect = 8.0 / 7;
    s->display_aspect = 4.0 / 3;
    s->union_valid = 1;
    s->union_box = c.box;
    int32_t expect = 0;
    for (int i = 0; i < 12; ++i) {
      layout_follow_camera(s.get(), kCropWide);
      expect = c.target_x > expect ? std::min(expect + 8, c.target_x) : std::max(expect - 8, c.target_x);
      ASSERT_EQ(s->pan_x, expect) << "box at " << c.box.x0 << " update " << i;
      ASSERT_EQ(s->pan_y, c.target_y);
    }
    // Without a union the pan returns to the centre.
    s->union_valid = 0;
    layout_follow_camera(s.get(), kCropWide);
    EXPECT_EQ(std::abs(s->pan_x), std::max(0, std::abs(c.target_x) - 8));
  }
}

TEST(LayoutFollowCamera, SqueezedFillFollowsTheShrunkBoxesOrHolds) {
  // One state through the steps, the pan carried from each to the next.
  const struct {
    const char* why;
    int32_t box_count;
    LayoutBox box, union_box;
    int32_t centre_x, centre_y;
    int32_t pan_y, whole;
  } steps[] = {
      // No stored boxes this frame: the pan holds.
      {"no stored boxes", 0, {}, {100, 140, 100, 126}, 0, 0, 4, 0},
      // Shrunk to 3/4 about (120, 113) (grown by one first) they span rows
      // 102..124, one past the view's rows 4..123: the target is
      // 4 (124 + 2 - 4 - 120) + 4 = 12, reached in one move.
      {"stored boxes past the view", 1, {100, 140, 100, 126}, {100, 140, 100, 126}, 120, 113, 12, 0},
      // The whole height shrinks to rows 15..112 about row 64: it fits, and
      // the pan heads back toward the centre.
      {"the whole height shrunk", 1, {100, 140, 0, 127}, {100, 140, 0, 127}, 120, 64, 4, 0},
      // Without stored boxes the union itself counts: 122 rows are too many.
      {"a union too tall", 0, {}, {100, 140, 0, 121}, 120, 64, 0, 1},
  };
  auto s = view_state_of_kind(1);
  s->union_valid = 1;
  s->pan_y = 4;
  for (const auto& c : steps) {
    SCOPED_TRACE(c.why);
    s->box_count = c.box_count;
    if (c.box_count > 0) s->boxes[0] = c.box;
    s->union_box = c.union_box;
    s->box_centre_x = c.centre_x;
    s->box_centre_y = c.centre_y;
    layout_follow_camera(s.get(), kCropFill);
    EXPECT_EQ(s->pan_y, c.pan_y);
    EXPECT_EQ(s->pan_x, 0);
    EXPECT_EQ(s->whole_playfield, c.whole);
  }
}

uint32_t grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

TEST(LayoutColour, FadeThroughTheTableOrOnlyRounding) {
  uint8_t table[64];
  for (int v = 0; v < 8; ++v) {
    for (int k = 0; k < 8; ++k) table[8 * v + k] = static_cast<uint8_t>(v * k / 7);
  }
  const struct {
    int fade;
    bool with_table;
    int in, out;
  } cases[] = {
      {448, true, 255, 0},  // T[7][0] = 0
      {448, false, 255, 255},
      {448, false, 128, 146},  // level 4: (256 x 255 + 192) / 448
      {448, false, 0, 0},
      {1000, false, 182, 182},
      {224, true, 255, 127},  // k 3, o 32: 3 x 64 + 32 = 224
      {64, true, 255, 219},   // k 6, o 0: 384
      {32, true, 255, 237},   // k 6, o 32, blending toward level 7 itself: 416
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << " in " << c.in);
    uint32_t p = (grey(c.in) & 0x00FFFFFFu) | 0x80000000u;
    layout_fade(&p, 1, 1, 1, 1, kLayoutNoWindow, kLayoutNoWindow, c.fade, c.with_table ? table : nullptr);
    EXPECT_EQ(p >> 24, 0x80u);
    EXPECT_EQ(static_cast<int>(p & 0xFF), c.out);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
  }
  // Column 0 of the table at fade 448: level v becomes T[v][0]; with
  // another table where column 0 is v / 2.
  for (int v = 0; v < 8; ++v) table[8 * v] = static_cast<uint8_t>(v / 2);
  for (int v = 0; v < 8; ++v) {
    uint32_t p = grey((v * 255 + 3) / 7);
    layout_fade(&p, 1, 1, 1, 1, kLayoutNoWindow, kLayoutNoWindow, 448, table);
    const int level64 = (v / 2) * 64;
    EXPECT_EQ(static_cast<int>(p & 0xFF), level64 == 0 ? 0 : (level64 * 255 + 192) / 448) << "level " << v;
  }
}

TEST(LayoutColour, FadeSkipsThePlayfieldWindowAtScale) {
  constexpr int w = 336, h = 242, scale = 2;
  static uint32_t img[w * scale * h * scale];
  for (auto& p : img) p = grey(200);
  layout_fade(img, w * scale, w, h, scale, 24, 27, 448, nullptr);
  const int stride = w * scale;
  // The window's 288 x 128 at scale 2 from (24, 27) x 2.
  const struct {
    const char* where;
    int y, x;
    bool kept;
  } spots[] = {
      {"the window's first pixel", 27 * 2, 24 * 2, true},
      {"its last", 27 * 2 + 255, 24 * 2 + 575, true},
      {"the row above", 27 * 2 - 1, 24 * 2, false},
      {"the row below", 27 * 2 + 256, 24 * 2, false},
      {"the column left", 27 * 2, 24 * 2 - 1, false},
      {"the column right", 27 * 2, 24 * 2 + 576, false},
  };
  for (const auto& c : spots) EXPECT_EQ(img[c.y * stride + c.x] == grey(200), c.kept) << c.where;
  uint32_t one = grey(200);
  layout_fade(&one, 1, 1, 1, 1, 0, 0, 0, nullptr);
  EXPECT_EQ(one, grey(200));
}

TEST(LayoutColour, BrightenAndDarkenByLevels) {
  const struct {
    int levels, in, out;
  } brighten[] = {{3, 182, 255}, {3, 73, 182}, {3, 0, 109}, {1, 255, 255}, {0, 73, 73}, {-2, 73, 73}};
  for (const auto& c : brighten) {
    uint32_t p = grey(c.in);
    layout_brighten(&p, 1, 1, 1, c.levels);
    EXPECT_EQ(p, grey(c.out)) << c.levels << " on " << c.in;
  }
  static uint32_t src[242 * 336];
  for (int i = 0; i < 242 * 336; ++i) src[i] = 0x00FAB6FFu;  // levels 7, 5 and 7; alpha 0
  src[179 * 336 + 1] = 0xFF000049u;                          // level 2 blue
  const uint32_t* band = layout_darken_hud_band(src, 336, 1, 2);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band[179 * 336], 0xFFFA6DFFu);  // 250 and 255 stay; 182 (5) -> 109 (3)
  EXPECT_EQ(band[179 * 336 + 1], 0xFF000000u);
  EXPECT_EQ(band[219 * 336 + 335], 0xFFFA6DFFu);
  EXPECT_EQ(layout_darken_hud_band(src, 513, 1, 2), nullptr);
}

TEST(LayoutColour, HudColoursBlendTopToBottom) {
  const struct {
    int index;
    double t;
    uint32_t colour;
  } cases[] = {
      {14, 0.0, 0xFF242424u}, {14, 1.0, 0xFF000000u}, {4, 0.5, 0xFF000049u}, {7, 1.0 / 3, 0xFF3C0018u},
      {7, 1.0, 0xFF240000u},  {15, 0.0, 0xFF000000u}, {-1, 0.0, 0xFF000000u}, {1, 0.0, 0xFF484848u},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_hud_colour(c.index, c.t), c.colour) << c.index << " at " << c.t;
}

}  // namespace
