#include "picture/sprite_ring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/picture/hand_frame.h"
#include "tests/picture/mask_frame.h"

namespace {

constexpr ScreenBox kBox = {90, 30, 130, 70};

HeapPtr<SpriteRing> new_ring() {
  HeapPtr<SpriteRing> r = zeroed<SpriteRing>();
  ring_init(r.get());
  return r;
}

// Images of one frame, width x height.
struct RingImages {
  std::vector<uint32_t> previous_bg, sprites, image, sprite_pixels;
  explicit RingImages(const FrameSnapshot* s)
      : previous_bg(static_cast<size_t>(s->width) * s->height),
        sprites(previous_bg.size()),
        image(previous_bg.size(), 0x00123456u),
        sprite_pixels(previous_bg.size()) {}
  uint32_t at(const std::vector<uint32_t>& v, int x, int y) const { return v[static_cast<size_t>(y) * 256 + x]; }
};

int32_t run(SpriteRing* r, FrameSnapshot* s, int32_t boxes, RingImages* out = nullptr) {
  RingImages local(s);
  RingImages* img = out != nullptr ? out : &local;
  uint8_t lines[kFrameLines];
  mask_all_lines(lines);
  return ring_redraw(r, s, boxes, boxes > 0 ? &kBox : nullptr, nullptr, img->previous_bg.data(),
                     img->sprites.data(), img->image.data(), img->sprite_pixels.data(), lines);
}

// The scene: the hero (object 0, kind 'P') with SAT entry 0 at (40, 40); a
// cover object 5 inside the box with entry 1 at (100, 40); a window sprite,
// entry 2 at (208, 100), overlapping the right half of an enemy's entry 3 at
// (200, 100).
void scene(FrameSnapshot* s, int frame, int hero_x = 40) {
  mask_frame(s, frame, frame);
  ObjectSnapshot& o = s->objects.snapshot;
  mask_place(s, 0, hero_x, 40);
  o.kind[0] = 'P';
  mask_sprite(s, 0, 0, hero_x, 40);
  mask_place(s, 5, 100, 40);
  o.flags[5] = 0x22;
  o.anim[5] = 64;
  mask_sprite(s, 1, 5, 100, 40);
  hand_sprite(s, 2, 208, 100, 0);
  mask_place(s, 6, 200, 100);
  mask_sprite(s, 3, 6, 200, 100);
  // All in front of the background.
  for (int e = 0; e < 4; ++e) {
    s->sat[e * 4 + 3] = 0x80;
    std::memcpy(o.sat[e], &s->sat[e * 4], 8);
  }
  s->windows.sat_valid = 1;
  std::memcpy(s->windows.sat[0], &s->sat[2 * 4], 8);
  s->windows.sprite_in_window[0] = 1;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

bool file_exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

}  // namespace

TEST(SpriteRing, Fnv1a) {
  EXPECT_EQ(ring_fnv1a("", 0), 0x811C9DC5u);
  EXPECT_EQ(ring_fnv1a("a", 1), 0xE40C292Cu);
  EXPECT_EQ(ring_fnv1a("foobar", 6), 0xBF9CF968u);
}

TEST(SpriteRing, ReturnsStoredImagesOrImagesWithEarlierBackground) {
  // true: a frame with a box.
  const struct {
    bool boxed;
    int32_t result;
  } steps[] = {
      {true, kRingImages},  {false, kRingStored}, {true, kRingImages},  // one stored frame is no earlier one
      {false, kRingStored}, {false, kRingStored}, {true, kRingImagesWithBg},
      {true, kRingImagesWithBg}, {false, kRingStored}, {true, kRingImagesWithBg},
  };
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  int frame = 1;
  for (const auto& step : steps) {
    scene(s.get(), frame);
    EXPECT_EQ(run(r.get(), s.get(), step.boxed ? 1 : 0), step.result) << "frame " << frame;
    ++frame;
  }
}

TEST(SpriteRing, ClassifiesHeroBoxObjectsAndWindows) {
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  scene(s.get(), 10);
  // Two identical hero entries in the object state and three equal SAT
  // entries: the hero flags two of them, in order.
  ObjectSnapshot& o = s->objects.snapshot;
  for (int e : {4, 6, 7}) hand_sprite(s.get(), e, 60, 150, 0);
  for (int j : {4, 6}) {
    o.sat_object[j] = 0;
    std::memcpy(o.sat[j], &s->sat[4 * 4], 8);
  }
  o.sat_used = 8;
  ring_classify_sprites(r.get(), s.get(), s.get(), 1, &kBox, nullptr);
  const uint8_t hero[8] = {1, 0, 0, 0, 1, 0, 1, 0};
  const uint8_t boxed[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  const uint8_t window[8] = {0, 0, 1, 0, 0, 0, 0, 0};
  for (int e = 0; e < 8; ++e) {
    EXPECT_EQ(r->hero[e], hero[e]) << e;
    EXPECT_EQ(r->boxed[e], boxed[e]) << e;
    EXPECT_EQ(r->window[e], window[e]) << e;
    EXPECT_EQ(r->hidden[e], hero[e] | boxed[e] | window[e]) << e;
  }
  EXPECT_EQ(r->mask_count, 1);
  EXPECT_EQ(r->hero_sprites, 3);
  EXPECT_EQ(r->frames_with_hero, 1);

  // Without a tile table the masks fail and are counted.
  o.map_word_b = 0;
  ring_classify_sprites(r.get(), s.get(), s.get(), 1, &kBox, nullptr);
  EXPECT_EQ(r->classify_failures, 1);
  EXPECT_EQ(r->mask_count, 0);
}

TEST(SpriteRing, HistoryHidesHeroEntriesForEightFrames) {
  for (const auto& c : {std::pair{8, 1}, std::pair{9, 0}}) {
    HeapPtr<SpriteRing> r = new_ring();
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    scene(s.get(), 10);
    run(r.get(), s.get(), 1);
    // Later, box-free, and the object state no longer calls it the hero.
    scene(s.get(), 10 + c.first);
    s->objects.snapshot.kind[0] = 0;
    run(r.get(), s.get(), 0);
    EXPECT_EQ(r->hidden[0], c.second) << c.first << " frames later";
    EXPECT_EQ(r->hidden_frame, c.second ? 10 + c.first : -1);
    // The window sprite was remembered too; the box object was not.
    EXPECT_EQ(r->hidden[2], c.second);
    EXPECT_EQ(r->hidden[1], 0);
  }
}

TEST(SpriteRing, HistoryRefreshesEqualEntriesAndStopsAt64) {
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  uint8_t add[64];
  uint8_t flags[64] = {};
  std::memset(add, 1, sizeof add);
  for (int e = 0; e < 64; ++e) hand_sprite(s.get(), e, e, 0, 0);
  s->frame = 1;
  EXPECT_EQ(ring_match_history(r.get(), s.get(), add, flags), 0);
  EXPECT_EQ(r->history_count, 64);
  // Entry 0 seen again at frame 5 is refreshed, not appended; a new entry
  // finds the history full.
  s->frame = 5;
  hand_sprite(s.get(), 1, 300, 0, 0);
  std::memset(add, 0, sizeof add);
  add[0] = add[1] = 1;
  EXPECT_EQ(ring_match_history(r.get(), s.get(), add, flags), 63);
  EXPECT_EQ(r->history_count, 64);
  EXPECT_EQ(r->history_frame[0], 5);
  EXPECT_EQ(flags[1], 0);
  // At frame 10 only the refreshed entry is left.
  s->frame = 10;
  std::memset(flags, 0, sizeof flags);
  EXPECT_EQ(ring_match_history(r.get(), s.get(), nullptr, flags), 1);
  EXPECT_EQ(r->history_count, 1);
  EXPECT_EQ(flags[0], 1);
}

TEST(SpriteRing, ImagesOfABoxedFrame) {
  // Frame 1 has blue in BAT column 2 and every line scrolled by 8; frame 2
  // green there; the boxed frame red. The earlier background is frame 1's,
  // with frame 1's lines while lines 25 and 91 show one unsplit view.
  // split 1: line 91 shows another row; 2: another X scroll.
  for (const int split : {0, 1, 2}) {
    HeapPtr<SpriteRing> r = new_ring();
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    scene(s.get(), 1);
    mask_cells(s.get(), 2, 2, 0, 31, kTileBlue);
    for (LineState& l : s->lines) l.bg_x = 8;
    run(r.get(), s.get(), 0);
    scene(s.get(), 2);
    mask_cells(s.get(), 2, 2, 0, 31, kTileGreen);
    run(r.get(), s.get(), 0);
    scene(s.get(), 3);
    mask_cells(s.get(), 2, 2, 0, 31, kTileRed);
    if (split == 1) s->lines[91].bg_y = 200;
    if (split == 2) s->lines[91].bg_x = 8;
    RingImages img(s.get());
    ASSERT_EQ(run(r.get(), s.get(), 1, &img), kRingImagesWithBg) << split;
    EXPECT_EQ(r->prev_lines_used, split ? 0 : 1);

    const int blue_x = split ? 16 : 8;
    EXPECT_EQ(img.at(img.previous_bg, blue_x, 120), kHandBlue) << split;
    EXPECT_EQ(img.at(img.previous_bg, blue_x + 8, 120), 0x80000000u) << "colour 0 is half transparent";

    // Sprites: hidden ones transparent, the enemy's left half white, and
    // the background nowhere.
    EXPECT_EQ(img.at(img.sprites, 45, 45), 0u) << "hero";
    EXPECT_EQ(img.at(img.sprites, 105, 45), 0u) << "box object";
    EXPECT_EQ(img.at(img.sprites, 220, 105), 0u) << "window sprite";
    EXPECT_EQ(img.at(img.sprites, 204, 105), kHandWhite) << "enemy";
    EXPECT_EQ(img.at(img.sprites, 210, 105), kHandWhite) << "enemy under the hidden window sprite";
    EXPECT_EQ(img.at(img.sprites, 10, 10), 0u);

    // The caller's image at the non-window sprites only.
    EXPECT_EQ(img.at(img.sprite_pixels, 45, 45), 0xFF123456u);
    EXPECT_EQ(img.at(img.sprite_pixels, 105, 45), 0xFF123456u);
    EXPECT_EQ(img.at(img.sprite_pixels, 204, 105), 0xFF123456u);
    EXPECT_EQ(img.at(img.sprite_pixels, 210, 105), 0u) << "under the window sprite";
    EXPECT_EQ(img.at(img.sprite_pixels, 220, 105), 0u);
    EXPECT_EQ(img.at(img.sprite_pixels, 10, 10), 0u);
  }
}

TEST(SpriteRing, LogWritesEachBoxedFrame) {
  const std::string path = ::testing::TempDir() + "sprite_ring_log.txt";
  std::remove(path.c_str());
  ASSERT_EQ(setenv("VUD_RING_LOG", path.c_str(), 1), 0);
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  std::string expected;
  char line[64];
  for (int frame = 10; frame <= 12; ++frame) {
    scene(s.get(), frame, frame == 12 ? 41 : 40);
    const bool boxed = frame != 11;
    RingImages img(s.get());
    run(r.get(), s.get(), boxed ? 1 : 0, &img);
    if (!boxed) continue;
    std::snprintf(line, sizeof line, "F %d B90,30,130,70 lista=1 m=1 sat=%08X\n", frame,
                  ring_fnv1a(s->sat, 512));
    expected += line;
    expected += frame == 12 ? " 0 41,40 a0080 p100 o0\n" : " 0 40,40 a0080 p100 o0\n";
    expected += " 1 100,40 a0080 p100 o0\n 2 208,100 a0080 p100 o1\n";
    std::snprintf(line, sizeof line, " S %08X\n", ring_fnv1a(img.sprites.data(), img.sprites.size() * 4));
    expected += line;
    EXPECT_EQ(read_file(path), expected) << "flushed after frame " << frame;
  }
  ring_shutdown(r.get());
  unsetenv("VUD_RING_LOG");
  EXPECT_EQ(read_file(path), expected);
}

TEST(SpriteRing, LogOffWithoutTheVariableAndReadOnce) {
  const std::string path = ::testing::TempDir() + "sprite_ring_late.txt";
  std::remove(path.c_str());
  unsetenv("VUD_RING_LOG");
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  scene(s.get(), 1);
  run(r.get(), s.get(), 1);
  ASSERT_EQ(setenv("VUD_RING_LOG", path.c_str(), 1), 0);
  scene(s.get(), 2);
  run(r.get(), s.get(), 1);
  unsetenv("VUD_RING_LOG");
  EXPECT_FALSE(file_exists(path));
  ring_shutdown(r.get());
}

TEST(SpriteRing, LogThatCannotBeOpenedSaysSoOnce) {
  const std::string path = ::testing::TempDir() + "no-such-folder/ring.txt";
  ASSERT_EQ(setenv("VUD_RING_LOG", path.c_str(), 1), 0);
  HeapPtr<SpriteRing> r = new_ring();
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  ::testing::internal::CaptureStderr();
  for (int frame = 1; frame <= 3; ++frame) {
    scene(s.get(), frame);
    EXPECT_EQ(run(r.get(), s.get(), 1), kRingImages);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("VUD_RING_LOG");
  EXPECT_EQ(err, "VUD_RING_LOG: could not open " + path + "; the sprite ring log is off.\n");
  EXPECT_FALSE(file_exists(path));
  ring_shutdown(r.get());
}
