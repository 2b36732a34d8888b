// Occlusion masks on hand-made frames: the row map, the tile rule, the
// sprite rule, the tracked objects and their carried sprite masks, the grid
// candidates and the slots; then the masks at a display time, drawn.
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "picture/motion_image.h"
#include "picture/motion_masks.h"
#include "picture/motion_tracker.h"
#include "picture/occlusion.h"
#include "picture/render.h"
#include "tests/picture/hand_frame.h"

namespace {

// The tile class table of these frames: tiles from $300. $300 is a "tree"
// of depth 2 covering all its pixels, $301 open ground (depth 0, no pixels),
// $302 depth 3 but marked never to hide, $303 depth 3 covering its left
// half; tiles $400.. ($100 past the first) are in the table but unclassified.
constexpr uint16_t kTree = 0x300;
constexpr uint16_t kGround = 0x301;
constexpr uint16_t kNeverHides = 0x302;
constexpr uint16_t kLeftHalf = 0x303;
constexpr uint16_t kUnclassified = 0x400;

// plain_frame (line l shows BAT row l at X scroll 0, sprite line l) with
// object state whose camera makes every line a camera line, the whole BAT
// open ground, and the tile class table above.
void object_frame(FrameSnapshot* s, int frame, int seq) {
  plain_frame(s);
  s->frame = frame;
  s->redraw_identical = 1;
  for (int i = 0; i < 32 * 32; ++i) s->vram[i] = kGround;
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = kObjectStateDisplayed;
  o.seq = seq;
  o.camera_x = 0;
  o.camera_y = 27;
  o.hero = kNoObject;
  for (uint8_t& r : o.remap) r = kNoObject;
  for (uint8_t& e : o.enemy_object) e = kNoObject;
  for (uint8_t& e : o.enemy_d) e = kNoObject;
  for (uint8_t& e : o.enemy_e) e = kNoObject;
  for (uint8_t& e : o.sat_object) e = kNoObject;
  o.map_word_a = 0x300;
  o.map_word_b = 0x180;
  o.map_a[0] = 2;
  o.map_a[2] = 0x13;
  o.map_a[3] = 3;
  for (int r = 0; r < 8; ++r) {
    o.map_b[0 * 8 + r] = 0xFF;
    o.map_b[2 * 8 + r] = 0xFF;
    o.map_b[3 * 8 + r] = 0xF0;
  }
}

void place(FrameSnapshot* s, int object, int x, int y) {
  ObjectSnapshot& o = s->objects.snapshot;
  o.present[object] = 1;
  o.x[object] = static_cast<uint16_t>(x);
  o.y[object] = static_cast<uint16_t>(y);
}

// Enemy `object` in enemy slot `slot`, linked to a cover object (flags
// 0x22, animation 64) and, when partner < 64, a partner cover.
void enemy(FrameSnapshot* s, int slot, int object, int linked, int partner = kNoObject) {
  ObjectSnapshot& o = s->objects.snapshot;
  o.enemy_object[slot] = static_cast<uint8_t>(object);
  o.enemy_d[slot] = static_cast<uint8_t>(linked);
  o.enemy_e[slot] = static_cast<uint8_t>(partner);
  o.flags[linked] = 0x22;
  o.anim[linked] = 64;
  if (partner < 64) {
    o.flags[partner] = 0x22;
    o.anim[partner] = 64;
  }
}

// SAT entry `index`, a 16 x 16 opaque sprite at frame (x, y), owned by object.
void sprite(FrameSnapshot* s, int index, int object, int x, int y) {
  hand_sprite(s, index, x, y, 0);
  ObjectSnapshot& o = s->objects.snapshot;
  o.sat_object[index] = static_cast<uint8_t>(object);
  std::memcpy(o.sat[index], &s->sat[index * 4], sizeof o.sat[index]);
  if (o.sat_used < index + 1) o.sat_used = index + 1;
}

void set_cells(FrameSnapshot* s, int col0, int col1, int row0, int row1, uint16_t word) {
  for (int r = row0; r <= row1; ++r) {
    for (int c = col0; c <= col1; ++c) s->vram[r * 32 + c] = word;
  }
}

void all_lines(uint8_t flags[kFrameLines]) { std::memset(flags, 1, kFrameLines); }

int popcount(const uint32_t rows[32]) {
  int n = 0;
  for (int i = 0; i < 32; ++i) n += __builtin_popcount(rows[i]);
  return n;
}

TEST(OcclusionRows, EveryEntryGetsTheNearestMarkedLineAroundTheCycle) {
  auto s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  s->lines[10].display_line = 100;
  s->lines[20].display_line = 110;
  s->lines[30].display_line = 700;
  s->lines[30].control = 0x40;  // background off: not a mark
  uint8_t flags[kFrameLines] = {};
  flags[10] = flags[20] = flags[30] = 1;
  static int32_t map[1024];
  occlusion_map_rows(s.get(), flags, map);
  const struct {
    int entry, line;
  } cases[] = {{100, 10}, {110, 20}, {104, 10}, {105, 10}, {106, 20}, {0, 10}, {1023, 10}, {600, 20}, {700, 10}};
  for (const auto& k : cases) EXPECT_EQ(map[k.entry], k.line) << "entry " << k.entry;

  std::memset(flags, 0, sizeof flags);
  occlusion_map_rows(s.get(), flags, map);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(map[i], -1);
}

// The area of the tile rule at (40, 72) spans frame columns 40..55 (BAT
// cells 5 and 6) and sprite lines 80..111 (BAT rows 10..13); the object's
// base is line 104, tile row 13, so mask rows 0-7 are 3 tile rows above it,
// rows 8-15 two, 16-23 one and 24-31 none.
TEST(OcclusionTileRule, CoversByDepthPaletteAndClass) {
  auto s = zeroed<FrameSnapshot>();
  uint8_t flags[kFrameLines];
  all_lines(flags);
  static int32_t map[1024];
  struct Case {
    const char* name;
    void (*build)(FrameSnapshot*);
    uint32_t row0, row8, row24;  // expected rows 0, 8 and 24
    int empty;
  };
  const Case cases[] = {
      {"a depth-2 tree hides 2 tile rows above the base, not 3",
       [](FrameSnapshot* f) { set_cells(f, 5, 6, 10, 13, kTree); }, 0, 0xFFFF, 0xFFFF, 0},
      {"a depth-3 tile covers its pixels only", [](FrameSnapshot* f) { set_cells(f, 5, 6, 10, 13, kLeftHalf); },
       0x0F0F, 0x0F0F, 0x0F0F, 0},
      {"palette 14 is solid at any depth",
       [](FrameSnapshot* f) { set_cells(f, 5, 5, 10, 10, static_cast<uint16_t>(0xE000 | kGround)); }, 0x00FF, 0, 0, 0},
      {"palette 15 is solid", [](FrameSnapshot* f) { set_cells(f, 6, 6, 13, 13, static_cast<uint16_t>(0xF000 | kTree)); },
       0, 0, 0xFF00, 0},
      {"a tile below the first one is solid", [](FrameSnapshot* f) { set_cells(f, 5, 5, 13, 13, 0x102); }, 0, 0,
       0x00FF, 0},
      {"a tile past the table is solid", [](FrameSnapshot* f) { set_cells(f, 5, 5, 13, 13, 0x300 + 0x180); }, 0, 0,
       0x00FF, 0},
      {"class bit 4 never hides", [](FrameSnapshot* f) { set_cells(f, 5, 6, 10, 13, kNeverHides); }, 0, 0, 0, 1},
      {"unclassified tiles hide nothing", [](FrameSnapshot* f) { set_cells(f, 5, 6, 10, 13, kUnclassified); }, 0, 0,
       0, 1},
      // Ground within its depth at a corner: not empty, but no pixel covers.
      {"open ground hides nothing", [](FrameSnapshot*) {}, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    object_frame(s.get(), 1, 1);
    k.build(s.get());
    const TileClassTable table = occlusion_tile_table(&s->objects.snapshot);
    occlusion_map_rows(s.get(), flags, map);
    uint32_t rows[32];
    int32_t empty = -1;
    occlusion_bg_mask(s.get(), &table, s->vram, map, 40, 72, rows, &empty);
    EXPECT_EQ(empty, k.empty);
    EXPECT_EQ(rows[0], k.row0);
    EXPECT_EQ(rows[7], k.row0);
    EXPECT_EQ(rows[8], k.row8);
    EXPECT_EQ(rows[24], k.row24);
    EXPECT_EQ(rows[31], k.row24);
  }
}

TEST(OcclusionTileRule, EmptyWithoutACameraLineAndSafeAtTheEdges) {
  auto s = zeroed<FrameSnapshot>();
  object_frame(s.get(), 1, 1);
  set_cells(s.get(), 0, 31, 0, 31, kTree);
  const TileClassTable table = occlusion_tile_table(&s->objects.snapshot);
  static int32_t map[1024];
  uint32_t rows[32];
  int32_t empty = 0;

  // No line that shows its background is a camera line.
  uint8_t flags[kFrameLines] = {};
  occlusion_map_rows(s.get(), flags, map);
  occlusion_bg_mask(s.get(), &table, s->vram, map, 40, 72, rows, &empty);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(popcount(rows), 0);

  // Near the top and left of the screen the area's rows and columns are
  // negative: they wrap around the BAT like any other.
  all_lines(flags);
  occlusion_map_rows(s.get(), flags, map);
  for (const int x : {-20, -3, 250}) {
    for (const int y : {-28, -20, -1}) {
      occlusion_bg_mask(s.get(), &table, s->vram, map, x, y, rows, &empty);
      EXPECT_EQ(empty, 0) << x << "," << y;
    }
  }
}

TEST(OcclusionSpriteRule, TheObjectsOpaquePixelsAtItsPosition) {
  auto s = zeroed<FrameSnapshot>();
  object_frame(s.get(), 1, 1);
  place(s.get(), 3, 50, 60);
  sprite(s.get(), 0, 3, 54, 62);   // bits 4..19 of rows 2..17
  sprite(s.get(), 1, 4, 50, 60);   // another object's
  sprite(s.get(), 2, 3, 50 - 32, 60);  // (SAT X - x) = 0: left out
  sprite(s.get(), 3, 3, 50 + 32, 60);  // 64: left out
  uint32_t rows[32];
  occlusion_sprite_mask(s.get(), 3, rows);
  EXPECT_EQ(rows[1], 0u);
  EXPECT_EQ(rows[2], 0x000FFFF0u);
  EXPECT_EQ(rows[17], 0x000FFFF0u);
  EXPECT_EQ(rows[18], 0u);
  EXPECT_EQ(popcount(rows), 16 * 16);

  // At the left edge and above the top: pixels before bit 0 or past bit 31
  // are dropped, rows above row 0 too.
  struct Case {
    int ox, oy, sx, sy;
    uint32_t row;
    int first_row, rows;
  };
  const Case cases[] = {{-20, -20, -30, -24, 0x3Fu, 0, 12}, {0, 0, 20, 24, 0xFFF00000u, 24, 8}, {-5, 0, -35, 0, 0, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sx);
    object_frame(s.get(), 1, 1);
    place(s.get(), 3, k.ox, k.oy);
    sprite(s.get(), 0, 3, k.sx, k.sy);
    occlusion_sprite_mask(s.get(), 3, rows);
    EXPECT_EQ(popcount(rows), __builtin_popcount(k.row) * k.rows);
    if (k.rows > 0) {
      EXPECT_EQ(rows[k.first_row], k.row);
    }
  }
}

// A frame, a mask cache and every line a camera line.
class OcclusionCache : public testing::Test {
 protected:
  OcclusionCache() { all_lines(lines); }
  HeapPtr<FrameSnapshot> frame = zeroed<FrameSnapshot>();
  HeapPtr<MaskCache> cache = zeroed<MaskCache>();
  FrameSnapshot* s = frame.get();
  MaskCache* c = cache.get();
  uint8_t lines[kFrameLines];
};

// Enemy 5 at (100, 80) with its cover 6 at (100, 88): grid origin (100, 80).
void one_enemy(FrameSnapshot* s, int frame) {
  object_frame(s, frame, frame);
  place(s, 5, 100, 80);
  place(s, 6, 100, 88);
  enemy(s, 0, 5, 6);
  sprite(s, 0, 6, 100, 90);
  sprite(s, 1, 5, 100, 80);
}

TEST_F(OcclusionCache, TracksAnEnemyWithItsCover) {
  one_enemy(s, 1);
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  ASSERT_EQ(c->tracked_count, 1);
  const TrackedObject& t = c->tracked[0];
  EXPECT_EQ(t.object, 5);
  EXPECT_EQ(t.x, 100);
  EXPECT_EQ(t.y, 80);
  EXPECT_EQ(t.grid_x, 100);
  EXPECT_EQ(t.grid_y, 80);
  EXPECT_EQ(t.has_partner, 0);
  EXPECT_EQ(t.sat_bound, 0);
  EXPECT_EQ(t.hides[0], 1);
  EXPECT_EQ(t.hides[1], 0);
  EXPECT_EQ(c->pairs, 1);
  ASSERT_EQ(c->sprite_mask_count, 1);
  EXPECT_EQ(c->sprite_masks[0].object, 5);
  EXPECT_EQ(c->sprite_masks[0].x, 100);
  EXPECT_EQ(c->sprite_masks[0].y, 80);
  EXPECT_EQ(c->sprite_masks[0].rows[2], 0xFFFFu);  // the cover's sprite, 2 lines below its position

  struct Case {
    const char* name;
    void (*spoil)(ObjectSnapshot*);
  };
  const Case refused[] = {
      {"no object state", nullptr},
      {"no tile table", [](ObjectSnapshot* o) { o->map_word_b = 0; }},
      {"enemy flag bit 3", [](ObjectSnapshot* o) { o->flags[5] = 0x08; }},
      {"enemy absent", [](ObjectSnapshot* o) { o->present[5] = 0; }},
      {"cover flags", [](ObjectSnapshot* o) { o->flags[6] = 0x23; }},
      {"cover animation 63", [](ObjectSnapshot* o) { o->anim[6] = 63; }},
      {"cover animation 96", [](ObjectSnapshot* o) { o->anim[6] = 96; }},
      {"cover is the enemy", [](ObjectSnapshot* o) { o->enemy_d[0] = 5; }},
      {"cover 17 to the side", [](ObjectSnapshot* o) { o->x[6] = 117; }},
      {"cover 17 too low", [](ObjectSnapshot* o) { o->y[6] = 80 + 8 + 17; }},
      {"enemy owns no SAT entry", [](ObjectSnapshot* o) { o->sat_used = 1; }},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.name);
    one_enemy(s, 1);
    if (k.spoil == nullptr) {
      s->objects.mode = kObjectStateNone;
    } else {
      k.spoil(&s->objects.snapshot);
    }
    occlusion_prepare_frame(c, s, lines, 0, 0, false);
    EXPECT_EQ(c->tracked_count, 0);
  }

  // The last animation of the cover range, 16 pixels off, and an enemy met
  // twice (tracked once).
  one_enemy(s, 1);
  s->objects.snapshot.anim[6] = 95;
  s->objects.snapshot.x[6] = 116;
  s->objects.snapshot.y[6] = 80 + 8 - 16;
  enemy(s, 1, 5, 6);
  occlusion_prepare_frame(c, s, lines, 0, 0, false);
  EXPECT_EQ(c->tracked_count, 1);
}

TEST_F(OcclusionCache, APartnerBesideTheCoverGivesTheRememberedDirection) {
  one_enemy(s, 1);
  place(s, 7, 108, 80);  // 8 right and 8 up of the cover
  enemy(s, 0, 5, 6, 7);
  sprite(s, 2, 7, 108, 80);
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  ASSERT_EQ(c->tracked_count, 1);
  EXPECT_EQ(c->tracked[0].has_partner, 1);
  EXPECT_EQ(c->tracked[0].partner_x, 108);
  EXPECT_EQ(c->tracked[0].partner_y, 72);
  EXPECT_EQ(c->tracked[0].dir_x, 1);
  EXPECT_EQ(c->tracked[0].dir_y, -1);
  EXPECT_EQ(c->tracked[0].hides[2], 1);
  EXPECT_EQ(c->sprite_mask_count, 2);

  // Without the partner the slot remembers the direction for its enemy...
  one_enemy(s, 2);
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  EXPECT_EQ(c->tracked[0].dir_x, 1);
  EXPECT_EQ(c->tracked[0].dir_y, -1);
  // ... and for no other.
  one_enemy(s, 3);
  place(s, 9, 100, 80);
  sprite(s, 1, 9, 100, 80);
  enemy(s, 0, 9, 6);
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  ASSERT_EQ(c->tracked_count, 1);
  EXPECT_EQ(c->tracked[0].dir_x, 0);
  EXPECT_EQ(c->tracked[0].dir_y, 0);
}

TEST_F(OcclusionCache, SpriteMasksAreCarriedAgainstTheCameraIntoTheNextFrameOnly) {
  one_enemy(s, 1);
  occlusion_prepare_frame(c, s, lines, 0, 0, false);
  ASSERT_EQ(c->sprite_mask_count, 1);

  // A camera move of (+3, -2) moves the carried mask by (-3, +2).
  one_enemy(s, 2);
  occlusion_prepare_frame(c, s, lines, 3, -2, true);
  ASSERT_EQ(c->carried_count, 1);
  EXPECT_EQ(c->carried[0].object, 5);
  EXPECT_EQ(c->carried[0].x, 97);
  EXPECT_EQ(c->carried[0].y, 82);
  EXPECT_EQ(c->carried[0].rows[2], 0xFFFFu);

  // Ten current masks, one repeating another: the first 8 distinct ones.
  c->sprite_mask_count = 10;
  c->carried_count = 0;
  for (int i = 0; i < 10; ++i) c->sprite_masks[i] = SpriteMask{i == 1 ? 0 : i, 10 * (i == 1 ? 0 : i), 0, 0, {}};
  s->frame = 3;
  s->objects.mode = kObjectStateNone;
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  ASSERT_EQ(c->carried_count, 8);
  const int kept[8] = {0, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->carried[i].object, kept[i]);
  EXPECT_EQ(c->sprite_mask_count, 0);

  // A jump, or a frame that is not the next one, drops them.
  s->frame = 4;
  occlusion_prepare_frame(c, s, lines, 0, 0, false);
  EXPECT_EQ(c->carried_count, 0);
  c->carried_count = 1;
  s->frame = 6;
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  EXPECT_EQ(c->carried_count, 0);
}

TEST(OcclusionGrid, Candidates) {
  struct Case {
    double x, y;
    int dir_x, dir_y;
    int count;
    int gx[4], gy[4];
  };
  // Grid origin (100, 80).
  const Case cases[] = {
      {100, 80, 0, 0, 1, {100}, {80}},
      {100.0000001, 79.9999999, 1, 1, 1, {100}, {80}},
      {124, 64, 0, 0, 1, {124}, {64}},
      {104, 84, 0, 0, 4, {100, 100, 108, 108}, {80, 88, 80, 88}},
      {104, 84, 1, 1, 2, {100, 108}, {80, 88}},
      {104, 84, -1, -1, 2, {100, 108}, {80, 88}},
      {104, 84, 1, -1, 2, {100, 108}, {88, 80}},
      {104, 84, 1, 0, 4, {100, 100, 108, 108}, {80, 88, 80, 88}},
      {104, 80, 1, 1, 2, {100, 108}, {80, 80}},
      {90, 80, 0, 0, 2, {84, 92}, {80, 80}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " dir " << k.dir_x << "," << k.dir_y);
    TrackedObject t{};
    t.grid_x = 100;
    t.grid_y = 80;
    t.dir_x = k.dir_x;
    t.dir_y = k.dir_y;
    int32_t gx[4], gy[4];
    ASSERT_EQ(occlusion_grid_candidates(&t, k.x, k.y, gx, gy), k.count);
    for (int i = 0; i < k.count; ++i) {
      EXPECT_EQ(gx[i], k.gx[i]);
      EXPECT_EQ(gy[i], k.gy[i]);
    }
  }
}

TEST_F(OcclusionCache, SpriteMasksFirstThenCarriedThenTheTileRuleAnd64AtMost) {
  one_enemy(s, 1);
  occlusion_prepare_frame(c, s, lines, 0, 0, true);
  one_enemy(s, 2);
  set_cells(s, 13, 14, 10, 13, kTree);  // frame columns 104..119, lines 80..111
  occlusion_prepare_frame(c, s, lines, 4, 0, true);
  ASSERT_EQ(c->tracked_count, 1);
  ASSERT_EQ(c->carried_count, 1);  // the previous frame's at (96, 80)

  const int current = occlusion_find_or_add(c, s, 0, 100, 80);
  const int carried = occlusion_find_or_add(c, s, 0, 96, 80);
  const int rule = occlusion_find_or_add(c, s, 0, 104, 72);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(carried, 1);
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(occlusion_find_or_add(c, s, 0, 96, 80), 1);
  EXPECT_EQ(c->current_hits, 1);
  EXPECT_EQ(c->carried_hits, 1);
  EXPECT_EQ(c->computed, 1);
  EXPECT_EQ(c->fresh[0] + c->fresh[1], 0);
  EXPECT_EQ(c->fresh[2], 1);
  EXPECT_EQ(c->slots[0].rows[2], 0xFFFFu);
  EXPECT_EQ(c->slots[1].rows[2], 0xFFFFu);
  // The tile rule's mask at (104, 72): rows 8-31 lie two tile rows or less
  // above the base and take the tree; rows 0-7 are higher than it reaches.
  const OcclusionMask& m = c->slots[2];
  EXPECT_EQ(m.x, 104);
  EXPECT_EQ(m.y, 80);
  EXPECT_EQ(m.width, 16);
  EXPECT_EQ(m.height, 32);
  EXPECT_EQ(m.sat_bound, 0);
  EXPECT_EQ(m.rows[7], 0u);
  EXPECT_EQ(m.rows[8], 0xFFFFu);
  EXPECT_EQ(popcount(m.rows), 24 * 16);
  EXPECT_EQ(c->key_x[2], 104);
  EXPECT_EQ(c->key_y[2], 72);
  EXPECT_EQ(c->key_object[2], 0);

  for (int i = 3; i < 64; ++i) ASSERT_EQ(occlusion_find_or_add(c, s, 0, 200 + 8 * i, 0), i);
  EXPECT_EQ(c->overflows, 0);
  EXPECT_EQ(occlusion_find_or_add(c, s, 0, 0, 0), -1);
  EXPECT_EQ(c->overflows, 1);
  EXPECT_EQ(c->slot_count, 64);
  EXPECT_EQ(occlusion_find_or_add(c, s, 0, 104, 72), 2);
  EXPECT_EQ(occlusion_find_or_add(c, s, 1, 104, 72), -1);  // no such tracked object
}

// Two consecutive frames: enemy 1 walks from (106, 72) to (108, 72) beside
// its cover 2 at (96, 80) (grid origin (96, 72)), in front of a depth-2 tree
// over BAT columns 13..15, rows 10..13. The enemy's sprite (SAT entry 1) is
// drawn at its position; the cover's (entry 0) far away.
struct WalkBehindTree {
  HeapPtr<FrameSnapshot> a = zeroed<FrameSnapshot>();
  HeapPtr<FrameSnapshot> b = zeroed<FrameSnapshot>();
  HeapPtr<MotionTracker> t = zeroed<MotionTracker>();

  void build(FrameSnapshot* s, int frame, int x) {
    object_frame(s, frame, frame);
    set_cells(s, 13, 15, 10, 13, kTree);
    place(s, 1, x, 72);
    place(s, 2, 96, 80);
    enemy(s, 0, 1, 2);
    sprite(s, 0, 2, 180, 150);
    sprite(s, 1, 1, x, 80);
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
