// The occlusion masks of smooth motion: requested by the tracked frame,
// chosen for a display time, drawn by the CPU image, logged, and copied with
// the tracker into a frame slot.
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/motion_image.h"
#include "picture/motion_masks.h"
#include "picture/motion_tracker.h"
#include "picture/occlusion.h"
#include "picture/render.h"
#include "tests/picture/mask_frame.h"

namespace {

// Two consecutive frames: enemy 1 walks from (106, 72) to (108, 72) beside
// its cover 2 at (96, 80) (grid origin (96, 72)), in front of a depth-2 tree
// over BAT columns 13..15, rows 10..13. The enemy's sprite (SAT entry 1) is
// drawn at its position; the cover's (entry 0) far away.
struct WalkBehindTree {
  HeapPtr<FrameSnapshot> a = zeroed<FrameSnapshot>();
  HeapPtr<FrameSnapshot> b = zeroed<FrameSnapshot>();
  HeapPtr<MotionTracker> t = zeroed<MotionTracker>();

  void build(FrameSnapshot* s, int frame, int x) {
    mask_frame(s, frame, frame);
    mask_cells(s, 13, 15, 10, 13, kTree);
    mask_place(s, 1, x, 72);
    mask_place(s, 2, 96, 80);
    mask_enemy(s, 0, 1, 2);
    mask_sprite(s, 0, 2, 180, 150);
    mask_sprite(s, 1, 1, x, 80);
  }
  void track() {
    build(a.get(), 1, 106);
    build(b.get(), 2, 108);
    motion_tracker_reset(t.get());
    motion_track(t.get(), nullptr, a.get());
    motion_track(t.get(), a.get(), b.get());
  }
};

TEST(MotionMasks, TheFrameRequestsTheMasksBetweenBothPositions) {
  WalkBehindTree w;
  w.track();
  const MaskCache& c = w.t->masks;
  ASSERT_EQ(c.tracked_count, 1);
  ASSERT_EQ(c.slot_count, 2);
  EXPECT_EQ(c.key_x[0], 104);
  EXPECT_EQ(c.key_x[1], 112);
  EXPECT_EQ(c.key_y[0], 72);
  EXPECT_EQ(c.key_y[1], 72);
  EXPECT_EQ(w.t->ring_start, 2);

  MotionParams p;
  ASSERT_EQ(motion_compute_params(w.t.get(), w.b.get(), 0.5, &p), 1);
  EXPECT_EQ(p.mask_used[0], 1);
  EXPECT_EQ(p.mask_used[1], 1);
  EXPECT_EQ(p.sprite_hidden[0], 1);  // the cover
  EXPECT_EQ(p.sprite_hidden[1], 0);
  EXPECT_EQ(w.t->masks.fresh_images, 1);
  EXPECT_EQ(w.t->masks.misses, 0);

  // At f = 1 the game's own picture holds: nothing applies.
  ASSERT_EQ(motion_compute_params(w.t.get(), w.b.get(), 1.0, &p), 1);
  EXPECT_EQ(p.mask_used[0] + p.mask_used[1] + p.sprite_hidden[0], 0);

  // The sprite ring's masks of this frame join the slots and always apply.
  OcclusionMask ring[3]{};
  w.t->ring_masks = ring;
  w.t->ring_mask_count = 3;
  w.t->ring_frame = 2;
  motion_collect_masks(w.t.get(), w.b.get());
  EXPECT_EQ(w.t->ring_start, 2);
  EXPECT_EQ(w.t->masks.slot_count, 5);
  EXPECT_EQ(w.t->masks.key_object[4], -1);
  ASSERT_EQ(motion_compute_params(w.t.get(), w.b.get(), 1.0, &p), 1);
  EXPECT_EQ(p.mask_used[0] + p.mask_used[1], 0);
  EXPECT_EQ(p.mask_used[2] + p.mask_used[3] + p.mask_used[4], 3);
}

TEST(MotionMasks, AnObjectWithoutAllItsMasksIsAMissAndHidesNothing) {
  WalkBehindTree w;
  w.track();
  MaskCache& c = w.t->masks;
  // Every slot taken by other keys before the object asks for its own.
  c.slot_count = 0;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(occlusion_find_or_add(&c, w.b.get(), 0, 400 + 8 * i, 0), i);
  motion_request_masks(w.t.get(), w.b.get());
  motion_collect_masks(w.t.get(), w.b.get());
  EXPECT_EQ(c.overflows, 2);  // (104, 72) and (112, 72)
  MotionParams p;
  ASSERT_EQ(motion_compute_params(w.t.get(), w.b.get(), 0.5, &p), 1);
  EXPECT_EQ(c.misses, 1);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(p.mask_used[i], 0);
    EXPECT_EQ(p.sprite_hidden[i], 0);
  }
}

