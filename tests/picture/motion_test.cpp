// Motion tracking on synthetic snapshots, and the motion parameters and CPU
// image drawn from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/motion_image.h"
#include "picture/motion_masks.h"
#include "picture/motion_tracker.h"
#include "picture/render.h"
#include "picture/walk_rhythm.h"
#include "tests/picture/hand_frame.h"

namespace {

// A frame whose line i shows BAT row cam_y + i - 27 at X scroll cam_x (the
// camera lines), with object state: seq, camera and one object at (ox, oy).
void camera_frame(FrameSnapshot* s, int frame, int seq, int cam_x, int cam_y, int ox = 100, int oy = 50) {
  plain_frame(s);
  s->frame = frame;
  s->redraw_identical = 1;
  for (int i = 0; i < kFrameLines; ++i) {
    s->lines[i].bg_x = static_cast<uint16_t>(cam_x & 511);
    s->lines[i].bg_y = static_cast<uint16_t>((cam_y + i - 27) & 255);
  }
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = 1;
  o.seq = seq;
  o.camera_x = static_cast<uint16_t>(cam_x);
  o.camera_y = static_cast<uint16_t>(cam_y);
  o.present[0] = 1;
  o.x[0] = static_cast<uint16_t>(ox);
  o.y[0] = static_cast<uint16_t>(oy);
  o.hero = kNoObject;
  for (uint8_t& r : o.remap) r = kNoObject;
  for (uint8_t& e : o.enemy_object) e = kNoObject;
}

TEST(MotionTrack, WrappedDifferences) {
  EXPECT_EQ(motion_dx9(0, 511), 1);
  EXPECT_EQ(motion_dx9(511, 0), -1);
  EXPECT_EQ(motion_dx9(256, 0), -256);
  EXPECT_EQ(motion_dy8(0, 255), 1);
}

// Enemy slot 0 walks object 0 with period 2, partner 0 and state byte 4, so
// steps_expected = (4 * 8 + 2 - 0 - 1) / 2 = 16, at phase counter j.
void walk_slot(FrameSnapshot* s, int j) {
  ObjectSnapshot& o = s->objects.snapshot;
  o.enemy_object[0] = 0;
  o.enemy_a[0] = 2;
  o.enemy_b[0] = 0;
  o.enemy_c[0] = static_cast<uint8_t>(j);
  o.state_byte = 4;
}

TEST(MotionTrack, CameraMovesUpToSixteenInterpolateAndLargerOnesJump) {
  struct Case {
    int move;
    int interpolate;
    int acc_x;
  };
  const Case cases[] = {{16, 1, 100 + 16}, {17, 0, 100 + 17}, {-16, 1, 100 - 16}, {-300, 0, (100 - 300) & 0xFFFF}};
  auto a = zeroed<FrameSnapshot>();
  auto b = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.move);
    motion_tracker_reset(t.get());
    camera_frame(a.get(), 1, 1, 100, 40);
    walk_slot(a.get(), 8);
    motion_track(t.get(), nullptr, a.get());
    EXPECT_EQ(t->camera_found, 1);
    EXPECT_EQ(t->interpolate, 0) << "the first frame is untracked";
    camera_frame(b.get(), 2, 2, 100, 40);
    walk_slot(b.get(), 8);
    motion_track(t.get(), a.get(), b.get());
    ASSERT_EQ(t->walks[0].active, 1) << "object 0 stands at phase counter 8: its walk starts";
    // The object takes one step of 1 px in the world while the camera moves.
    camera_frame(a.get(), 3, 3, (100 + k.move) & 0xFFFF, 40, 100 - k.move + 1);
    walk_slot(a.get(), 6);
    motion_track(t.get(), b.get(), a.get());
    EXPECT_EQ(t->interpolate, k.interpolate);
    EXPECT_EQ(t->current.acc_x, k.acc_x);
    EXPECT_EQ(t->walks[0].active, k.interpolate) << "a jump clears the walk records";
  }
}

