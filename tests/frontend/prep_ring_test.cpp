// The sprite ring in the preparation: in the Fill view with its HUD
// squeezed, a game window opened over the scene is shrunk, and the ring
// around it shows the background of an earlier window-free frame with the
// scene's sprites, but not the hero's nor the boxed objects'. The composed
// image is kept as a PNG for a reviewer (build/layout_images).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/prep.h"
#include "picture/layout.h"
#include "picture/render.h"
#include "picture/sprite_ring.h"
#include "tests/frontend/prep_rig.h"
#include "tests/picture/fix_frame.h"
#include "tests/picture/mask_frame.h"
#include "tests/support/png_file.h"

namespace {

constexpr int kW = 336;
constexpr int kH = 242;

// The scene, on the occlusion tests' frame (every line a camera line) at
// 336 columns: BAT columns 10-15, rows 9-12 (frame 80..127, 72..103) hold
// `behind`, or the window's red panel when the window is open. White 16 x 16
// sprites: the hero (object 0, kind 'P') at (hero_x, 80), an enemy (object
// 6) at (70, 90) reaching 6 columns into the window, and a cover object
// (object 5, flags 0x22) at (100, 96) inside it; with the window, its cursor
// sprite at (96, 76).
void scene(FrameSnapshot* s, int frame, int hero_x, uint16_t behind, bool window) {
  mask_frame(s, frame, frame);
  s->width = kW;
  for (LineState& l : s->lines) l.width = kW;
  s->objects.camera_x = 0;
  s->objects.camera_y = 27;
  mask_cells(s, 10, 15, 9, 12, window ? kTileRed : behind);
  ObjectSnapshot& o = s->objects.snapshot;
  mask_place(s, 0, hero_x, 80);
  o.kind[0] = 'P';
  mask_sprite(s, 0, 0, hero_x, 80);
  mask_place(s, 6, 70, 90);
  mask_sprite(s, 1, 6, 70, 90);
  mask_place(s, 5, 100, 96);
  o.flags[5] = 0x22;
  o.anim[5] = 64;
  mask_sprite(s, 2, 5, 100, 96);
  for (int e = 0; e < 3; ++e) {
    s->sat[e * 4 + 3] = 0x80;
    std::memcpy(o.sat[e], &s->sat[e * 4], 8);
  }
  if (!window) return;
  hand_sprite(s, 3, 96, 76, 0x80);
  GameWindowSnapshot& w = s->windows;
  w.count = 1;
  w.windows[0] = GameWindowRecord{10, 6, 6, 4, 1, 10, 9, kWindowOpen, 6, 10, 0, 0, 0};
  w.sat_valid = 1;
  std::memcpy(w.sat[0], &s->sat[3 * 4], 8);
  w.sprite_in_window[0] = 1;
}

struct RingRun {
  PrepRig rig;
  FixContext fix;
  PresentationParams params{};

