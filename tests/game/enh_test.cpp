// The overlay images of the HP bars and reward popups, the sprite measure
// that places them and the blend that draws them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/vdc.h"
#include "frontend/menufont.h"
#include "game/enh.h"

namespace {

int count_colour(const OverlayImage& o, uint32_t colour, int row = -1) {
  int n = 0;
  for (int y = 0; y < o.height; ++y) {
    if (row >= 0 && y != row) continue;
    for (int x = 0; x < o.width; ++x) n += o.pixels[y * o.width + x] == colour ? 1 : 0;
  }
  return n;
}

uint32_t pixel(const OverlayImage& o, int x, int y) { return o.pixels[y * o.width + x]; }

TEST(EnhImages, TheBarFillsItsColumnsByTheShareOfHp) {
  struct Row {
    int hp, max_hp, filled;
  };
  // 199 of 200 rounds to the whole bar; the least is one column.
  const Row rows[] = {{1, 200, 1}, {100, 200, 10}, {199, 200, 20}, {1, 3, 7}, {2, 3, 13}, {5, 255, 1}};
  auto o = std::make_unique<OverlayImage>();
  for (const Row& r : rows) {
    enh_build_hp_bar(o.get(), 9, 40, 50, r.hp, r.max_hp);
    EXPECT_EQ(o->kind, kOverlayHpBar);
    EXPECT_EQ(o->object_index, 9);
    EXPECT_EQ(o->width, 20);
    EXPECT_EQ(o->height, 2);
    EXPECT_EQ(o->alpha, 255);
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(count_colour(*o, kEnhGold, row), r.filled) << r.hp << "/" << r.max_hp;
      EXPECT_EQ(count_colour(*o, kEnhBarRest, row), 20 - r.filled) << r.hp << "/" << r.max_hp;
      EXPECT_EQ(pixel(*o, 0, row), kEnhGold);
    }
  }
}

TEST(EnhImages, PopupSizesFollowTheirLinesAndMode) {
  enh_set_glyph_source(menufont_find_glyph);
  struct Row {
    const char* what;
    int exp, gold, mode, width, height;
  };
  const Row rows[] = {
      {"EXP, large", 5, 0, kPopupLarge, 49, 10},
      {"EXP, small: no separating space", 5, 0, kPopupSmall, 25, 7},
      {"EXP and gold, large: two lines", 5, 7, kPopupLarge, 57, 20},
      {"EXP and gold, small: one line with a space", 5, 7, kPopupSmall, 57, 7},
      {"gold only, large", 0, 120, kPopupLarge, 73, 10},
      {"nothing, small", 0, 0, kPopupSmall, 2, 7},
      {"too long, large: clipped at 96", 1234567, 0, kPopupLarge, 96, 10},
      {"too long, small: clipped at 96", 1234567, 7654321, kPopupSmall, 96, 7},
  };
  auto o = std::make_unique<OverlayImage>();
  for (const Row& r : rows) {
    const PopupSlot p{1, 0, 100, 80, r.exp, r.gold};
    enh_build_popup(o.get(), &p, r.mode);
    EXPECT_EQ(o->kind, kOverlayPopup) << r.what;
    EXPECT_EQ(o->object_index, -1) << r.what;
    EXPECT_EQ(o->width, r.width) << r.what;
    EXPECT_EQ(o->height, r.height) << r.what;
  }
  // Small "+5 EXP": the '+' sits at (1, 1), its middle row three wide in gold,
  // outlined in black; the whole text is gold.
  const PopupSlot small{1, 0, 100, 80, 5, 0};
  enh_build_popup(o.get(), &small, kPopupSmall);
  EXPECT_EQ(pixel(*o, 1, 3), kEnhGold);
  EXPECT_EQ(pixel(*o, 3, 3), kEnhGold);
  EXPECT_EQ(pixel(*o, 2, 2), kEnhGold);
  EXPECT_EQ(pixel(*o, 2, 1), kEnhOutline);
  EXPECT_EQ(pixel(*o, 1, 1), kEnhOutline);
  EXPECT_EQ(pixel(*o, 0, 0), 0u);
  EXPECT_EQ(count_colour(*o, kEnhWhite), 0);
  // Large with both lines: EXP in white on the first line, gold on the second.
  const PopupSlot both{1, 0, 100, 80, 5, 7};
  enh_build_popup(o.get(), &both, kPopupLarge);
  int white_rows = 0, gold_rows = 0;
  for (int y = 0; y < o->height; ++y) {
    for (int x = 0; x < o->width; ++x) {
      if (pixel(*o, x, y) == kEnhWhite) white_rows |= 1 << (y / 10);
      if (pixel(*o, x, y) == kEnhGold) gold_rows |= 1 << (y / 10);
    }
  }
  EXPECT_EQ(white_rows, 1);
  EXPECT_EQ(gold_rows, 2);
  // "+5 EXP" (47 wide) is centred on the 55 of "+7 GOLD": its first column
  // with colour is at 5 or later, the gold line's at 1 or later.
  int first_white = o->width;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < o->width; ++x) {
      if (pixel(*o, x, y) == kEnhWhite && x < first_white) first_white = x;
    }
  }
  EXPECT_GE(first_white, 5);
  EXPECT_GT(count_colour(*o, kEnhOutline), 0);
}

