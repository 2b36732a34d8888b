// The renderer's visual-equipment path: the hero's 16 x 32 SAT entries draw
// the cache's cell in place of their pattern, once asked per SAT index.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/equip.h"
#include "picture/render.h"
#include "tests/picture/hero_frame.h"
#include "tests/support/equip_fixture.h"

namespace {

constexpr int kHeroSat = kHeroFrameSat;
constexpr int kX = kHeroFrameX;
constexpr int kY = kHeroFrameY;

uint32_t direct_argb(uint16_t c) {
  const uint32_t b = (c & 7) * 255 / 7, r = ((c >> 3) & 7) * 255 / 7, g = ((c >> 6) & 7) * 255 / 7;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

class RenderEquipment : public ::testing::Test {
 protected:
  void SetUp() override {
    equip_fixture_make(fx_.get());
    equip_cache_reset(cache_.get(), &fx_->data);
    hero_frame(s_.get());
    render_context_init(ctx_.get(), nullptr, 0, 0);
    ctx_->equipment = cache_.get();
  }
  uint32_t pixel(int x, int y, int shift = 0) {
    const int width = 256 << shift;
    out_.assign(static_cast<size_t>(width) * (kFrameLines << shift), 0);
    if (shift == 0) {
      render_as_captured(ctx_.get(), s_.get(), out_.data());
    } else {
      std::vector<int32_t> line_x(kFrameLines), row_y(kFrameLines << shift), sx(64), sy(64);
      for (int r = 0; r < (kFrameLines << shift); ++r) row_y[r] = r >> shift;
      for (int i = 0; i < 64; ++i) {
        sx[i] = ((s_->sat[i * 4 + 1] & 0x3FF) - 32) << shift;
        sy[i] = ((s_->sat[i * 4] & 0x3FF) - 64) << shift;
      }
      render_frame(ctx_.get(), s_.get(), shift, line_x.data(), row_y.data(), sx.data(), sy.data(), out_.data());
    }
    return out_[static_cast<size_t>(y << shift) * width + (x << shift)];
  }
  HeapPtr<EquipFixture> fx_ = zeroed<EquipFixture>();
  HeapPtr<EquipmentCache> cache_ = zeroed<EquipmentCache>();
  HeapPtr<FrameSnapshot> s_ = zeroed<FrameSnapshot>();
  HeapPtr<RenderContext> ctx_ = zeroed<RenderContext>();
  std::vector<uint32_t> out_;
};

TEST_F(RenderEquipment, TheHeroDrawsTheCellInPlaceOfItsPattern) {
  // Palette 14: the body's reference colour moves to palette 14's entry.
  const uint32_t body = direct_argb(equip_fixture_colour(1, 1));
  for (const int shift : {0, 2}) {
    SCOPED_TRACE(shift);
    EXPECT_EQ(pixel(kX + 4, kY + 8, shift), body);      // the body: the art's colour
    EXPECT_EQ(pixel(kX, kY, shift), kHandRed);          // transparent in the art: the background
    EXPECT_EQ(pixel(kX + 4, kY + 31, shift), kHandRed);
  }
  // One ask per SAT index per call, whatever the number of rows drawn.
  pixel(0, 0);
  EXPECT_EQ(cache_->compositions, 1u);
  const int32_t before = cache_->next_cell;
  pixel(0, 0);
  EXPECT_EQ((cache_->next_cell - before + kEquipRingCells) % kEquipRingCells, 1);
  // X flip mirrors the cell like a pattern.
  s_->sat[kHeroSat * 4 + 3] |= 0x0800;
  EXPECT_EQ(pixel(kX + 11, kY + 8), body);
  EXPECT_EQ(pixel(kX + 4, kY + 8), kHandRed);
}

TEST_F(RenderEquipment, WithoutTheCacheOrTheHeroThePatternShows) {
  struct Case {
    const char* name;
    void (*change)(FrameSnapshot* s, RenderContext* ctx);
  };
  const Case cases[] = {
      {"no cache", [](FrameSnapshot*, RenderContext* ctx) { ctx->equipment = nullptr; }},
      {"another object", [](FrameSnapshot* s, RenderContext*) { s->objects.snapshot.sat_object[kHeroSat] = 6; }},
      {"no hero", [](FrameSnapshot* s, RenderContext*) { s->objects.snapshot.hero = kNoObject; }},
      {"no object state", [](FrameSnapshot* s, RenderContext*) { s->objects.mode = kObjectStateNone; }},
      {"art set 0", [](FrameSnapshot* s, RenderContext*) { s->hero_equipment.art_set = 0; }},
      {"product table", [](FrameSnapshot*, RenderContext* ctx) { equip_cache_reset(ctx->equipment, equip_data_product()); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    k.change(s_.get(), ctx_.get());
    EXPECT_EQ(pixel(kX, kY), kHandWhite);
    EXPECT_EQ(pixel(kX + 4, kY + 8), kHandWhite);
  }
  // The displayed snapshot stands in when the object state has no mode.
  SetUp();
  s_->objects.mode = kObjectStateNone;
  s_->objects.displayed_valid = 1;
  s_->objects.displayed = s_->objects.snapshot;
  EXPECT_EQ(pixel(kX, kY), kHandRed);
}

}  // namespace