TEST(MotionTrack, ARepeatedObjectSnapshotFreezesTheMotion) {
  auto a = zeroed<FrameSnapshot>();
  auto b = zeroed<FrameSnapshot>();
  auto c = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  motion_tracker_reset(t.get());
  camera_frame(a.get(), 1, 1, 100, 40);
  camera_frame(b.get(), 2, 2, 104, 40, 110);
  camera_frame(c.get(), 3, 2, 104, 40, 110);
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  motion_track(t.get(), b.get(), c.get());
  EXPECT_EQ(t->interpolate, 1);
  EXPECT_EQ(std::memcmp(&t->previous, &t->current, sizeof t->current), 0);
}

TEST(MotionTrack, WithoutACameraLineEachRunGetsItsOwnDelta) {
  auto a = zeroed<FrameSnapshot>();
  auto b = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  motion_tracker_reset(t.get());
  plain_frame(a.get());
  plain_frame(b.get());
  // Lines 0-99 one run scrolled by 5 in the new frame, lines 100-241 static
  // (another run, at another X scroll).
  for (int l = 0; l < kFrameLines; ++l) {
    a->lines[l].bg_x = l < 100 ? 10 : 200;
    b->lines[l].bg_x = l < 100 ? 15 : 200;
  }
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  EXPECT_EQ(t->camera_found, 0);
  EXPECT_EQ(t->interpolate, 1);
  EXPECT_EQ(t->run_dx[0], 5);
  EXPECT_EQ(t->run_dx[99], 5);
  EXPECT_EQ(t->run_dx[100], 0);
  EXPECT_EQ(t->run_dx[241], 0);
}

void walk_frame(FrameSnapshot* s, int frame, int j, int ox) {
  camera_frame(s, frame, frame, 100, 40, ox);
  walk_slot(s, j);
}

TEST(MotionTrack, AWalkIsSmoothedToItsEvenPhaseUnlessThatIsFarOff) {
  struct Case {
    int step;  // pixels per sample
    bool smoothed;
  };
  for (const Case& k : {Case{1, true}, Case{4, false}}) {
    SCOPED_TRACE(k.step);
    auto a = zeroed<FrameSnapshot>();
    auto b = zeroed<FrameSnapshot>();
    auto t = zeroed<MotionTracker>();
    motion_tracker_reset(t.get());
    walk_frame(a.get(), 1, 8, 100);
    motion_track(t.get(), nullptr, a.get());
    walk_frame(b.get(), 2, 8, 100);
    motion_track(t.get(), a.get(), b.get());
    ASSERT_EQ(t->walks[0].active, 1) << "started, standing at J 8";
    EXPECT_EQ(t->walks[0].steps_expected, 16);
    // One step, at phase 2 (J 6): the even phase is 1 * 8 / 17, so the
    // smoothed world x lies on the line through (0, 200) and (2, 200 + step):
    // the camera is at 100, the object at 100 on the screen.
    walk_frame(a.get(), 3, 6, 100 + k.step);
    motion_track(t.get(), b.get(), a.get());
    ASSERT_EQ(t->walks[0].active, 1);
    const double p = 8.0 / 17.0;
    const double want = 200 + k.step * p / 2.0;
    const double world = t->current.acc_x + t->current.fx[0] + (t->current.cam_fx - t->current.acc_x);
    if (k.smoothed) {
      EXPECT_NEAR(world, want, 1e-9);
    } else {
      EXPECT_EQ(t->current.fx[0], 100 + 4) << "3 px or more away: the real position";
    }
  }
}

// Two frames 1 and 2 whose camera moved from x 100 to 108, the tracker, and
// a window-sized context drawing into buffer.
struct CameraMove {
  HeapPtr<FrameSnapshot> a = zeroed<FrameSnapshot>();
  HeapPtr<FrameSnapshot> b = zeroed<FrameSnapshot>();
  HeapPtr<MotionTracker> t = zeroed<MotionTracker>();
  HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
  std::vector<uint32_t> buffer = std::vector<uint32_t>(2048 * 968);
  CameraMove() {
    render_context_init(ctx.get(), buffer.data(), 2048, 968);
    motion_tracker_reset(t.get());
    camera_frame(a.get(), 1, 1, 100, 40);
    camera_frame(b.get(), 2, 2, 108, 40);
  }
};

