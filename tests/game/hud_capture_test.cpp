// The HUD capture on a console whose video memory holds the fixture HUD.
#include <gtest/gtest.h>

#include <memory>

#include "game/hud_capture.h"
#include "tests/support/game_fixture.h"

namespace {

// The fixture's tiles as the capture must decode them.
int fixture_pixel(int tile, int row, int column) {
  // Tile 506 has colour 1 in its left half. The pixel at row 4, column 0 is 1 | 4 = 5, the only
  // one of that colour, which lets the colour test below tell it apart.
  if (tile == 506) return (column < 4 ? 1 : 0) | (row == 4 && column == 0 ? 4 : 0);
  // Any other number is treated as tile 507: colour 2 in the right half, and 0 | 8 = 8 at row 4,
  // column 0.
  return (column >= 4 ? 2 : 0) | (row == 4 && column == 0 ? 8 : 0);
}

TEST(HudCapture, AlignedScrollTakesTheMapTilesAndValues) {
  HookHarness h;
  ASSERT_TRUE(h.start());
  game_fixture_hud(h.console);
  std::unique_ptr<HudCapture> hud(new HudCapture());
  hud_capture(h.console, hud.get());
  ASSERT_EQ(hud->valid, 1);
  EXPECT_EQ(hud->map[0], kHudFixtureFirstWord);
  // A map word holds the palette in its top four bits and the tile in the low eleven, so $3000 |
  // 507 is tile 507 in palette 3.
  EXPECT_EQ(hud->map[239], 0x3000 | 507);
  for (int cell : {0, 1, 41, 239}) {
    const int tile = hud->map[cell] & 0x7FF;
    // The 240 cells form 6 rows of 40: cell 41 is row 1, column 1, and cell 239 is row 5, column
    // 39, the far corner.
    const int r = cell / 40, c = cell % 40;
    for (int k = 0; k < 8; ++k) {
      for (int p = 0; p < 8; ++p) {
        ASSERT_EQ(hud->pixels[r * 8 + k][c * 8 + p], fixture_pixel(tile, k, p)) << cell << " " << k << " " << p;
      }
    }
  }
  EXPECT_EQ(hud->value, 0x123456);
  EXPECT_EQ(hud->maximum, 99);
  EXPECT_EQ(hud->colour_a, 0xFFFFFFFFu);  // palette 3 colour 5
  EXPECT_EQ(hud->colour_b, 0xFFFF0000u);  // palette 3 colour 8
  EXPECT_EQ(hud_tile_colour(h.console, 3, 507), 0xFFFF0000u);
}

TEST(HudCapture, AScrollOffTheCellGridLeavesItInvalid) {
  HookHarness h;
  ASSERT_TRUE(h.start());
  std::unique_ptr<HudCapture> hud(new HudCapture());
  // Each pair breaks one axis: 20 is no multiple of 8, while 16 is and fails through its vertical
  // 3. A vertical scroll of 7 is the aligned one, as the wrap test shows.
  const uint16_t scrolls[][2] = {{20, 7}, {16, 3}};
  for (const auto& s : scrolls) {
    game_fixture_hud(h.console, s[0], s[1]);
    hud_capture(h.console, hud.get());
    EXPECT_EQ(hud->valid, 0) << s[0] << " " << s[1];
    EXPECT_EQ(hud->map[0], 0);
    EXPECT_EQ(hud->value, 0x123456) << "the values are read either way";
  }
}

TEST(HudCapture, TheMapWrapsAtItsWidth) {
  HookHarness h;
  ASSERT_TRUE(h.start());
  game_fixture_hud(h.console, 63 * 8, 7);  // column 63, then 0, 1, ...
  h.console->vdc.vram[63 + 64 * 4] = 0x1234;
  // Column 64 wraps to column 0 of the same map row, word 256. Simply counting on from word 319
  // would read word 320, the start of the next row.
  h.console->vdc.vram[0 + 64 * 4] = 0x2345;
  std::unique_ptr<HudCapture> hud(new HudCapture());
  hud_capture(h.console, hud.get());
  ASSERT_EQ(hud->valid, 1);
  EXPECT_EQ(hud->map[0], 0x1234);
  EXPECT_EQ(hud->map[1], 0x2345);
}

}  // namespace