TEST(MotionMasks, TheImageLosesExactlyTheMaskedPixels) {
  WalkBehindTree w;
  w.track();
  const int32_t width = w.b->width * 4, height = w.b->height * 4;
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  auto ctx = zeroed<RenderContext>();
  render_context_init(ctx.get(), out.data(), width, height);

  // At f = 0.5 the enemy's sprite is at frame x 107, lines 80..95; the masks
  // cover columns 104..127 from line 88 down (2 tile rows above the base and
  // less). Its lower 8 lines are hidden, 16 output pixels each.
  ctx->masked_pixels = 0;
  const uint32_t* image = motion_render_image(w.t.get(), ctx.get(), w.b.get(), 0.5);
  EXPECT_EQ(ctx->masked_pixels, 8 * 16 * 16);
  auto at = [&](int x4, int y4) { return image[static_cast<size_t>(y4) * static_cast<size_t>(width) + x4]; };
  EXPECT_EQ(at(107 * 4, 80 * 4), kHandWhite);
  EXPECT_EQ(at(122 * 4 + 3, 87 * 4 + 3), kHandWhite);
  EXPECT_NE(at(107 * 4, 88 * 4), kHandWhite);
  EXPECT_NE(at(122 * 4 + 3, 95 * 4 + 3), kHandWhite);
  EXPECT_NE(at(180 * 4, 150 * 4), kHandWhite);  // the cover's sprite is hidden
  EXPECT_EQ(ctx->masks, nullptr);                // the context's own state comes back
  EXPECT_EQ(ctx->hidden_sprites, nullptr);

  ctx->masked_pixels = 0;
  image = motion_render_image(w.t.get(), ctx.get(), w.b.get(), 1.0);
  EXPECT_EQ(ctx->masked_pixels, 0);
  EXPECT_EQ(at(108 * 4, 95 * 4), kHandWhite);
  EXPECT_EQ(at(180 * 4, 150 * 4), kHandWhite);
}

TEST(MotionMasks, NegativePositionsAndLowTileNumbersRunClean) {
  WalkBehindTree w;
  w.build(w.a.get(), 1, 2);
  w.build(w.b.get(), 2, 0);
  for (FrameSnapshot* s : {w.a.get(), w.b.get()}) {
    for (int i = 0; i < 32 * 32; ++i) s->vram[i] = static_cast<uint16_t>(i & 0x3FF);  // mostly below the first tile
    ObjectSnapshot& o = s->objects.snapshot;
    o.y[1] = static_cast<uint16_t>(-20);
    o.y[2] = static_cast<uint16_t>(-20 + 8);
    o.x[2] = static_cast<uint16_t>(-6);
  }
  motion_tracker_reset(w.t.get());
  motion_track(w.t.get(), nullptr, w.a.get());
  motion_track(w.t.get(), w.a.get(), w.b.get());
  ASSERT_EQ(w.t->masks.tracked_count, 1);
  EXPECT_GT(w.t->masks.slot_count, 0);
  std::vector<uint32_t> out(static_cast<size_t>(w.b->width) * 4 * static_cast<size_t>(w.b->height) * 4);
  auto ctx = zeroed<RenderContext>();
  render_context_init(ctx.get(), out.data(), w.b->width * 4, w.b->height * 4);
  motion_render_image(w.t.get(), ctx.get(), w.b.get(), 0.3);
}