TEST(MotionImage, TheEndsAndInvalidFramesAreThePlainReplication) {
  CameraMove m;
  auto& [a, b, t, ctx, buffer] = m;
  for (int i = 0; i < 32 * 32; ++i) b->vram[i] = (i & 1) ? kTileBlue : kTileGreen;
  hand_sprite(b.get(), 0, 40, 60, 0x0080);
  // The snapshot's image: the frame as drawn.
  render_as_captured(ctx.get(), b.get(), b->image);
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  ASSERT_EQ(t->interpolate, 1);
  auto replication = [&](const FrameSnapshot* s) {
    const int w = s->width * 4;
    for (int y = 0; y < s->height * 4; ++y) {
      for (int x = 0; x < w; ++x) {
        if (buffer[static_cast<size_t>(y) * w + x] != s->image[(y / 4) * s->width + x / 4]) return false;
      }
    }
    return true;
  };
  for (double f : {1.0, 1.7}) {
    motion_render_image(t.get(), ctx.get(), b.get(), f);
    EXPECT_TRUE(replication(b.get())) << f;
  }
  std::vector<uint32_t> at_zero(buffer.begin(), buffer.begin() + 1024 * 968);
  motion_render_image(t.get(), ctx.get(), b.get(), 0.0);
  std::memcpy(at_zero.data(), buffer.data(), at_zero.size() * sizeof(uint32_t));
  motion_render_image(t.get(), ctx.get(), b.get(), -0.3);
  EXPECT_EQ(std::memcmp(at_zero.data(), buffer.data(), at_zero.size() * sizeof(uint32_t)), 0) << "f below 0 is 0";
  EXPECT_FALSE(replication(b.get())) << "f = 0 shows the previous camera";
  for (int redraw : {0, -1}) {
    b->redraw_identical = redraw;
    motion_render_image(t.get(), ctx.get(), b.get(), 0.5);
    EXPECT_TRUE(replication(b.get())) << redraw;
  }
}

TEST(MotionImage, ACameraMoveShiftsOnlyTheCameraLines) {
  CameraMove m;
  auto& [a, b, t, ctx, buffer] = m;
  b->width = 336;
  for (LineState& l : b->lines) l.width = 336;
  // A map whose columns differ: tile by column parity. Lines 200+ are not
  // camera lines (another X scroll).
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 32; ++c) b->vram[r * 32 + c] = (c & 1) ? kTileBlue : kTileGreen;
  }
  for (int l = 200; l < kFrameLines; ++l) b->lines[l].bg_x = 3;
  render_as_captured(ctx.get(), b.get(), b->image);
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  MotionParams p;
  ASSERT_EQ(motion_compute_params(t.get(), b.get(), 0.5, &p), 1);
  EXPECT_DOUBLE_EQ(p.cam_dx, -4.0);
  std::vector<uint32_t> at_one(1344 * 968);
  motion_render_image(t.get(), ctx.get(), b.get(), 1.0);
  std::memcpy(at_one.data(), buffer.data(), at_one.size() * sizeof(uint32_t));
  motion_render_image(t.get(), ctx.get(), b.get(), 0.5);
  const int w = 1344;
  // Camera line 100: the background moved 16 output pixels right.
  for (int x = 96 + 16; x < 1248; ++x) ASSERT_EQ(buffer[100 * 4 * w + x], at_one[100 * 4 * w + x - 16]) << x;
  for (int x = 0; x < 96; ++x) ASSERT_EQ(buffer[100 * 4 * w + x], b->image[100 * 336 + x / 4]) << "left side";
  for (int x = 1248; x < w; ++x) ASSERT_EQ(buffer[100 * 4 * w + x], b->image[100 * 336 + x / 4]) << "right side";
  // A line that does not scroll with the camera stays.
  for (int x = 0; x < w; ++x) ASSERT_EQ(buffer[210 * 4 * w + x], at_one[210 * 4 * w + x]) << x;
}

