// Host-time cost of composing a squeezed Fill layout at 4x from a 1x frame,
// with its HUD background (the prep thread does this for every frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "picture/layout.h"

namespace {

void BM_LayoutComposeFill4x(benchmark::State& st) {
  constexpr int w = 336, h = 242;
  std::vector<uint32_t> frame(w * h);
  for (int i = 0; i < w * h; ++i) frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  auto s = std::make_unique<ViewState>();
  std::memset(s.get(), 0, sizeof(ViewState));
  s->kind = 1;
  ViewLayout l;
  if (!layout_build(kCropFill, s.get(), w, h, &l)) st.SkipWithError("no layout");
  l.hud_colour = 14;
  std::vector<uint32_t> out(static_cast<size_t>(l.out_width) * 4 * l.out_height * 4);
  for (auto _ : st) {
    layout_compose(frame.data(), w, 1, &l, out.data(), 4);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LayoutComposeFill4x)->Unit(benchmark::kMicrosecond);

}  // namespace
