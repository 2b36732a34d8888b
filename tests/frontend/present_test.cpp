// Presentation paths: Sharp without integer scale makes whole-pixel blocks
// before the final fit; the launcher draws straight at an exact multiple and
// through a ceil-multiple target otherwise.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <vector>

#include "frontend/image_output.h"
#include "tests/frontend/crtfx_canvas.h"

namespace {

// Red steps by 37 per column, green by 53 per row and blue by both, modulo 256, so a pixel taken
// from the wrong column or row shows up as a wrong colour. Pixel 1,0 is 0xFF25000B. The odd steps
// repeat only after 256 columns or rows.
std::vector<uint32_t> distinct_pixels(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p[y * w + x] = 0xFF000000u | static_cast<uint32_t>(x * 37 & 0xFF) << 16 |
                     static_cast<uint32_t>(y * 53 & 0xFF) << 8 | static_cast<uint32_t>((x + 3 * y) * 11 & 0xFF);
    }
  }
  return p;
}

}  // namespace

// The ASSERT macros need a void function and leave only this one, so the calling test carries on
// after a failure here.
void crt_check_sharp_blocks(SDL_Renderer* renderer) {
  // TV aspect in 1000 x 700: a 1000 x 727 fit would be too tall, so the
  // rectangle is 847 x 700 and the factors are ceil(847/256) x ceil(700/242).
  const DisplaySettings settings = crt_settings(kCrtOff, 0, 0, 0, 0);
  OutputRect rect{};
  int fx = 0, fy = 0;
  // 847/256 is 3.31 and 700/242 is 2.89, which round up to 4 and 3.
  output_rect(1000, 700, 256, 242, 4, &settings, &rect, &fx, &fy);
  ASSERT_EQ(fx, 4);
  ASSERT_EQ(fy, 3);
  const std::vector<uint32_t> source = distinct_pixels(256, 242);
  PresentationState state{};
  const CrtPixels shown =
      crt_present_game(renderer, &state, 1000, 700, 256, 242, source.data(), 0, settings);
  ASSERT_EQ(shown.w, 1000);
  ASSERT_NE(state.game_prescale, nullptr);
  // The target is 1024 x 726, larger than the 847 x 700 rectangle on both axes, so the final fit
  // only shrinks.
  ASSERT_EQ(state.game_prescale_w, 256 * fx);
  ASSERT_EQ(state.game_prescale_h, 242 * fy);
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  // The pre-scale texture is bound for the read-back, then the earlier target is put back.
  SDL_SetRenderTarget(renderer, state.game_prescale);
  const CrtPixels blocks = crt_read_bound(renderer);
  SDL_SetRenderTarget(renderer, previous);
  ASSERT_EQ(blocks.w, 256 * fx);
  int bad = 0;
  for (int y = 0; y < blocks.h; ++y) {
    for (int x = 0; x < blocks.w; ++x) {
      // Integer division maps a whole block to one source pixel: 7,5 gives column 1, row 1, index
      // 257.
      const uint32_t want = source[(y / fy) * 256 + x / fx];
      // Alpha is masked off. Every mismatch is counted, but only the first five are printed.
      if ((blocks.at(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && bad++ < 5) {
        ADD_FAILURE() << "pre-scaled pixel " << x << "," << y << std::hex << ": " << blocks.at(x, y) << ", expected "
                      << want;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  // The fit lands in the rectangle with black bars beside it.
  EXPECT_EQ(shown.at(rect.x - 1, 350) & 0xFFFFFF, 0u);
  // Only source pixel 0,0 is black, so a non-black centre means the picture was drawn.
  EXPECT_NE(shown.at(rect.x + rect.w / 2, 350) & 0xFFFFFF, 0u);
  present_destroy(&state);
}

TEST(PresentGame, SharpWithoutIntegerScaleMakesWholePixelBlocks) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  crt_check_sharp_blocks(sw.renderer);
}

TEST(PresentLauncher, ExactMultipleDrawsStraightOtherwiseCeilMultipleTarget) {
  CrtSoftwareRenderer sw;
  ASSERT_NE(sw.renderer, nullptr) << SDL_GetError();
  const std::vector<uint32_t> canvas_pixels = distinct_pixels(kLauncherCanvasWidth, kLauncherCanvasHeight);
  SDL_Texture* canvas =
      crt_texture(sw.renderer, kLauncherCanvasWidth, kLauncherCanvasHeight, canvas_pixels.data(), 0);
  ASSERT_NE(canvas, nullptr);
  const DisplaySettings settings = crt_settings(kCrtOff, 0, 0, 0, 0);
  PresentationState state{};
  {
    CrtWindow window(sw.renderer, 1536, 864);
    const SDL_FRect rect{0.0f, 0.0f, 1536.0f, 864.0f};
    present_launcher(&state, sw.renderer, canvas, &rect, &settings);
    const CrtPixels p = window.read();
    ASSERT_EQ(p.w, 1536);
    // The state is fresh, so a null target shows that none was made for the exact factor of 2.
    EXPECT_EQ(state.launcher_prescale, nullptr);
    int bad = 0;
    // An odd step samples both the upper and lower rows of the doubled pixels.
    for (int y = 0; y < 864; y += 5) {
      for (int x = 0; x < 1536; ++x) {
        const uint32_t want = canvas_pixels[(y / 2) * kLauncherCanvasWidth + x / 2];
        if ((p.at(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && bad++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is not the canvas's nearest pixel";
        }
      }
    }
    EXPECT_EQ(bad, 0);
  }
  {
    CrtWindow window(sw.renderer, 1000, 600);
    const SDL_FRect rect{0.0f, 0.0f, 1000.0f, 600.0f};
    // 1000/768 and 600/432 both round up to 2, hence a target of 1536 x 864.
    present_launcher(&state, sw.renderer, canvas, &rect, &settings);
    EXPECT_NE(state.launcher_prescale, nullptr);
    EXPECT_EQ(state.launcher_prescale_w, 1536);
    EXPECT_EQ(state.launcher_prescale_h, 864);
  }
  // Smooth never pre-scales: the canvas is filtered straight into the rectangle.
  PresentationState smooth_state{};
  const DisplaySettings smooth = crt_settings(kCrtOff, 0, 1, 0, 0);
  {
    CrtWindow window(sw.renderer, 1000, 600);
    const SDL_FRect rect{0.0f, 0.0f, 1000.0f, 600.0f};
    present_launcher(&smooth_state, sw.renderer, canvas, &rect, &smooth);
    // This needs its own state, since the first one already holds a target.
    EXPECT_EQ(smooth_state.launcher_prescale, nullptr);
  }
  // Released while sw is still in scope.
  SDL_DestroyTexture(canvas);
  present_destroy(&state);
  present_destroy(&smooth_state);
}