TEST(MotionImage, AnObjectThatMovedSeventeenIsDrawnAtItsCurrentPosition) {
  auto a = zeroed<FrameSnapshot>();
  auto b = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  motion_tracker_reset(t.get());
  camera_frame(a.get(), 1, 1, 100, 40, 100);
  camera_frame(b.get(), 2, 2, 100, 40, 117);
  hand_sprite(b.get(), 0, 85, 60, 0x0080);
  b->objects.snapshot.sat_used = 1;
  b->objects.snapshot.sat_object[0] = 0;
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  for (double f : {0.0, 0.25, 0.5, 1.0}) {
    MotionParams p;
    ASSERT_EQ(motion_compute_params(t.get(), b.get(), f, &p), 1);
    EXPECT_DOUBLE_EQ(p.sprite_x[0], 85) << f;
  }
  // One that moved 8 is drawn half way at f = 0.5.
  camera_frame(b.get(), 2, 2, 100, 40, 108);
  hand_sprite(b.get(), 0, 85, 60, 0x0080);
  b->objects.snapshot.sat_used = 1;
  motion_tracker_reset(t.get());
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  MotionParams p;
  ASSERT_EQ(motion_compute_params(t.get(), b.get(), 0.5, &p), 1);
  EXPECT_DOUBLE_EQ(p.sprite_x[0], 85 - 4);
}

TEST(MotionImage, ALineWithoutTheWrapCrossesRow256OfATallMap) {
  auto s = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  motion_tracker_reset(t.get());
  plain_frame(s.get());
  s->redraw_identical = 1;
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l].mwr = 4 << 4;  // 32 x 64 cells: 512 rows
    s->lines[l].bg_y = 255;
  }
  t->interpolate = 1;
  t->run_dy[0] = -8;  // the line comes from 8 rows lower: +8 at f = 0
  MotionParams p;
  ASSERT_EQ(motion_compute_params(t.get(), s.get(), 0.0, &p), 1);
  EXPECT_EQ(p.line_wrap_256[0], 0);
  EXPECT_DOUBLE_EQ(p.line_dy[0], 8);
  // The quarter-pixel rows go on to 263 rather than back to 7.
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> buffer(2048 * 968);
  render_context_init(ctx.get(), buffer.data(), 2048, 968);
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 32; ++c) s->vram[r * 32 + c] = r >= 32 ? kTileGreen : kTileRed;
  }
  render_as_captured(ctx.get(), s.get(), s->image);
  motion_render_image(t.get(), ctx.get(), s.get(), 0.0);
  EXPECT_EQ(buffer[0], kHandGreen) << "row 263 lies in the second half of the map";
}

}  // namespace

namespace {

// The sprite ring's masks of the frame apply in the drawing, moved with the
// background by the camera offset, and the context keeps its own masks.
TEST(MotionImage, TheFramesRingMasksHideSpritesAndMoveWithTheCamera) {
  CameraMove m;
  auto& [a, b, t, ctx, buffer] = m;
  hand_sprite(b.get(), 0, 40, 60, 0x0080);
  render_as_captured(ctx.get(), b.get(), b->image);
  OcclusionMask ring{};
  ring.x = 40;
  ring.y = 60;
  ring.width = 16;
  ring.height = 32;
  for (uint32_t& r : ring.rows) r = 0xFFFF;
  t->ring_masks = &ring;
  t->ring_mask_count = 1;
  t->ring_frame = b->frame;
  motion_track(t.get(), nullptr, a.get());
  t->ring_frame = b->frame;
  motion_track(t.get(), a.get(), b.get());
  ASSERT_EQ(t->masks.slot_count, 1);
  const int w = 256 * 4;
  const size_t row = static_cast<size_t>(64 * 4) * w;  // sprite line 64: frame line 64
  motion_render_image(t.get(), ctx.get(), b.get(), 1.0);
  for (int x = 160; x < 224; ++x) ASSERT_EQ(buffer[row + x], kHandRed) << "masked at f = 1, column " << x;
  EXPECT_EQ(ctx->masks, nullptr);
  EXPECT_EQ(ctx->mask_count, 0);
  // At f = 0.5 the camera is 4 px back: the mask sits 16 output pixels
  // further right, the sprite stays.
  motion_render_image(t.get(), ctx.get(), b.get(), 0.5);
  for (int x = 160; x < 176; ++x) ASSERT_EQ(buffer[row + x], kHandWhite) << x;
  for (int x = 176; x < 224; ++x) ASSERT_EQ(buffer[row + x], kHandRed) << x;
}

}  // namespace