TEST(EnhImages, PopupsRiseAndFadeWithAge) {
  struct Row {
    int age, rise, alpha;
  };
  const Row rows[] = {{0, 0, 255}, {15, 6, 255}, {30, 12, 255}, {54, 12, 255}, {55, 12, 255}, {65, 12, 127},
                      {74, 12, 12}};
  auto o = std::make_unique<OverlayImage>();
  for (const Row& r : rows) {
    const PopupSlot p{1, r.age, 100, 80, 5, 0};
    enh_build_popup(o.get(), &p, kPopupSmall);
    EXPECT_EQ(o->alpha, r.alpha) << r.age;
    EXPECT_EQ(o->x, 100 - 25 / 2) << r.age;
    EXPECT_EQ(o->y, 80 - 7 - 1 - r.rise) << r.age;
  }
}

// A VRAM image and SAT entries for the sprite measure.
struct ExtentCase {
  const char* what;
  uint16_t pattern_word;  // SAT word 2
  uint16_t attributes;    // SAT word 3
  int result, top, bottom, left, right;
};

TEST(EnhSpriteExtent, FlipsSizesAndPatternBitsAsTheRendererDraws) {
  std::vector<uint16_t> vram(kVramWords, 0);
  // Cell $10: row 5 has its leftmost pixel (plane 2); row 9 its 4th-6th.
  vram[64 * 0x10 + 32 + 5] = 0x8000;
  vram[64 * 0x10 + 9] = 0x1C00;
  // Cell $21 (the right half of a 32-wide sprite at $20): row 0, pixel 15.
  vram[64 * 0x21 + 48] = 0x0001;
  // Cell $106 (cell row 3 of a 64-high sprite at $100): row 15, pixel 0.
  vram[64 * 0x106 + 15] = 0x8000;
  const ExtentCase cases[] = {
      {"16 x 16", 0x10 << 1, 0x0000, 1, 5, 10, 0, 6},
      {"X flip", 0x10 << 1, 0x0800, 1, 5, 10, 10, 16},
      {"Y flip", 0x10 << 1, 0x8000, 1, 6, 11, 0, 6},
      {"nothing opaque", 0x11 << 1, 0x0000, 0, -1, -1, -1, -1},
      {"32 wide: the right cell", 0x20 << 1, 0x0100, 1, 0, 1, 31, 32},
      {"32 wide: bit 0 of the pattern cleared", 0x21 << 1, 0x0100, 1, 0, 1, 31, 32},
      {"32 wide, X flip", 0x20 << 1, 0x0900, 1, 0, 1, 0, 1},
      {"64 high, code 3", 0x100 << 1, 0x3000, 1, 63, 64, 0, 1},
      {"64 high, code 2", 0x100 << 1, 0x2000, 1, 63, 64, 0, 1},
      // Both 64-high codes clear pattern bits 1 and 2.
      {"64 high, code 2, bits 1 and 2 set", 0x106 << 1, 0x2000, 1, 63, 64, 0, 1},
      {"64 high, code 3, bits 1 and 2 set", 0x106 << 1, 0x3000, 1, 63, 64, 0, 1},
      {"64 high, code 2, Y flip", 0x100 << 1, 0xA000, 1, 0, 1, 0, 1},
      {"32 high: bit 1 cleared, so $106 is its second cell row", 0x106 << 1, 0x1000, 1, 31, 32, 0, 1},
  };
  for (const ExtentCase& c : cases) {
    const uint16_t entry[4] = {0, 0, c.pattern_word, c.attributes};
    int32_t top = -1, bottom = -1, left = -1, right = -1;
    EXPECT_EQ(enh_sprite_extent(vram.data(), entry, &top, &bottom, &left, &right), c.result) << c.what;
    EXPECT_EQ(top, c.top) << c.what;
    EXPECT_EQ(bottom, c.bottom) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(right, c.right) << c.what;
  }
}

