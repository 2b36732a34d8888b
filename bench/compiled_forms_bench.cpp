// The forms test program run frame by frame through the test emitter's
// compiled units (both styles) and through the interpreter alone: frames per
// second of each, and the speed-up of compiled code over the interpreter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiled/compiled_lookup.h"
#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "game/hook_dispatch.h"
#include "tests/support/emitter.h"

EMITTED_SET(emitted_cforms_opt)
EMITTED_SET(emitted_cforms_unopt)

namespace {

Console* make_forms_console(CodeLookupFn lookup) {
  std::string error;
  EmitPlan plan;
  ProgramImage image;
  if (!emitter_read_plan(std::string(QUILLRUN_SOURCE_DIR) + "/tests/compiled/emit/cforms.emit", &plan, &error) ||
      !program_image_load(&image, plan.program.c_str(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  auto* c = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  for (const EmitBank& b : plan.banks) {
    if (b.bank < 0) rom_load(c, &image.bytes[static_cast<size_t>(b.image_bank) * 8192], 8192);
  }
  auto* unit = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));
  cdunit_prepare(unit, nullptr, c);
  c->cd_unit = unit;
  console_reset(c);
  auto place = [&](int image_bank, int bank) {
    for (uint32_t o = 0; o < 8192; ++o) {
      bus_write(c, static_cast<uint32_t>(bank) << 13 | o, image.bytes[static_cast<size_t>(image_bank) * 8192 + o]);
    }
  };
  for (const EmitBank& b : plan.banks) {
    if (b.bank >= 0) place(b.image_bank, b.bank);
  }
  for (const EmitCopy& k : plan.copies) place(k.image_bank, k.bank);
  c->code_lookup = lookup;
  return c;
}

void free_console(Console* c) {
  console_teardown(c);
  std::free(c);
}

void BM_FormsFrames(benchmark::State& state, CodeLookupFn lookup, bool game_hook) {
  Console* c = make_forms_console(lookup);
  // The game-knowledge step hook as start-up installs it, with this build's tables.
  if (game_hook) {
    hook_install_data(game_data_product());
    c->step_hook = hook_dispatch;
  }
  for (auto _ : state) benchmark::DoNotOptimize(console_run_frame(c));
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
  free_console(c);
}
BENCHMARK_CAPTURE(BM_FormsFrames, compiled, emitted_cforms_opt::compiled_code_lookup, false);
BENCHMARK_CAPTURE(BM_FormsFrames, compiled_with_game_hook, emitted_cforms_opt::compiled_code_lookup, true);
BENCHMARK_CAPTURE(BM_FormsFrames, compiled_unoptimized, emitted_cforms_unopt::compiled_code_lookup, false);
BENCHMARK_CAPTURE(BM_FormsFrames, interpreted, nullptr, false);

// Both in one iteration, so that the ratio is measured on the same machine
// state: interpreted time over compiled time for the same 60 frames.
void BM_FormsSpeedup(benchmark::State& state) {
  Console* compiled = make_forms_console(emitted_cforms_opt::compiled_code_lookup);
  Console* interpreted = make_forms_console(nullptr);
  double compiled_s = 0, interpreted_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 60; ++f) console_run_frame(compiled);
    auto t1 = std::chrono::steady_clock::now();
    for (int f = 0; f < 60; ++f) console_run_frame(interpreted);
    auto t2 = std::chrono::steady_clock::now();
    compiled_s += std::chrono::duration<double>(t1 - t0).count();
    interpreted_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["speedup"] = compiled_s > 0 ? interpreted_s / compiled_s : 0;
  free_console(compiled);
  free_console(interpreted);
}
BENCHMARK(BM_FormsSpeedup)->Unit(benchmark::kMillisecond);

}  // namespace