TEST(MotionMasks, LogLinesFollowTheirFormats) {
  WalkBehindTree w;
  w.track();
  MotionParams p;
  unsetenv("VUD_MASK_LOG");
  unsetenv("VUD_MASK_RULE_LOG");
  testing::internal::CaptureStdout();
  motion_compute_params(w.t.get(), w.b.get(), 0.5, &p);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  setenv("VUD_MASK_LOG", "1", 1);
  setenv("VUD_MASK_RULE_LOG", "1", 1);
  testing::internal::CaptureStdout();
  motion_compute_params(w.t.get(), w.b.get(), 0.5, &p);
  const std::string both = testing::internal::GetCapturedStdout();
  unsetenv("VUD_MASK_LOG");
  testing::internal::CaptureStdout();
  motion_compute_params(w.t.get(), w.b.get(), 0.5, &p);
  const std::string rule_only = testing::internal::GetCapturedStdout();
  unsetenv("VUD_MASK_RULE_LOG");

  // Extended regular expressions of the two formats.
  const char* mask_line =
      "^masks: frame -?[0-9]+ a[0-9]+ at -?[0-9]+\\.[0-9]{2},-?[0-9]+\\.[0-9]{2} game -?[0-9]+,-?[0-9]+ "
      "f [0-9]\\.[0-9]{2} before [0-9]+:( -?[0-9]+,-?[0-9]+\\([0-9]+ pixels( rule)?\\))+ hides:( s[0-9]+)*\n$";
  const char* rule_line =
      "^masks: frame -?[0-9]+ a[0-9]+ at -?[0-9]+\\.[0-9]{2},-?[0-9]+\\.[0-9]{2} \\(game -?[0-9]+,-?[0-9]+; "
      "grid -?[0-9]+,-?[0-9]+ dir -?[0-9],-?[0-9] f [0-9]\\.[0-9]{2}\\):( -?[0-9]+,-?[0-9]+\\*?)+"
      "( -?[0-9]+,-?[0-9]+\\(-[0-9]+\\))*\n$";
  auto matches = [](const std::string& text, const char* pattern) {
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool ok = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return ok;
  };
  const std::string expect_mask = "masks: frame 2 a1 at 107.00,72.00 game 108,72 f 0.50 before 0: "
                                  "104,72(384 pixels rule) 112,72(384 pixels rule) hides: s0\n";
  // The cover's sprite mask of this frame and the one carried from frame 1.
  const std::string expect_rule =
      "masks: frame 2 a1 at 107.00,72.00 (game 108,72; grid 96,72 dir 0,0 f 0.50): 104,72* 112,72* 96,72(-0) "
      "96,72(-0)\n";
  EXPECT_EQ(both, expect_mask + expect_rule);
  EXPECT_EQ(rule_only, expect_rule);
  const std::string first = both.substr(0, both.find('\n') + 1);
  EXPECT_TRUE(matches(first, mask_line)) << first;
  EXPECT_TRUE(matches(rule_only, rule_line)) << rule_only;
  EXPECT_FALSE(matches(rule_only, mask_line));
  EXPECT_FALSE(matches(first, rule_line));
}

TEST(MotionMasks, TheSlotCopyKeepsItsMasksAndPointsIntoItself) {
  WalkBehindTree w;
  w.track();
  auto ring = std::make_unique<OcclusionMask[]>(70);
  for (int i = 0; i < 70; ++i) ring[i].sat_bound = i;
  w.t->ring_masks = ring.get();
  w.t->ring_mask_count = 70;
  w.t->edge_columns.line_flags = w.t->camera_lines;
  w.t->edge_columns.previous_vram = w.t->edge_vram;
  auto slot = zeroed<MotionTracker>();
  static OcclusionMask slot_masks[64];
  motion_copy_tracker(slot.get(), slot_masks, w.t.get());
  w.t.reset();
  ring.reset();
  EXPECT_EQ(slot->ring_masks, slot_masks);
  EXPECT_EQ(slot->ring_mask_count, 64);
  EXPECT_EQ(slot_masks[63].sat_bound, 63);
  EXPECT_EQ(slot->edge_columns.line_flags, slot->camera_lines);
  EXPECT_EQ(slot->edge_columns.previous_vram, slot->edge_vram);
  EXPECT_EQ(slot->masks.slot_count, 2);
}

}  // namespace
