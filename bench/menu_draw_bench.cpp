// The options menu is drawn on the window thread every pass while it is open:
// the three-panel KEYBOARD view on the launcher's 384 x 216 canvas.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/menu.h"
#include "frontend/menu_draw.h"
#include "frontend/settings_values.h"

static void BM_MenuDrawKeyboardView(benchmark::State& state) {
  DisplayModeList modes{};
  const VolumeSettings volumes{100, 100, 100, 100, 100, 1};
  const DisplaySettings display = settings_display_defaults();
  MenuState menu{};
  menu_init(&menu, &volumes, 0, 1, &kDefaultBindings, &display, &modes);
  menu.page = kMenuKeyboard;
  menu.main_cursor = 4;
  std::vector<uint32_t> canvas(384 * 216);
  for (auto _ : state) {
    std::fill(canvas.begin(), canvas.end(), 0u);
    menu_draw(&menu, canvas.data(), 384, 216, 384, 1);
    benchmark::DoNotOptimize(canvas.data());
  }
}
BENCHMARK(BM_MenuDrawKeyboardView)->Unit(benchmark::kMicrosecond);
