// CRT effects read back from SDL's software renderer: the scanline profiles,
// the mask tints and periods, the re-added image, the glow's halo and the
// mask anchor shared by the game image and the overlay. The profile checks
// run on opengl too (crtfx_xvfb_test.cpp).
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>

#include "tests/frontend/crtfx_canvas.h"

namespace {

constexpr int kGrey = 160;

int level(double v) { return static_cast<int>(std::lround(v)); }

// The smallest vertical period of column x over the first rows.
int column_period(const CrtPixels& p, int x, int rows) {
  for (int period = 1; period <= 16; ++period) {
    bool same = true;
    for (int y = 0; y + period < rows && same; ++y) same = p.at(x, y) == p.at(x, y + period);
    if (same) return period;
  }
  return 0;
}

// Which tint a pixel of a grey image carries under the aperture mask.
int tint_of(uint32_t p) {
  const int r = crt_red(p), g = crt_green(p), b = crt_blue(p);
  if (r > g && r > b) return 0;
  if (g > r && g > b) return 1;
  if (b > r && b > g) return 2;
  return -1;
}

}  // namespace

void crt_check_scanline_profiles(SDL_Renderer* renderer, int tolerance) {
  struct Case {
    int src_w, src_h, brightness, filter;
  };
  // Sharp without integer scale goes through the pre-scale target first.
  const Case cases[] = {{320, 240, 0, 1}, {320, 240, 1, 0}, {512, 242, 0, 0}, {512, 242, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src_w << "x" << c.src_h << " brightness " << c.brightness << " filter "
                                    << c.filter);
    PresentationState state{};
    const int h = kScanlineRows * c.src_h;
    const CrtPixels p = crt_present_game(renderer, &state, 64, h, c.src_w, c.src_h, nullptr, crt_grey(kGrey),
                                         crt_settings(kCrtScanlines, c.brightness, c.filter, 2, 0));
    ASSERT_EQ(p.h, h);
    const double readd = kReaddAlpha[c.brightness] * kGrey;
    int bad = 0;
    for (int y = 0; y < h; ++y) {
      const int want = level(kGrey * kScanlineProfile[c.brightness][y % kScanlineRows] / 255.0 + readd);
      for (int x : {0, 31, 63}) {
        const uint32_t px = p.at(x, y);
        for (int got : {crt_red(px), crt_green(px), crt_blue(px)}) {
          if (std::abs(got - want) > tolerance && bad++ < 5) {
            ADD_FAILURE() << "row " << y << " column " << x << ": " << got << ", expected " << want;
          }
        }
      }
    }
    EXPECT_EQ(bad, 0);
    present_destroy(&state);
  }
}

void crt_check_short_rect_keeps_mask(SDL_Renderer* renderer, int tolerance) {
  // 200 rows for 240 source lines: under 3 rows a line, so no scanlines, but
  // the aperture mask's three tints cycle from the rectangle's left edge.
  PresentationState state{};
  const CrtPixels p = crt_present_game(renderer, &state, 90, 200, 320, 240, nullptr, crt_grey(kGrey),
                                       crt_settings(kCrtLinesMask, 0, 1, 2, 0));
  ASSERT_EQ(p.w, 90);
  const double readd = kReaddAlpha[0] * kGrey;
  int bad = 0;
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 90; ++x) {
      const uint8_t* tint = kMaskColours[0][x % 3];
      const uint32_t px = p.at(x, y);
      const int got[3] = {crt_red(px), crt_green(px), crt_blue(px)};
      for (int ch = 0; ch < 3; ++ch) {
        const int want = level(kGrey * tint[ch] / 255.0 + readd);
        if (std::abs(got[ch] - want) > tolerance && bad++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << got[ch] << ", expected " << want;
        }
      }
    }
  }
  EXPECT_EQ(bad, 0);
  present_destroy(&state);
}

