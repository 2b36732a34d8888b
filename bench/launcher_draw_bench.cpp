// One launcher pass's drawing at 1920 x 1080: the canvas, a logo glow tick
// and both text layers (the loop waits 4 ms between passes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "launch/launcher_draw.h"

static void BM_LauncherPass1080p(benchmark::State& st) {
  auto* s = (LauncherState*)calloc(1, sizeof(LauncherState));
  launcher_draw_backdrop(s);
  const int lw = 600, lh = 200;
  s->logo = (uint32_t*)malloc((size_t)lw * lh * 4);
  s->logo_width = lw;
  s->logo_height = lh;
  for (int i = 0; i < lw * lh; i++) s->logo[i] = (i % 7) ? 0xFFD0B080u : 0xFF000000u;
  LogoGlow glow{};
  launcher_make_logo_glow(&glow, s, 1920 * 4 / 10, 1080);
  std::vector<uint32_t> canvas(kCanvasWidth * kCanvasHeight), text(1920 * 1080), help(1920 * 1080);
  s->message = 1;
  s->typed = 20;
  for (auto _ : st) {
    launcher_draw_canvas(s, canvas.data());
    benchmark::DoNotOptimize(launcher_animate_logo_glow(&glow, s->tick));
    launcher_draw_text(s, text.data(), 1920, 1080, 0);
    launcher_draw_text(s, help.data(), 1920, 1080, 1);
    s->tick++;
  }

  launcher_free_logo_glow(&glow);
  free(s->logo);
  free(s);
}
BENCHMARK(BM_LauncherPass1080p)->Unit(benchmark::kMicrosecond);
