// Time per present of each CRT effect on the opengl renderer (Mesa's
// software GL here), at 1080p and at 4K: a 256 x 242 game frame presented
// with the default display settings (Sharp, TV aspect) into a render target
// of the output's size, finished by reading one pixel back so that the GL
// work is inside the measured time.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <vector>

#include "frontend/present.h"
#include "frontend/settings_values.h"

namespace {

struct GlRenderer {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  GlRenderer() {
    if (!SDL_Init(SDL_INIT_VIDEO)) return;
    window = SDL_CreateWindow("crt bench", 64, 64, SDL_WINDOW_HIDDEN);
    if (window != nullptr) renderer = SDL_CreateRenderer(window, "opengl");
  }
};

GlRenderer& gl() {
  static GlRenderer g;
  return g;
}

void BM_Present(benchmark::State& state) {
  SDL_Renderer* renderer = gl().renderer;
  if (renderer == nullptr) {
    state.SkipWithError("no opengl renderer");
    return;
  }
  const int effect = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  std::vector<uint32_t> pixels(256 * 242);
  for (int y = 0; y < 242; ++y) {
    for (int x = 0; x < 256; ++x) pixels[y * 256 + x] = 0xFF000000u | ((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8;
  }
  SDL_Texture* frame =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 512, 242);
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (frame == nullptr || target == nullptr) {
    state.SkipWithError("textures could not be created");
    return;
  }
  const SDL_Rect rect{0, 0, 256, 242};
  SDL_UpdateTexture(frame, &rect, pixels.data(), 256 * 4);
  DisplaySettings settings = settings_display_defaults();
  settings.crt = effect;
  PresentationState present{};
  SDL_SetRenderTarget(renderer, target);
  const SDL_Rect one{width / 2, height / 2, 1, 1};
  for (auto _ : state) {
    present_game_frame(&present, renderer, frame, 256, 242, 1, 4, &settings);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, &one);
    if (read != nullptr) SDL_DestroySurface(read);
  }
  SDL_SetRenderTarget(renderer, nullptr);
  present_destroy(&present);
  SDL_DestroyTexture(target);
  SDL_DestroyTexture(frame);
}

void effects(benchmark::internal::Benchmark* b) {
  for (int effect = 0; effect < 8; ++effect) {
    b->Args({effect, 1920, 1080});
    b->Args({effect, 3840, 2160});
  }
  b->ArgNames({"crt", "w", "h"});
}

BENCHMARK(BM_Present)->Apply(effects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