TEST(EnhSpriteExtent, PatternsPastVideoMemoryReadAsZero) {
  // Every word opaque: what lies inside is found, what lies past $7FFF is not.
  std::vector<uint16_t> vram(kVramWords, 0xFFFF);
  struct Row {
    uint16_t pattern;
    uint16_t attributes;
    int result;
  };
  const Row rows[] = {{0x1FF, 0x0000, 1}, {0x200, 0x0000, 0}, {0x3FF, 0x3100, 0}, {0x2FF, 0x1000, 0}};
  for (const Row& r : rows) {
    const uint16_t entry[4] = {0, 0, static_cast<uint16_t>(r.pattern << 1), r.attributes};
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    EXPECT_EQ(enh_sprite_extent(vram.data(), entry, &top, &bottom, &left, &right), r.result) << r.pattern;
  }
}

// An enhancement state holding given overlays, each filled with one colour.
struct BlendRig {
  std::unique_ptr<EnhancementState> e = std::make_unique<EnhancementState>();
  void add(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int32_t alpha = 255) {
    OverlayImage& o = e->overlays.images[e->overlays.count++];
    o.kind = kind;
    o.object_index = kind == kOverlayPopup ? -1 : 1;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.alpha = alpha;
    for (int i = 0; i < w * h; ++i) o.pixels[i] = colour;
  }
};

constexpr uint32_t kBackdrop = 0xFF102030u;

// The bounding box of the pixels that are not the backdrop: {x0, y0, x1, y1}, and their count.
void changed_box(const std::vector<uint32_t>& image, int stride, int box[4], int* count) {
  box[0] = box[1] = 1 << 30;
  box[2] = box[3] = -1;
  *count = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    if (image[i] == kBackdrop) continue;
    const int x = static_cast<int>(i) % stride, y = static_cast<int>(i) / stride;
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x + 1 > box[2]) box[2] = x + 1;
    if (y + 1 > box[3]) box[3] = y + 1;
    ++*count;
  }
}

TEST(EnhBlend, ScalesPlacesAndShrinksSqueezedPopups) {
  const int w = 336 * 4, h = 242 * 4;
  const int32_t whole[4] = {0, 0, w, h};
  struct Row {
    const char* what;
    int32_t kind;
    int32_t squeezed;
    int32_t scale;
    uint32_t mask;
    int box[4];
  };
  const Row rows[] = {
      {"a popup at 4x", kOverlayPopup, 0, 4, kOverlayMaskAll, {400, 200, 440, 216}},
      // f = 3: 30 x 12, moved right by (40 - 30) / 2.
      {"a squeezed popup at 4x", kOverlayPopup, 1, 4, kOverlayMaskAll, {405, 200, 435, 212}},
      {"a squeezed popup at 2x keeps its size", kOverlayPopup, 1, 2, kOverlayMaskAll, {200, 100, 220, 108}},
      {"a bar at 4x with popups squeezed", kOverlayHpBar, 1, 4, kOverlayMaskAll, {400, 200, 440, 216}},
      {"a bar outside the mask", kOverlayHpBar, 0, 4, kOverlayMaskPopups, {1 << 30, 1 << 30, -1, -1}},
  };
  for (const Row& r : rows) {
    BlendRig rig;
    rig.e->popups_squeezed = r.squeezed;
    rig.add(r.kind, 100, 50, 10, 4, 0xFFFFFFFF);
    std::vector<uint32_t> image(static_cast<size_t>(w) * h, kBackdrop);
    enh_blend_overlays(rig.e.get(), nullptr, nullptr, image.data(), w, r.scale, 0, 0, whole, r.mask);
    int box[4], count;
    changed_box(image, w, box, &count);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(box[k], r.box[k]) << r.what << " " << k;
    if (count > 0) {
      EXPECT_EQ(count, (box[2] - box[0]) * (box[3] - box[1])) << r.what;
    }
  }
}

