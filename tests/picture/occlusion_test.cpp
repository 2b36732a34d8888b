// Occlusion masks on hand-made frames: the row map, the tile rule, the
// sprite rule, the tracked objects and their carried sprite masks, the grid
// candidates and the slots.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/mask_cache.h"
#include "picture/occlusion.h"
#include "tests/picture/mask_frame.h"

namespace {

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
  mask_all_lines(flags);
  static int32_t map[1024];
  struct Case {
    const char* name;
    void (*build)(FrameSnapshot*);
    uint32_t row0, row8, row24;  // expected rows 0, 8 and 24
    int empty;
  };
  const Case cases[] = {
      {"a depth-2 tree hides 2 tile rows above the base, not 3",
       [](FrameSnapshot* f) { mask_cells(f, 5, 6, 10, 13, kTree); }, 0, 0xFFFF, 0xFFFF, 0},
      {"a depth-3 tile covers its pixels only", [](FrameSnapshot* f) { mask_cells(f, 5, 6, 10, 13, kLeftHalf); },
       0x0F0F, 0x0F0F, 0x0F0F, 0},
      {"palette 14 is solid at any depth",
       [](FrameSnapshot* f) { mask_cells(f, 5, 5, 10, 10, static_cast<uint16_t>(0xE000 | kGround)); }, 0x00FF, 0, 0, 0},
      {"palette 15 is solid", [](FrameSnapshot* f) { mask_cells(f, 6, 6, 13, 13, static_cast<uint16_t>(0xF000 | kTree)); },
       0, 0, 0xFF00, 0},
      {"a tile below the first one is solid", [](FrameSnapshot* f) { mask_cells(f, 5, 5, 13, 13, 0x102); }, 0, 0,
       0x00FF, 0},
      {"a tile past the table is solid", [](FrameSnapshot* f) { mask_cells(f, 5, 5, 13, 13, 0x300 + 0x180); }, 0, 0,
       0x00FF, 0},
      {"class bit 4 never hides", [](FrameSnapshot* f) { mask_cells(f, 5, 6, 10, 13, kNeverHides); }, 0, 0, 0, 1},
      {"unclassified tiles hide nothing", [](FrameSnapshot* f) { mask_cells(f, 5, 6, 10, 13, kUnclassified); }, 0, 0,
       0, 1},
      // Ground within its depth at a corner: not empty, but no pixel covers.
      {"open ground hides nothing", [](FrameSnapshot*) {}, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    mask_frame(s.get(), 1, 1);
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
  mask_frame(s.get(), 1, 1);
  mask_cells(s.get(), 0, 31, 0, 31, kTree);
  const TileClassTable table = occlusion_tile_table(&s->objects.snapshot);
  static int32_t map[1024];
  uint32_t rows[32];
  int32_t empty = 0;

  // No line that shows its background is a camera line.
  uint8_t flags[kFrameLines] = {};
  occlusion_map_rows(s.get(), flags, map);
  occlusion_bg_mask(s.get(), &table, s->vram, map, 40, 72, rows, &empty);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(mask_popcount(rows), 0);

  // Near the top and left of the screen the area's rows and columns are
  // negative: they wrap around the BAT like any other.
  mask_all_lines(flags);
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
  mask_frame(s.get(), 1, 1);
  mask_place(s.get(), 3, 50, 60);
  mask_sprite(s.get(), 0, 3, 54, 62);   // bits 4..19 of rows 2..17
  mask_sprite(s.get(), 1, 4, 50, 60);   // another object's
  mask_sprite(s.get(), 2, 3, 50 - 32, 60);  // (SAT X - x) = 0: left out
  mask_sprite(s.get(), 3, 3, 50 + 32, 60);  // 64: left out
  uint32_t rows[32];
  occlusion_sprite_mask(s.get(), 3, rows);
  EXPECT_EQ(rows[1], 0u);
  EXPECT_EQ(rows[2], 0x000FFFF0u);
  EXPECT_EQ(rows[17], 0x000FFFF0u);
  EXPECT_EQ(rows[18], 0u);
  EXPECT_EQ(mask_popcount(rows), 16 * 16);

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
    mask_frame(s.get(), 1, 1);
    mask_place(s.get(), 3, k.ox, k.oy);
    mask_sprite(s.get(), 0, 3, k.sx, k.sy);
    occlusion_sprite_mask(s.get(), 3, rows);
    EXPECT_EQ(mask_popcount(rows), __builtin_popcount(k.row) * k.rows);
    if (k.rows > 0) {
      EXPECT_EQ(rows[k.first_row], k.row);
    }
  }
}

// A frame, a mask cache and every line a camera line.
class OcclusionCache : public testing::Test {
 protected:
  OcclusionCache() { mask_all_lines(lines); }
  HeapPtr<FrameSnapshot> frame = zeroed<FrameSnapshot>();
  HeapPtr<MaskCache> cache = zeroed<MaskCache>();
  FrameSnapshot* s = frame.get();
  MaskCache* c = cache.get();
  uint8_t lines[kFrameLines];
};

// Enemy 5 at (100, 80) with its cover 6 at (100, 88): grid origin (100, 80).
void one_enemy(FrameSnapshot* s, int frame) {
  mask_frame(s, frame, frame);
  mask_place(s, 5, 100, 80);
  mask_place(s, 6, 100, 88);
  mask_enemy(s, 0, 5, 6);
  mask_sprite(s, 0, 6, 100, 90);
  mask_sprite(s, 1, 5, 100, 80);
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
  mask_enemy(s, 1, 5, 6);
  occlusion_prepare_frame(c, s, lines, 0, 0, false);
  EXPECT_EQ(c->tracked_count, 1);
}

TEST_F(OcclusionCache, APartnerBesideTheCoverGivesTheRememberedDirection) {
  one_enemy(s, 1);
  mask_place(s, 7, 108, 80);  // 8 right and 8 up of the cover
  mask_enemy(s, 0, 5, 6, 7);
  mask_sprite(s, 2, 7, 108, 80);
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
  mask_place(s, 9, 100, 80);
  mask_sprite(s, 1, 9, 100, 80);
  mask_enemy(s, 0, 9, 6);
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
  mask_cells(s, 13, 14, 10, 13, kTree);  // frame columns 104..119, lines 80..111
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
  EXPECT_EQ(mask_popcount(m.rows), 24 * 16);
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

// Cover objects 3 (at (60, 72)) and 4 (at (200, 72)) of the ring's kind,
// each with one sprite at its position; a tree at object 3.
void ring_frame(FrameSnapshot* s) {
  mask_frame(s, 1, 1);
  mask_cells(s, 7, 8, 9, 12, kTree);
  ObjectSnapshot& o = s->objects.snapshot;
  for (const int i : {3, 4}) {
    o.flags[i] = 0x22;
    o.anim[i] = 64;
  }
  mask_place(s, 3, 60, 72);
  mask_place(s, 4, 200, 72);
  mask_sprite(s, 0, 9, 20, 20);  // another object's, before theirs
  mask_sprite(s, 1, 3, 60, 72);
  mask_sprite(s, 2, 4, 200, 72);
}

TEST(OcclusionRing, MasksForTheObjectsWhoseSpritesMeetABox) {
  auto s = zeroed<FrameSnapshot>();
  uint8_t lines[kFrameLines];
  mask_all_lines(lines);
  OcclusionMask out[64];
  uint8_t flags[64] = {};
  const ScreenBox box{50, 80, 70, 82};  // meets object 3's sprite only

  ring_frame(s.get());
  ASSERT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), 1);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[0] + flags[2], 0);
  EXPECT_EQ(out[0].x, 60);
  EXPECT_EQ(out[0].draw_x, 60);
  EXPECT_EQ(out[0].y, 72);
  EXPECT_EQ(out[0].draw_y, 72);
  EXPECT_EQ(out[0].sat_bound, 1);
  // The tile rule at (60, 64): the tree (BAT columns 7..8) covers frame
  // columns 60..71 in the area's rows 8..31, tile rows 10..12; its row 9 is
  // 3 above the base and too high.
  EXPECT_EQ(out[0].rows[7], 0u);
  EXPECT_EQ(out[0].rows[8], 0x0FFFu);
  EXPECT_EQ(mask_popcount(out[0].rows), 24 * 12);

  // The VRAM may come from another snapshot: here one without the tree.
  auto other = zeroed<FrameSnapshot>();
  mask_frame(other.get(), 0, 0);
  ASSERT_EQ(occlusion_ring_masks(s.get(), other.get(), lines, &box, 1, flags, out), 1);
  EXPECT_EQ(mask_popcount(out[0].rows), 0);

  // Two equal SAT entries of one object flag two snapshot entries.
  ring_frame(s.get());
  mask_sprite(s.get(), 3, 3, 60, 72);
  std::memset(flags, 0, sizeof flags);
  ASSERT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), 1);
  EXPECT_EQ(flags[1] + flags[3], 2);

  // No box met, not the ring's kind, no object state, no tile table.
  const ScreenBox away{0, 0, 10, 10};
  ring_frame(s.get());
  EXPECT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &away, 1, flags, out), 0);
  s->objects.snapshot.anim[3] = 96;
  EXPECT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), 0);
  ring_frame(s.get());
  s->objects.mode = kObjectStateNone;
  EXPECT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), -1);
  s->objects.displayed_valid = 1;
  s->objects.displayed = s->objects.snapshot;
  EXPECT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), 1);
  s->objects.displayed.map_word_b = 0;
  EXPECT_EQ(occlusion_ring_masks(s.get(), nullptr, lines, &box, 1, flags, out), -1);
}

}  // namespace
