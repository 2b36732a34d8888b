// Whole console frames per second in the interpreter, on a program that keeps
// the CPU, VDC, PSG and timer busy; reported as a multiple of real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"

static void BM_ConsoleFrames(benchmark::State& state) {
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin";
  if (!console || rom_load_file(console, path.c_str()) != 0) {
    state.SkipWithError("busy.bin not found");
    std::free(console);
    return;
  }
  console_reset(console);
  int64_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(console_run_frame(console));
    ++frames;
  }
  state.SetItemsProcessed(frames);
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  console_teardown(console);
  std::free(console);
}
BENCHMARK(BM_ConsoleFrames)->Unit(benchmark::kMillisecond);