void crt_check_glow_readd_without_mask(SDL_Renderer* renderer, int tolerance) {
  // Glow: scanlines, no mask, the image added back at half the usual alpha,
  // and a bloom. On a uniform field the bloom is the squared quarter image
  // (grey^2 / 255), halved and summed back to the same level, added at the
  // glow alpha.
  for (int brightness : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "brightness " << brightness);
    PresentationState state{};
    const int h = kScanlineRows * 240;
    const CrtPixels p = crt_present_game(renderer, &state, 320, h, 320, 240, nullptr, crt_grey(kGrey),
                                         crt_settings(kCrtGlow, brightness, 1, 2, 0));
    ASSERT_EQ(p.h, h);
    const double readd = kReaddAlpha[brightness] * 0.5 * kGrey;
    const double glow = kGlowAlpha[brightness] * kGrey * kGrey / 255.0;
    int bad = 0;
    for (int y = h / 10; y < h * 9 / 10; ++y) {
      const int want = level(kGrey * kScanlineProfile[brightness][y % kScanlineRows] / 255.0 + readd + glow);
      for (int x : {40, 160, 250}) {
        const uint32_t px = p.at(x, y);
        if (crt_red(px) != crt_green(px) || crt_green(px) != crt_blue(px)) {
          if (bad++ < 5) ADD_FAILURE() << "tinted pixel at " << x << "," << y;
        } else if (std::abs(crt_red(px) - want) > tolerance && bad++ < 5) {
          ADD_FAILURE() << "row " << y << " column " << x << ": " << crt_red(px) << ", expected " << want;
        }
      }
    }
    EXPECT_EQ(bad, 0);
    present_destroy(&state);
  }
}

TEST(CrtfxPatterns, ScanlineProfilesPerRowOfEachLine) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  crt_check_scanline_profiles(sw.renderer, 1);
}

TEST(CrtfxPatterns, ShortRectangleKeepsItsMaskWithoutScanlines) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  crt_check_short_rect_keeps_mask(sw.renderer, 1);
}

TEST(CrtfxPatterns, SlotAndShadowCellsDoubleOnTallOutputs) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  struct Case {
    int crt, src_h, height, period;
  };
  // Source lines above a third of the height: no scanlines, only the mask.
  const Case cases[] = {{kCrtSlotMask, 500, 1259, 4},
                        {kCrtSlotMask, 500, 1260, 8},
                        {kCrtGlowSlot, 500, 1260, 8},
                        {kCrtShadowMask, 700, 1999, 4},
                        {kCrtShadowMask, 700, 2000, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "crt " << c.crt << " height " << c.height);
    PresentationState state{};
    const CrtPixels p = crt_present_game(sw.renderer, &state, 48, c.height, 512, c.src_h, nullptr, crt_grey(kGrey),
                                         crt_settings(c.crt, 0, 1, 2, 0));
    ASSERT_EQ(p.h, c.height);
    EXPECT_EQ(column_period(p, 0, 400), c.period);
    present_destroy(&state);
  }
  // The slot's dark rows: row 3 of the cell in its left half, row 1 in its right.
  PresentationState state{};
  const CrtPixels p = crt_present_game(sw.renderer, &state, 48, 1000, 512, 500, nullptr, crt_grey(kGrey),
                                       crt_settings(kCrtSlotMask, 0, 1, 2, 0));
  ASSERT_EQ(p.h, 1000);
  EXPECT_LT(crt_red(p.at(0, 3)), crt_red(p.at(0, 2)));
  EXPECT_EQ(crt_red(p.at(0, 1)), crt_red(p.at(0, 2)));
  EXPECT_LT(crt_red(p.at(3, 1)), crt_red(p.at(3, 2)));
  EXPECT_EQ(crt_red(p.at(3, 3)), crt_red(p.at(3, 2)));
  present_destroy(&state);
}

