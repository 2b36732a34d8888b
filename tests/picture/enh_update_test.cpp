// The per-frame step of the HP bars and popups over synthetic frames: one
// enemy (slot 2, object 7) with a 16 x 16 opaque sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "picture/enh_update.h"

namespace {

constexpr int kSlot = 2;
constexpr int kObject = 7;
constexpr int kFirstLine = 5;   // the first shown line
constexpr int kLineStart = 8;   // its start pixel
constexpr int kSpriteLineOffset = 15;  // its display line minus its index

// Holds one frame's input and the enhancement state that lives on between frames. Tests change the
// snapshot, then call frame() to run one update on it.
struct UpdateRig {
  std::unique_ptr<FrameSnapshot> s = std::make_unique<FrameSnapshot>();
  std::unique_ptr<EnhancementState> e = std::make_unique<EnhancementState>();

  UpdateRig() {
    std::memset(s.get(), 0, sizeof *s);
    std::memset(e.get(), 0, sizeof *e);
    e->hp_bars = 1;
    e->popup_mode = kPopupSmall;
    for (int n = kFirstLine; n < 200; ++n) {
      s->lines[n].shown = 1;
      s->lines[n].start = kLineStart;
      s->lines[n].display_line = static_cast<uint16_t>(n + kSpriteLineOffset);
    }
    s->objects.mode = kObjectStateDisplayed;
    ObjectSnapshot& o = s->objects.snapshot;
    // 0xFF marks an enemy slot or a sprite entry that has no object. Zero would not do, as it is a
    // valid object index.
    std::memset(o.enemy_object, 0xFF, sizeof o.enemy_object);
    std::memset(o.sat_object, 0xFF, sizeof o.sat_object);
    // The hero is object 3 and owns sprite entry 1, which lets a test point an enemy slot at the
    // hero.
    o.hero = 3;
    o.present[kObject] = 1;
    o.present[3] = 1;
    o.sat_used = 2;
    o.sat_object[0] = kObject;
    o.sat_object[1] = 3;
    // The enemy's sprite: x 100 and y 40 on the frame, cell $10 all opaque.
    const uint16_t sprite[4] = {64 + 40 + kSpriteLineOffset, 32 + 100, 0x10 << 1, 0};
    // Positions in the sprite table carry the hardware's offsets of 64 and 32: y is 64 + 40 + 15 =
    // 119 and x is 32 + 100 = 132. An entry is four words, so the hero's starts at word 4, on the
    // same spot as the enemy's.
    std::memcpy(&s->sat[0], sprite, sizeof sprite);
    std::memcpy(&s->sat[4], sprite, sizeof sprite);
    // A cell takes 64 words, so cell $10 starts at word 1024. Its first 16 words are one bit
    // plane; with all bits set, no pixel has colour 0, the transparent one.
    for (int i = 0; i < 16; ++i) s->vram[64 * 0x10 + i] = 0xFFFF;
    enemy(kObject, 200, 200);
  }
  // HP values are stored as bytes, so keep them within 0 to 255.
  void enemy(int object, int hp, int max_hp, int slot = kSlot) {
    ObjectSnapshot& o = s->objects.snapshot;
    o.enemy_object[slot] = static_cast<uint8_t>(object);
    o.enemy_hp[slot] = static_cast<uint8_t>(hp);
    o.enemy_max_hp[slot] = static_cast<uint8_t>(max_hp);
  }
  void hp(int value) { s->objects.snapshot.enemy_hp[kSlot] = static_cast<uint8_t>(value); }
  // One prepared frame with a new object snapshot.
  void frame() {
    // The new sequence number is what makes the update count this as another frame; calling
    // enh_update without it leaves the timers alone.
    ++s->objects.snapshot.seq;
    enh_update(e.get(), s.get());
    // Rewards are handed over once. Left in place, they would spawn a popup again on the next
    // frame.
    s->reward_count = 0;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void reward(int slot, int object, int exp, int gold) {
    s->rewards[s->reward_count++] = RewardEvent{static_cast<uint8_t>(slot), static_cast<uint8_t>(object), exp, gold};
  }
  // The pointer leads into the state's overlay list, which each update may rebuild, so fetch it
  // again after a frame.
  const OverlayImage* find(int32_t kind) const {
    for (int i = 0; i < e->overlays.count; ++i) {
      if (e->overlays.images[i].kind == kind) return &e->overlays.images[i];
    }
    return nullptr;
  }
  const OverlayImage* bar() const { return find(kOverlayHpBar); }
  const OverlayImage* popup() const { return find(kOverlayPopup); }
};

// Counts gold pixels in the top row alone, which gives the filled length of the bar.
int filled(const OverlayImage* bar) {
  int n = 0;
  for (int x = 0; x < bar->width; ++x) n += bar->pixels[x] == kEnhGold ? 1 : 0;
  return n;
}

TEST(EnhUpdate, AHitShowsTheBarAboveTheSpriteFor180Frames) {
  UpdateRig rig;
  rig.frame();
  EXPECT_EQ(rig.bar(), nullptr);  // full HP, no hit yet
  rig.hp(150);
  rig.frame();
  const OverlayImage* bar = rig.bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->object_index, kObject);
  // The sprite's centre is at 8 + 100 + 8 = 116, and half of a 20-pixel bar is taken off. With 150
  // of 200 HP left, 20 * 150 / 200 = 15 pixels are gold.
  EXPECT_EQ(bar->x, kLineStart + 100 + 8 - 10);
  EXPECT_EQ(bar->y, 40 - 4);
  EXPECT_EQ(filled(bar), 15);
  // The same snapshot again (no new sequence number) does not count.
  enh_update(rig.e.get(), rig.s.get());
  ASSERT_NE(rig.bar(), nullptr);
  // The timer stands at 0 on the frame of the hit, so 179 more frames bring it to 179 with the bar
  // still shown, and the next one ends it.
  rig.frames(179);
  ASSERT_NE(rig.bar(), nullptr);
  EXPECT_EQ(rig.e->timer[kSlot], 179);
  rig.frame();
  EXPECT_EQ(rig.bar(), nullptr);
  // A second hit starts it again.
  rig.hp(140);
  rig.frame();
  EXPECT_NE(rig.bar(), nullptr);
}

TEST(EnhUpdate, TheBarStaysHiddenWhereItDoesNotBelong) {
  struct Row {
    const char* what;
    int hp_after;
    int object;
    uint8_t flags;
    int camera_step;
  };
  const Row rows[] = {
      {"a killing hit", 0, kObject, 0, 0},
      {"healing", 210, kObject, 0, 0},
      {"the hero", 150, 3, 0, 0},
      {"flag bit 3", 150, kObject, 0x08, 0},
      {"a camera jump of 17", 150, kObject, 0, 17},
  };
  for (const Row& r : rows) {
    UpdateRig rig;
    // A maximum of 250 leaves room for the healing row to go up to 210 without passing it.
    rig.enemy(r.object, 200, 250);
    rig.s->objects.snapshot.flags[r.object] = r.flags;
    rig.frame();
    // A first hit to 160 makes the bar visible where it may be, so the check at the end proves
    // that the second step hid it. The camera's move from 0 to 5 here is small enough to keep the
    // bar.
    rig.hp(160);
    rig.s->objects.snapshot.camera_x = 5;
    rig.frame();
    if (r.object == kObject && r.flags == 0) {
      ASSERT_NE(rig.bar(), nullptr) << r.what;  // a hit that shows
    }
    rig.hp(r.hp_after);
    rig.s->objects.snapshot.camera_x = static_cast<uint16_t>(5 + r.camera_step);
    rig.frame();
    EXPECT_EQ(rig.bar(), nullptr) << r.what;
  }
}

TEST(EnhUpdate, ADefeatSpawnsAPopupThatRisesWithTheCameraAndDies) {
  UpdateRig rig;
  rig.frame();
  rig.hp(0);
  rig.reward(kSlot, kObject, 5, 0);
  rig.frame();
  EXPECT_EQ(rig.bar(), nullptr);
  const OverlayImage* p = rig.popup();
  ASSERT_NE(p, nullptr);
  // Small "+5 EXP", 25 x 7, centred on the sprite, its bottom a pixel above it.
  EXPECT_EQ(p->width, 25);
  // Half of 25 rounds down to 12, so the left edge is 116 - 12 = 104. The top is 40 - 7 - 1 = 32.
  EXPECT_EQ(p->x, kLineStart + 100 + 8 - 12);
  EXPECT_EQ(p->y, 40 - 7 - 1);
  // The camera moves 3 to the right: the popup stays on the map.
  rig.s->objects.snapshot.camera_x = 3;
  // The popup has age 0 on the frame that spawns it, so 15 frames give age 15: x is 104 - 3 = 101
  // and y is 32 - 6 = 26.
  rig.frames(15);
  p = rig.popup();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, kLineStart + 100 + 8 - 12 - 3);
  EXPECT_EQ(p->y, 40 - 7 - 1 - 6);  // age 15 rises 6
  // 15 + 59 = 74 is the last age at which the popup is drawn, by then nearly transparent; at 75 it
  // is gone.
  rig.frames(59);
  ASSERT_NE(rig.popup(), nullptr);  // age 74
  EXPECT_EQ(rig.popup()->alpha, 12);
  rig.frame();
  EXPECT_EQ(rig.popup(), nullptr);
}