TEST(EnhBlend, ClipsToThePlayfieldAndTheRectangleAndMixesByAlpha) {
  const int w = 336, h = 242;
  BlendRig rig;
  rig.add(kOverlayHpBar, 10, 100, 20, 2, 0xFFFFFFFF);   // x 10..30: the playfield starts at 24
  rig.add(kOverlayHpBar, 150, 154, 10, 4, 0xFFFFFFFF);  // y 154..158: it ends at 155
  rig.add(kOverlayPopup, 200, 60, 4, 2, 0xFFFFFFFF, 128);
  rig.add(kOverlayPopup, 250, 60, 4, 2, 0x00FFFFFF);  // transparent pixels
  std::vector<uint32_t> image(static_cast<size_t>(w) * h, 0xFF000000u);
  const int32_t whole[4] = {0, 0, w, h};
  enh_blend_overlays(rig.e.get(), nullptr, nullptr, image.data(), w, 1, 0, 0, whole, kOverlayMaskAll);
  EXPECT_EQ(image[100 * w + 23], 0xFF000000u);
  EXPECT_EQ(image[100 * w + 24], 0xFFFFFFFFu);
  EXPECT_EQ(image[101 * w + 29], 0xFFFFFFFFu);
  EXPECT_EQ(image[154 * w + 150], 0xFFFFFFFFu);
  EXPECT_EQ(image[155 * w + 150], 0xFF000000u);
  EXPECT_EQ(image[60 * w + 200], 0xFF808080u);
  EXPECT_EQ(image[60 * w + 250], 0xFF000000u);
  // A clip rectangle narrower than the playfield, and an origin.
  std::vector<uint32_t> again(static_cast<size_t>(w) * h, 0xFF000000u);
  const int32_t clip[4] = {0, 0, 30, h};
  enh_blend_overlays(rig.e.get(), nullptr, nullptr, again.data(), w, 1, 2, 0, clip, kOverlayMaskBars);
  EXPECT_EQ(again[100 * w + 25], 0xFF000000u);  // the playfield moved to 26
  EXPECT_EQ(again[100 * w + 26], 0xFFFFFFFFu);
  EXPECT_EQ(again[100 * w + 29], 0xFFFFFFFFu);
  EXPECT_EQ(again[100 * w + 30], 0xFF000000u);
  // Given positions replace the overlays' own.
  std::vector<uint32_t> moved(static_cast<size_t>(w) * h, 0xFF000000u);
  const double px[4] = {40.4, 150, 200, 250}, py[4] = {120.6, 154, 60, 60};
  enh_blend_overlays(rig.e.get(), px, py, moved.data(), w, 1, 0, 0, whole, kOverlayMaskBars);
  EXPECT_EQ(moved[121 * w + 40], 0xFFFFFFFFu);
  EXPECT_EQ(moved[121 * w + 39], 0xFF000000u);
  EXPECT_EQ(moved[120 * w + 40], 0xFF000000u);
}

TEST(EnhBlend, AScaleBelowOneDrawsNothing) {
  BlendRig rig;
  rig.add(kOverlayHpBar, 100, 100, 20, 2, 0xFFFFFFFF);
  std::vector<uint32_t> image(336 * 242, kBackdrop);
  const int32_t whole[4] = {0, 0, 336, 242};
  for (int32_t scale : {0, -1, -4}) {
    enh_blend_overlays(rig.e.get(), nullptr, nullptr, image.data(), 336, scale, 0, 0, whole, kOverlayMaskAll);
  }
  int box[4], count;
  changed_box(image, 336, box, &count);
  EXPECT_EQ(count, 0);
}

}  // namespace