namespace {

// At f = 0 a camera move of +8 shows BG x 124-131 at frame columns 24-31,
// which the captured frame (camera 108: BG x 132 at column 24) did not show.
// On a 64-wide map the previous frame's VRAM gives them when the previous
// frame had the same map size there; otherwise the nearer edge of the shown
// span, BG x 132, is repeated.
TEST(MotionImage, ColumnsTheFrameDidNotShowComeFromThePreviousFrameOrTheNearerEdge) {
  struct Case {
    const char* what;
    int previous_map;
    uint32_t edge;
  };
  const Case cases[] = {
      {"the previous frame showed them", 1, kHandRed},
      {"another map size before: the nearer edge", 0, kHandGreen},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CameraMove m;
    auto& [a, b, t, ctx, buffer] = m;
    b->width = 336;
    for (int i = 0; i < 64 * 32; ++i) {
      a->vram[i] = kTileRed;
      b->vram[i] = (i & 1) ? kTileBlue : kTileGreen;  // cell 15 blue, cell 16 green
    }
    for (int l = 0; l < kFrameLines; ++l) {
      a->lines[l].mwr = static_cast<uint16_t>(k.previous_map << 4);
      b->lines[l].mwr = 1 << 4;
      b->lines[l].width = 336;
    }
    render_as_captured(ctx.get(), b.get(), b->image);
    motion_track(t.get(), nullptr, a.get());
    motion_track(t.get(), a.get(), b.get());
    ASSERT_EQ(t->interpolate, 1);
    const int w = 336 * 4;
    std::vector<uint32_t> at_one(static_cast<size_t>(w) * 968);
    motion_render_image(t.get(), ctx.get(), b.get(), 1.0);
    std::memcpy(at_one.data(), buffer.data(), at_one.size() * sizeof(uint32_t));
    motion_render_image(t.get(), ctx.get(), b.get(), 0.0);
    const size_t row = static_cast<size_t>(100 * 4) * w;
    for (int x = 96; x < 128; ++x) ASSERT_EQ(buffer[row + x], k.edge) << x;
    for (int x = 128; x < 1248; ++x) ASSERT_EQ(buffer[row + x], at_one[row + x - 32]) << x;
    EXPECT_EQ(ctx->edge_columns, nullptr) << "the context's own again";
  }
}

}  // namespace

