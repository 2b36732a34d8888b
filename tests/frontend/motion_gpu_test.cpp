// GPU smooth motion where no GPU renderer is: SDL's software renderer
// refuses the erase blend, so the path reports itself unusable and leaves
// nothing behind, and assembling is refused and counted.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "frontend/motion_gpu.h"
#include "tests/picture/hand_frame.h"

TEST(MotionGpu, TheSoftwareRendererLeavesThePathUnusable) {
  SDL_Surface* surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  GpuMotion g;
  EXPECT_EQ(motion_gpu_create(&g, renderer), 0);
  EXPECT_EQ(g.usable, 0);
  for (SDL_Texture* t : {g.frame, g.strips, g.cells, g.masks, g.layers[0], g.assembled, g.laid_out, g.overlays}) {
    EXPECT_EQ(t, nullptr);
  }
  EXPECT_EQ(g.uploaded.frame, -1);
  auto s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  EXPECT_EQ(motion_gpu_assemble(&g, s.get(), 4, 4), 0);
  EXPECT_EQ(g.refused, 1);
  EXPECT_EQ(g.assembled_images, 0);
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
}
