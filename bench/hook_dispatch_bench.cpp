// The game-knowledge step hook on the per-instruction path: a console frame
// with no step hook, with hook_dispatch and the product's (empty) tables, and
// with hook_dispatch and every fixture table. Two workloads: the busy card
// program, and a loop run from CD RAM bank $80 at $4000 that is full of the
// opcodes the fade hook looks at. The bar: the hook costs at most 10 % of a
// busy frame and 15 % of a CD-RAM frame. An empty step hook shows what the
// console's hooked stepping costs by itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "game/hook_dispatch.h"
#include "game/object_tracker.h"
#include "tests/support/game_fixture.h"

namespace {

enum HookSetting { kNoHook = 0, kProductTables = 1, kFixtureTables = 2, kEmptyHook = 3 };

void empty_hook(Console*, int) {}

GameFixtureData& fixture_tables() {
  static GameFixtureData fixture;
  static bool loaded = false;
  if (!loaded) {
    std::string error;
    if (!game_fixture_data(&fixture, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    loaded = true;
  }
  return fixture;
}

Console* make_console(const char* program, bool cd_unit) {
  auto* c = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  const std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/" + program + ".bin";
  if (c == nullptr || rom_load_file(c, path.c_str()) != 0) {
    std::fprintf(stderr, "%s not found\n", path.c_str());
    std::exit(1);
  }
  if (cd_unit) {
    auto* unit = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));
    cdunit_prepare(unit, nullptr, c);
    c->cd_unit = unit;
  }
  console_reset(c);
  return c;
}

void BM_HookFrames(benchmark::State& state, const char* program, bool cd_unit) {
  const auto setting = static_cast<HookSetting>(state.range(0));
  Console* c = make_console(program, cd_unit);
  hook_install_data(setting == kFixtureTables ? &fixture_tables().data : game_data_product());
  // Start-up sets the object tracker whenever it installs the hook.
  static ObjectTracker tracker;
  object_tracker_reset(&tracker);
  const bool game_hook = setting == kProductTables || setting == kFixtureTables;
  object_tracker = game_hook ? &tracker : nullptr;
  if (game_hook) c->step_hook = hook_dispatch;
  if (setting == kEmptyHook) c->step_hook = empty_hook;
  // Past the program's set-up.
  for (int i = 0; i < 4; ++i) console_run_frame(c);
  for (auto _ : state) benchmark::DoNotOptimize(console_run_frame(c));
  state.SetItemsProcessed(state.iterations());
  const char* const labels[] = {"no step hook", "product tables", "fixture tables", "empty step hook"};
  state.SetLabel(labels[setting]);
  hook_install_data(nullptr);
  object_tracker = nullptr;
  console_teardown(c);
  std::free(c);
}

// On a loaded machine the fastest of several repetitions is the figure to compare.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK_CAPTURE(BM_HookFrames, busy, "busy", false)->Arg(kNoHook)->Arg(kProductTables)->Arg(kFixtureTables)
    ->Arg(kEmptyHook)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookFrames, cd_ram_loop, "cdloop", true)->Arg(kNoHook)->Arg(kProductTables)
    ->Arg(kFixtureTables)->Arg(kEmptyHook)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