TEST(EnhUpdate, RewardsWithoutTheirEnemysSpriteMakeNoPopup) {
  struct Row {
    const char* what;
    int slot, object, exp, gold;
    bool popup;
  };
  const Row rows[] = {
      {"EXP and gold", kSlot, kObject, 5, 7, true},
      {"gold only", kSlot, kObject, 0, 7, true},
      {"nothing gained", kSlot, kObject, 0, 0, false},
      {"another object", kSlot, 9, 5, 0, false},
      {"a slot without a sprite", 3, 255, 5, 0, false},
      {"a slot of 48", 48, 255, 5, 0, false},
  };
  // A popup needs some EXP or gold, and the event's object must be the one whose sprite is known
  // for that slot. Object 9 fails because slot 2 holds object 7.
  for (const Row& r : rows) {
    UpdateRig rig;
    rig.frame();
    rig.reward(r.slot, r.object, r.exp, r.gold);
    rig.frame();
    EXPECT_EQ(rig.popup() != nullptr, r.popup) << r.what;
  }
  // More events than popups: the oldest gives way.
  UpdateRig rig;
  rig.frame();
  // One event per frame gives the popups different ages, with EXP 1 the oldest. The loop must stay
  // shorter than a popup's life of 75 frames, or the oldest would end by itself.
  for (int i = 0; i < kPopupMax; ++i) {
    rig.reward(kSlot, kObject, i + 1, 0);
    rig.frame();
  }
  rig.reward(kSlot, kObject, 99, 0);
  rig.frame();
  int exp_of_oldest = 0, count = 0;
  for (const PopupSlot& p : rig.e->popups) {
    count += p.active;
    // Age 0 picks out the popup spawned last, so the variable receives the EXP of the one that
    // took the oldest's place.
    if (p.age == 0) exp_of_oldest = p.exp;
    EXPECT_NE(p.exp, 1);
  }
  EXPECT_EQ(count, kPopupMax);
  EXPECT_EQ(exp_of_oldest, 99);
}