TEST(CrtfxGlow, ReaddsAtHalfAlphaWithoutMaskAndHalosABrightSquare) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  crt_check_glow_readd_without_mask(sw.renderer, 2);

  // A white square on black: the glow lights the black beside it, the plain
  // scanlines do not.
  std::vector<uint32_t> square(320 * 240, 0xFF000000u);
  for (int y = 100; y < 140; ++y) {
    for (int x = 140; x < 180; ++x) square[y * 320 + x] = 0xFFFFFFFFu;
  }
  PresentationState state{};
  const CrtPixels glow =
      crt_present_game(sw.renderer, &state, 640, 480, 320, 240, square.data(), 0, crt_settings(kCrtGlow, 0, 1, 2, 0));
  const CrtPixels plain = crt_present_game(sw.renderer, &state, 640, 480, 320, 240, square.data(), 0,
                                           crt_settings(kCrtScanlines, 0, 1, 2, 0));
  ASSERT_EQ(glow.w, 640);
  ASSERT_EQ(plain.w, 640);
  const int beside_x = 360 + 12, beside_y = 240;
  EXPECT_EQ(crt_red(plain.at(beside_x, beside_y)), 0);
  EXPECT_GT(crt_red(glow.at(beside_x, beside_y)), 4);
  // The halo fades with distance and leaves the far corner black.
  EXPECT_GT(crt_red(glow.at(beside_x, beside_y)), crt_red(glow.at(beside_x + 40, beside_y)));
  EXPECT_EQ(crt_red(glow.at(10, 10)), 0);
  // The chain's targets follow the render output: T1 is half of it.
  EXPECT_EQ(state.glow_w, 320);
  EXPECT_EQ(state.glow_h, 240);
  present_destroy(&state);
}

TEST(CrtfxAnchor, OverlayMaskColumnsLineUpWithTheGameImage) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  PresentationState state{};
  const DisplaySettings settings = crt_settings(kCrtLinesMask, 0, 1, 0, 0);
  SDL_Texture* game = crt_texture(sw.renderer, 256, 242, nullptr, crt_grey(kGrey));
  SDL_Texture* menu = crt_texture(sw.renderer, 100, 20, nullptr, crt_grey(kGrey));
  ASSERT_NE(game, nullptr);
  ASSERT_NE(menu, nullptr);
  CrtPixels p;
  {
    CrtWindow window(sw.renderer, 702, 400);
    ASSERT_NE(window.target, nullptr);
    present_game_frame(&state, sw.renderer, game, 256, 242, 1, 4, &settings);
    // 484 x 400 centred in 702: the game image starts at column 109.
    ASSERT_EQ(state.game_x, 109.0f);
    const SDL_FRect box{200.0f, 50.0f, 300.0f, 100.0f};
    present_overlay(&state, sw.renderer, menu, 100, 20, 20, &box, &settings);
    p = window.read();
  }
  ASSERT_EQ(p.w, 702);
  int bad = 0;
  for (int y : {100, 300}) {  // inside the overlay, then the game image below it
    for (int x = 200; x < 500; ++x) {
      const int want = (x - 109) % 3;
      if (tint_of(p.at(x, y)) != want && bad++ < 5) {
        ADD_FAILURE() << "column " << x << " row " << y << ": tint " << tint_of(p.at(x, y)) << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(state.overlay_w, 300);
  EXPECT_EQ(state.overlay_h, 100);
  SDL_DestroyTexture(game);
  SDL_DestroyTexture(menu);
  present_destroy(&state);
}

TEST(CrtfxTables, MaskTexelsFollowTheirCells) {
  // Slot: the factor darkens row 3 of the left half and row 1 of the right,
  // rounded to the nearest level; shadow: pairs of rows shifted by 3 columns.
  EXPECT_EQ(crtfx_mask_texel(kMaskSlot, 0, 0, 3), 0xFFB87F7Fu);  // 255, 176 x 0.72 -> 184, 127
  EXPECT_EQ(crtfx_mask_texel(kMaskSlot, 0, 0, 1), 0xFFFFB0B0u);
  EXPECT_EQ(crtfx_mask_texel(kMaskSlot, 1, 4, 1), 0xFFA4D1A4u);  // 200, 255 x 0.82 -> 164, 209
  const int shadow_rows[2][6] = {{0, 0, 1, 1, 2, 2}, {1, 2, 2, 0, 0, 1}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint8_t* c = kMaskColours[0][shadow_rows[y / 2][x]];
      const uint32_t want = 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | c[1] << 8 | c[2];
      EXPECT_EQ(crtfx_mask_texel(kMaskShadow, 0, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(crtfx_mask_kind(kCrtScanlines), kMaskNone);
  EXPECT_EQ(crtfx_mask_kind(kCrtGlow), kMaskNone);
  EXPECT_EQ(crtfx_mask_kind(kCrtGlowMask), kMaskAperture);
}