  bool start() {
    if (!rig.start(1)) return false;
    rig.prep->render = fix.ctx.get();
    motion_tracker_reset(&rig.prep->tracker);
    params.frame_capture_on = 1;
    params.display.smooth_motion = 1;
    params.display.crop = kCropFill;
    // TV pixels (4 clocks) on 21:9: the Fill HUD gets 18 rows.
    params.output_width = 2520;
    params.output_height = 1080;
    params.has_assembled_texture = 1;
    return true;
  }
  // Publishes the scene as the console drew it and prepares it.
  const FrameSlot* frame(int n, int hero_x, uint16_t behind, bool window) {
    PublishedFrame* f = rig.published.get();
    FrameSnapshot* s = &f->snapshot;
    scene(s, n, hero_x, behind, window);
    fix_capture(fix.ctx.get(), s);
    f->width = kW;
    f->height = kH;
    f->clocks_per_pixel = 4;
    f->program_kind = 1;
    f->counter = n;
    std::memcpy(f->pixels, s->image, sizeof(uint32_t) * kW * kH);
    PrepState* p = rig.prep.get();
    const int slot = rig.take_and_fill(params);
    if (slot < 0) return nullptr;
    prep_finish_slot(p, slot);
    p->on_screen = slot;
    return p->slots[slot];
  }
};

// The assembled image's pixel showing frame pixel (x, y): the middle of its
// 4 x 4 block.
uint32_t shown(const FrameSlot* s, int x, int y) {
  const ViewLayout& l = s->layout;
  const int ox = 4 * (x - l.rects[0].src_x) + 2;
  const int oy = 4 * (y - l.rects[0].src_y) + 2;
  return s->assembled_image[oy * 4 * l.out_width + ox];
}

TEST(PrepRing, FillShrinksTheWindowOverTheEarlierBackgroundAndTheSprites) {
  RingRun run;
  ASSERT_TRUE(run.start());
  PrepState* p = run.rig.prep.get();
  // Two window-free frames, blue then green behind the window's place.
  run.frame(1, 150, kTileBlue, false);
  run.frame(2, 152, kTileGreen, false);
  EXPECT_EQ(p->ring.have_prev, 1);

  const FrameSlot* s = run.frame(3, 120, kTileGreen, true);
  ASSERT_NE(s, nullptr);
  // The window's box {80..127, 72..103}, in the playfield {57..102, 46..75}
  // with its centre at (80, 61), grown back by one pixel in the layout.
  ASSERT_EQ(s->view.box_count, 1);
  ASSERT_EQ(s->layout.box_count, 1);
  EXPECT_EQ(s->layout.box_centre_x, 80);
  EXPECT_EQ(s->layout.box_centre_y, 61);
  EXPECT_EQ(s->view.ring_background, s->ring_background);
  EXPECT_EQ(s->view.ring_sprites, s->ring_sprites);
  EXPECT_EQ(s->view.ring_windows, s->ring_render);
  EXPECT_EQ(p->ring.prev_lines_used, 1);

  // The ring's images: the sprites without the hero, the cover object and
  // the cursor; the background-only render kept where other sprites show.
  EXPECT_EQ(s->ring_sprites[95 * kW + 75], kHandWhite) << "enemy";
  EXPECT_EQ(s->ring_sprites[85 * kW + 125], 0u) << "hero";
  EXPECT_EQ(s->ring_sprites[100 * kW + 105], 0u) << "cover object";
  EXPECT_EQ(s->ring_sprites[80 * kW + 100], 0u) << "cursor";
  EXPECT_EQ(s->ring_render[85 * kW + 125], kHandRed) << "the panel under the hero";
  EXPECT_EQ(s->ring_render[80 * kW + 100], 0u) << "the cursor is the window's";
  EXPECT_EQ(s->ring_render[88 * kW + 90], 0u) << "no sprite";
  EXPECT_EQ(s->ring_background[80 * kW + 82], kHandBlue) << "frame 1's VRAM";

  // The tracker takes the cover object's mask, rebased into the slot.
  ASSERT_GE(p->ring.mask_count, 1);
  EXPECT_EQ(s->tracker.ring_frame, 3);
  EXPECT_EQ(s->tracker.ring_mask_count, p->ring.mask_count);
  EXPECT_EQ(s->tracker.ring_masks, s->occlusion_masks);
  EXPECT_EQ(std::memcmp(s->occlusion_masks, p->ring.masks, sizeof(OcclusionMask)), 0);
  EXPECT_LT(s->tracker.ring_start, s->tracker.masks.slot_count) << "the ring's masks are collected";

  // The composed view: the ring (playfield columns 56..61 and 98..103)
  // shows frame 1's blue and the enemy, the hero hidden there; outside the
  // box the frame's own pixels; the panel shrunk about the centre.
  EXPECT_EQ(shown(s, 82, 80), kHandBlue) << "earlier background in the ring";
  EXPECT_EQ(shown(s, 82, 95), kHandWhite) << "the enemy in the ring";
  EXPECT_EQ(shown(s, 76, 95), kHandWhite) << "the enemy outside the box";
  EXPECT_EQ(shown(s, 124, 85), kHandBlue) << "no hero in the ring";
  EXPECT_EQ(shown(s, 130, 85), kHandWhite) << "the hero outside the box";
  EXPECT_EQ(shown(s, 112, 93), kHandRed) << "the panel, from frame (114, 94)";
  EXPECT_EQ(shown(s, 101, 79), kHandWhite) << "the cursor, shrunk with the window";

  const std::string folder = std::string(QUILLRUN_BINARY_DIR) + "/layout_images";
  std::filesystem::create_directories(folder);
  const int ow = 4 * s->layout.out_width;
  const int oh = 4 * s->layout.out_height;
  EXPECT_TRUE(png_write_argb(folder + "/fill_sprite_ring.png", s->assembled_image, ow, oh));
  const uint32_t hash = ring_fnv1a(s->assembled_image, sizeof(uint32_t) * ow * oh);
  EXPECT_EQ(hash, 0x37968E45u) << std::hex << hash;

  // The window stays while the hero walks on.
  s = run.frame(4, 122, kTileGreen, true);
  EXPECT_EQ(s->view.ring_background, s->ring_background);
  EXPECT_EQ(shown(s, 82, 80), kHandBlue);
  // Another crop runs no ring and forgets what it stored: back in Fill the
  // ring has no earlier background and shows black around the sprites.
  run.params.display.crop = kCropFull;
  s = run.frame(5, 124, kTileGreen, true);
  EXPECT_EQ(s->view.ring_sprites, nullptr);
  EXPECT_EQ(s->tracker.ring_mask_count, 0);
  EXPECT_EQ(s->tracker.ring_frame, -1);
  EXPECT_EQ(p->ring.have_prev, 0);
  run.params.display.crop = kCropFill;
  s = run.frame(6, 126, kTileGreen, true);
  EXPECT_EQ(s->view.ring_background, nullptr);
  EXPECT_EQ(s->view.ring_sprites, s->ring_sprites);
  EXPECT_EQ(shown(s, 82, 80), 0xFF000000u);
  EXPECT_EQ(shown(s, 82, 95), kHandWhite);
  // Every shrunk window had its sprites; the ring ran for the Fill frames.
  EXPECT_EQ(p->shrunk_missing, 0);
  EXPECT_EQ(p->ring_time.count, 5);
}

}  // namespace