TEST(EnhUpdate, NoOverlayWhileATextWindowIsOpenButPopupsKeepAgeing) {
  UpdateRig rig;
  rig.frame();
  rig.hp(150);
  rig.reward(kSlot, kObject, 5, 0);
  rig.frame();
  ASSERT_NE(rig.bar(), nullptr);
  ASSERT_NE(rig.popup(), nullptr);
  rig.s->windows.count = 1;
  rig.frames(10);
  EXPECT_EQ(rig.e->overlays.count, 0);
  // The frame a window closes makes none either.
  rig.s->windows.count = 0;
  rig.s->windows.closed_count = 1;
  rig.frame();
  EXPECT_EQ(rig.e->overlays.count, 0);
  rig.s->windows.closed_count = 0;
  rig.frame();
  ASSERT_NE(rig.popup(), nullptr);
  // Ten frames with the window open, one on which it closes and one after it make 12. The bar also
  // returns, since its 180 frames have not run out.
  EXPECT_EQ(rig.e->popups[0].age, 12);
  EXPECT_NE(rig.bar(), nullptr);
}

TEST(EnhUpdate, AFrameWithoutObjectStateClearsThePopups) {
  UpdateRig rig;
  rig.frame();
  rig.reward(kSlot, kObject, 5, 0);
  rig.frame();
  ASSERT_NE(rig.popup(), nullptr);
  // Unlike a text window, which just hides the overlays, a frame without object state drops the
  // popups for good and marks the state invalid.
  rig.s->objects.mode = kObjectStateNone;
  rig.frame();
  EXPECT_EQ(rig.e->overlays.count, 0);
  EXPECT_EQ(rig.e->valid, 0);
  EXPECT_EQ(rig.e->popups[0].active, 0);
}

TEST(EnhUpdate, SmoothMotionMovesBarsWithTheirSpriteAndPopupsWithTheCamera) {
  UpdateRig rig;
  rig.frame();
  rig.hp(150);
  rig.reward(kSlot, kObject, 5, 0);
  rig.frame();
  // The checks below index the list directly, with the bar at 0 and the popup at 1.
  ASSERT_EQ(rig.e->overlays.count, 2);
  auto params = std::make_unique<MotionParams>();
  std::memset(params.get(), 0, sizeof *params);
  params->valid = 1;
  params->cam_dx = -2.5;
  params->cam_dy = 1.0;
  // The sprite's place is given without the hardware offsets, but y still counts in display lines:
  // 55.5 against 55 moves the bar by half a pixel. Index 0 is the enemy's sprite entry.
  params->sprite_x[0] = 100 - 3.25;  // three and a quarter pixels back
  params->sprite_y[0] = 40 + kSpriteLineOffset + 0.5;
  double px[kOverlayMax], py[kOverlayMax];
  enh_place_overlays(rig.e.get(), rig.s.get(), params.get(), px, py);
  const OverlayImage& bar = rig.e->overlays.images[0];
  const OverlayImage& popup = rig.e->overlays.images[1];
  ASSERT_EQ(bar.kind, kOverlayHpBar);
  EXPECT_DOUBLE_EQ(px[0], bar.x - 3.25);
  EXPECT_DOUBLE_EQ(py[0], bar.y + 0.5);
  // The popup is fixed to the map, so it moves against the camera: a camera step of -2.5 shifts it
  // by +2.5.
  EXPECT_DOUBLE_EQ(px[1], popup.x + 2.5);
  EXPECT_DOUBLE_EQ(py[1], popup.y - 1.0);
  // Without valid parameters the overlays stay where they are.
  params->valid = 0;
  // The camera and sprite values are still set from before, so the valid flag alone decides that
  // they are ignored.
  enh_place_overlays(rig.e.get(), rig.s.get(), params.get(), px, py);
  EXPECT_DOUBLE_EQ(px[0], bar.x);
  EXPECT_DOUBLE_EQ(py[1], popup.y);
}

}  // namespace
