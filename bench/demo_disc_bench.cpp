// Whole console frames per second in the interpreter on the demo disc booted
// through the synthetic BIOS: frames 600-1,200, after the boot and the first
// sector reads, where the demo draws, scrolls and plays tones. Each iteration
// sets up a fresh console and runs the first 600 frames untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"

static constexpr int kWarmFrames = 600;
static constexpr int kTimedFrames = 600;

static void BM_DemoDiscFrames(benchmark::State& state) {
  const std::string cue = std::string(QUILLRUN_DEMO_DIR) + "/demo.cue";
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
    if (!console || console_setup(console, nullptr, cue.c_str()) != 0) {
      state.SkipWithError("the demo disc could not be set up");
      if (console) console_teardown(console);
      std::free(console);
      return;
    }
    console_reset(console);
    bool ok = true;
    for (int f = 0; f < kWarmFrames && ok; ++f) ok = console_run_frame(console) == 1;
    state.ResumeTiming();
    for (int f = 0; f < kTimedFrames && ok; ++f) ok = console_run_frame(console) == 1;
    state.PauseTiming();
    console_teardown(console);
    std::free(console);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("a frame of the demo disc did not finish");
      return;
    }
    frames += kTimedFrames;
  }
  state.SetItemsProcessed(frames);
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoDiscFrames)->Unit(benchmark::kMillisecond);
