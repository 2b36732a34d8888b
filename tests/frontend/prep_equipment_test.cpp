// The preparation's visual-equipment step: the art's pixels go into the
// frame and the working image, and the redraw with the art matches them.
#include "frontend/prep_equipment.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/equip.h"
#include "picture/render.h"
#include "tests/picture/hero_frame.h"
#include "tests/support/equip_fixture.h"

namespace {

TEST(PrepEquipment, WritesTheArtIntoTheFrameOrNothingWithoutIt) {
  auto fx = zeroed<EquipFixture>();
  equip_fixture_make(fx.get());
  auto cache = zeroed<EquipmentCache>();
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(2048 * 968), working(kFramePixelCapacity), scratch(kFramePixelCapacity);
  for (const bool art : {true, false}) {
    SCOPED_TRACE(art);
    equip_cache_reset(cache.get(), art ? &fx->data : equip_data_product());
    render_context_init(ctx.get(), out.data(), 2048, 968);
    hero_frame(s.get());
    // The frame as the console drew it: the plain white sprite.
    render_as_captured(ctx.get(), s.get(), s->image);
    const size_t pixels = static_cast<size_t>(s->width) * s->height;
    std::vector<uint32_t> console_image(s->image, s->image + pixels);
    std::copy(console_image.begin(), console_image.end(), working.begin());
    const int32_t written = prep_visual_equipment(ctx.get(), cache.get(), s.get(), working.data(), scratch.data());
    EXPECT_EQ(s->redraw_identical, 1);
    EXPECT_EQ(s->redraw_compared, 1);
    EXPECT_EQ(ctx->equipment, nullptr) << "the context is left as it was";
    const size_t body = static_cast<size_t>(kHeroFrameY + 8) * s->width + kHeroFrameX + 4;
    if (!art) {
      EXPECT_EQ(written, 0);
      EXPECT_TRUE(std::equal(console_image.begin(), console_image.end(), s->image));
      EXPECT_EQ(working[body], kHandWhite);
      continue;
    }
    // Every pixel of the 16 x 32 sprite changes: art colours, or the
    // background where the art is transparent.
    EXPECT_EQ(written, 512);
    EXPECT_NE(s->image[body], kHandWhite);
    EXPECT_EQ(working[body], s->image[body]);
    EXPECT_EQ(s->image[static_cast<size_t>(kHeroFrameY) * s->width + kHeroFrameX], kHandRed);
    EXPECT_EQ(s->image[0], console_image[0]);
  }
}

}  // namespace
