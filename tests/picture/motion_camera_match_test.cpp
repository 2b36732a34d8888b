// The camera match on the hand-made frame of fix_camera_frame: the newer
// object snapshot is 3 pixels right of the displayed camera and 2 down.
#include <gtest/gtest.h>

#include "picture/motion_camera_match.h"
#include "picture/motion_late_scroll.h"
#include "picture/motion_torn_window.h"
#include "picture/playfield_lines.h"
#include "tests/picture/fix_frame.h"

namespace {

struct CameraRig {
  FixContext fix;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  HeapPtr<MotionTracker> t = zeroed<MotionTracker>();

  CameraRig() {
    motion_tracker_reset(t.get());
    fix_camera_frame(s.get());
    fix_capture(ctx(), s.get());
  }
  RenderContext* ctx() { return fix.ctx.get(); }
  int32_t match() { return motion_match_capture_camera(t.get(), ctx(), s.get()); }
};

TEST(CameraMatch, ASmallStepMovesTheFrameToTheNewerCameraAndSprites) {
  CameraRig rig;
  FrameSnapshot* s = rig.s.get();
  const LineState status_line = s->lines[200];
  EXPECT_EQ(rig.match(), 1);
  EXPECT_EQ(s->lines[kPlayfieldFirstLine].bg_x, 103);
  EXPECT_EQ(s->lines[kPlayfieldFirstLine].bg_y, 252);
  EXPECT_EQ(s->lines[kPlayfieldFirstLine + 5].bg_y, 1) << "row 255 + 2 wraps in 8 bits";
  EXPECT_EQ(s->lines[kStatusBarFirstLine - 1].bg_x, 103);
  EXPECT_EQ(std::memcmp(&s->lines[200], &status_line, sizeof status_line), 0) << "not a camera line";
  EXPECT_EQ(std::memcmp(s->sat, s->objects.snapshot.sat, sizeof s->sat), 0);
  ASSERT_EQ(s->write_count, 1) << "the SAT write is gone, the VRAM write stays";
  EXPECT_EQ(s->writes[0].address, kFixVramWrite);
  EXPECT_EQ(s->redraw_identical, -1);
  EXPECT_EQ(rig.t->capture_matches, 1);
  EXPECT_EQ(s->objects.camera_x, 103);
  EXPECT_EQ(s->objects.camera_y, 252);

  HeapPtr<FrameSnapshot> redrawn = fix_copy(s);
  fix_capture(rig.ctx(), redrawn.get());
  EXPECT_EQ(std::memcmp(s->image, redrawn->image, sizeof(uint32_t) * 256 * kFrameLines), 0);
  EXPECT_EQ(s->image[50 * 256 + 43], kHandWhite) << "sprite 0 where the newer snapshot has it";
  EXPECT_NE(s->image[50 * 256 + 40], kHandWhite);
}

// A mode-2 frame that cannot be matched loses its object state and keeps
// everything else; a frame in any other mode is left exactly as it was.
TEST(CameraMatch, FramesItCannotMatchKeepTheirPicture) {
  struct Case {
    const char* what;
    void (*set)(FrameSnapshot*);
    int32_t mode_after;
  };
  const Case cases[] = {
      {"the newer camera 17 pixels right", [](FrameSnapshot* s) { s->objects.snapshot.camera_x = 117; },
       kObjectStateNone},
      {"the newer camera 17 pixels up", [](FrameSnapshot* s) { s->objects.snapshot.camera_y = 233; },
       kObjectStateNone},
      {"no line at the displayed camera", [](FrameSnapshot* s) { s->objects.camera_x = 300; }, kObjectStateNone},
      {"a redraw that differs from the picture", [](FrameSnapshot* s) { s->image[1000] ^= 1; }, kObjectStateNone},
      {"no size", [](FrameSnapshot* s) { s->width = 0; }, kObjectStateNone},
      {"the displayed snapshot", [](FrameSnapshot* s) { s->objects.mode = kObjectStateDisplayed; },
       kObjectStateDisplayed},
      {"no object state", [](FrameSnapshot* s) { s->objects.mode = kObjectStateNone; }, kObjectStateNone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CameraRig rig;
    k.set(rig.s.get());
    HeapPtr<FrameSnapshot> before = fix_copy(rig.s.get());
    before->objects.mode = k.mode_after;
    EXPECT_EQ(rig.match(), 0);
    EXPECT_TRUE(fix_same(rig.s.get(), before.get()));
    EXPECT_EQ(rig.t->capture_matches, 0);
  }
}

// All three fixes on one frame that is torn, splits late and shows the
// previous sprites, then all three again: the second pass finds nothing to
// do and changes no byte. (The newer snapshot keeps the camera here: the
// split's scroll is the displayed camera's.)
TEST(CameraMatch, TheThreeFixesRunTwiceChangeNothingTheSecondTime) {
  CameraRig rig;
  FrameSnapshot* s = rig.s.get();
  s->objects.snapshot.camera_x = 100;
  s->objects.snapshot.camera_y = 250;
  s->torn = 1;
  s->windows.count = 1;
  s->windows.windows[0] = {4, 2, 8, 2, 1, 4, 2, kWindowOpening, 2, 4, 0, 0, 0};
  for (int r = 2; r < 4; ++r) {
    for (int c = 4; c < 12; ++c) fix_log_write(s, static_cast<uint16_t>(r * 32 + c), kTileGreen, 20);
  }
  // The split says what the camera lines show; the status bar shows row 0
  // from line 155 on, and lines 170-179 came late.
  s->window_split = kWindowSplitEmpty;
  s->window_split.kind = 1;
  s->window_split.start_scroll = 100;
  s->window_split.start_byte = 250;
  s->window_split.end_word_b = 0;
  s->window_split.end_byte = 0xC0;
  for (int i = kStatusBarFirstLine; i < kFrameLines; ++i) {
    s->lines[i].bg_y = static_cast<uint16_t>(i - (kStatusBarFirstLine - 1));
    s->lines[i].control = 0x80;
  }
  for (int i = 170; i < 180; ++i) s->lines[i].bg_x = 16;
  fix_capture(rig.ctx(), s);

  int32_t playfield = 0;
  int32_t hud = 0;
  EXPECT_GT(motion_fix_torn_window(rig.ctx(), s), 0);
  EXPECT_EQ(motion_fix_late_scroll(rig.ctx(), s, &playfield, &hud), 1);
  EXPECT_EQ(hud, 10);
  EXPECT_EQ(rig.match(), 1);
  HeapPtr<FrameSnapshot> fixed = fix_copy(s);
  EXPECT_EQ(motion_fix_torn_window(rig.ctx(), s), 0);
  EXPECT_EQ(motion_fix_late_scroll(rig.ctx(), s, &playfield, &hud), 0);
  EXPECT_EQ(rig.match(), 0);
  EXPECT_TRUE(fix_same(s, fixed.get()));
}

}  // namespace