namespace {

// One pixel by the edge-column rule on a 64-wide map whose cell c shows
// palette c & 15: BG x 100-387 were shown.
TEST(MotionImage, AnEdgePixelIsShownPreviousOrTheNearerEdge) {
  auto now = zeroed<FrameSnapshot>();
  auto before = zeroed<FrameSnapshot>();
  plain_frame(now.get());
  plain_frame(before.get());
  for (int i = 0; i < 64 * 32; ++i) {
    now->vram[i] = static_cast<uint16_t>(((i & 15) << 12) | kTileBlue);
    before->vram[i] = static_cast<uint16_t>((15 << 12) | kTileBlue);
  }
  struct Case {
    const char* what;
    int x;
    bool previous;
    int palette;
  };
  const Case cases[] = {
      {"shown", 200, false, 200 / 8 & 15},
      {"past the right edge: the last shown column", 390, false, 387 / 8 & 15},
      {"left of the span: the first shown column", 95, false, 100 / 8 & 15},
      {"a negative BG x is taken modulo the map", 95 - 1024, false, 100 / 8 & 15},
      {"the previous frame showed it", 95, true, 15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const EdgeColumnSource src{nullptr, 24, 312, k.previous ? before->vram : nullptr, 90};
    const uint16_t v = render_window_bg_pixel(&src, now->vram, 1, 100, k.x, 3, nullptr);
    EXPECT_EQ(v >> 4, k.palette);
    EXPECT_EQ(v & 15, 1);
  }
}

}  // namespace

namespace {

// Object 0 steps 1 px a frame with the camera still, stands for one frame
// (a stop midway), once steps 2 px; only frames 2-9 count.
TEST(MotionWalkRhythm, TheReportLineOfAFixtureWalk) {
  auto a = zeroed<FrameSnapshot>();
  auto b = zeroed<FrameSnapshot>();
  auto t = zeroed<MotionTracker>();
  motion_tracker_reset(t.get());
  WalkRhythm r;
  motion_walk_rhythm_reset(&r, 2, 10);
  const int x[] = {100, 101, 102, 102, 103, 104, 106, 107, 107, 120};
  FrameSnapshot* previous = nullptr;
  for (int f = 1; f <= 10; ++f) {
    FrameSnapshot* s = (f & 1) ? a.get() : b.get();
    camera_frame(s, f, f, 100, 40, x[f - 1]);
    motion_track(t.get(), previous, s);
    motion_walk_rhythm_update(&r, t.get(), f);
    previous = s;
  }
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  motion_print_walk_rhythm(out, &r);
  std::rewind(out);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  std::fclose(out);
  EXPECT_STREQ(line, "Tarn rhythm (frames 2-9): 5 walking, 4 at the rhythm of 1.0, 1 stops midway (1st: 4)\n");
}

}  // namespace

namespace {

// A follow sprite (its object persists: present in both frames and
// reassigned) moves with the background only once: at f = 0.5 after a camera
// move of +8 it stands on the same background pixel as at f = 1.
TEST(MotionImage, AFollowSpriteKeepsItsBackgroundPixel) {
  CameraMove m;
  auto& [a, b, t, ctx, buffer] = m;
  for (FrameSnapshot* s : {a.get(), b.get()}) s->objects.snapshot.remap[0] = 0;
  hand_sprite(b.get(), 0, 40, 60, 0x0080);
  b->objects.snapshot.sat_used = 1;
  b->objects.snapshot.sat_object[0] = 0;
  render_as_captured(ctx.get(), b.get(), b->image);
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  ASSERT_EQ(t->current.persist[0], 1);
  const int w = 256 * 4;
  const size_t row = static_cast<size_t>(64 * 4) * w;
  struct Case {
    double f;
    int line_x;  // the camera lines' BG x at output column 0, quarter pixels
  };
  for (const Case& k : {Case{1.0, 4 * 108}, Case{0.5, 4 * 108 - 16}}) {
    SCOPED_TRACE(k.f);
    MotionParams p;
    ASSERT_EQ(motion_compute_params(t.get(), b.get(), k.f, &p), 1);
    EXPECT_EQ(p.sprite_follow[0], 1);
    motion_render_image(t.get(), ctx.get(), b.get(), k.f);
    int left = -1;
    for (int x = 0; x < w && left < 0; ++x) {
      if (buffer[row + x] == kHandWhite) left = x;
    }
    ASSERT_GE(left, 0);
    EXPECT_EQ((k.line_x + left) >> 2, 108 + 40) << "the background pixel under the sprite's left edge";
  }
}

// A slot's copy of the tracker points only into itself: drawn after the
// tracker it came from is gone, it draws what the tracker would have.
TEST(MotionImage, ATrackerCopyOutlivesItsSource) {
  CameraMove m;
  auto& [a, b, t, ctx, buffer] = m;
  b->width = 336;
  for (LineState& l : b->lines) l.width = 336;
  render_as_captured(ctx.get(), b.get(), b->image);
  motion_track(t.get(), nullptr, a.get());
  motion_track(t.get(), a.get(), b.get());
  ASSERT_NE(t->edge_columns.previous_vram, nullptr);
  std::vector<uint32_t> from_source(static_cast<size_t>(336 * 4) * 968);
  motion_render_image(t.get(), ctx.get(), b.get(), 0.25);
  std::memcpy(from_source.data(), buffer.data(), from_source.size() * sizeof(uint32_t));
  auto copy = zeroed<MotionTracker>();
  OcclusionMask masks[64];
  motion_copy_tracker(copy.get(), masks, t.get());
  EXPECT_EQ(copy->edge_columns.line_flags, copy->camera_lines);
  EXPECT_EQ(copy->edge_columns.previous_vram, copy->edge_vram);
  t.reset();
  motion_render_image(copy.get(), ctx.get(), b.get(), 0.25);
  EXPECT_EQ(std::memcmp(from_source.data(), buffer.data(), from_source.size() * sizeof(uint32_t)), 0);
}

}  // namespace
