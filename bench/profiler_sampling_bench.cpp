// What sampling at 1 kHz costs the sampled thread: the same busy loop timed
// without and with the profiler thread sampling it (the signal, the copy of
// the registers and the stack). The bar is a slowdown of at most 3%.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>

#include "frontend/profiler.h"

namespace {

__attribute__((noinline)) uint64_t busy_work(uint64_t seed) {
  volatile uint64_t x = seed;
  for (int i = 0; i < 2000000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

void BM_BusyLoop(benchmark::State& state) {
  const bool sampled = state.range(0) != 0;
  PlatformSampler* sampler = nullptr;
  std::unique_ptr<Profiler> profiler(new Profiler());
  if (sampled) {
    sampler = platform_sampler_create();
    if (sampler == nullptr) {
      state.SkipWithError("no sampler");
      return;
    }
    const ProfilerPlatform platform = platform_sampler_interface(sampler);
    if (profiler_init(profiler.get(), &platform, kProfileSamples) != 0) {
      state.SkipWithError("no store");
      platform_sampler_destroy(sampler);
      return;
    }
    profiler->thread = SDL_CreateThread(profiler_thread_main, "profiler", profiler.get());
  }
  uint64_t sum = 0;
  for (auto _ : state) sum += busy_work(sum);
  benchmark::DoNotOptimize(sum);
  if (sampled) {
    profiler->stop.store(1);
    SDL_WaitThread(profiler->thread, nullptr);
    profiler->thread = nullptr;
    state.counters["samples"] = profiler->sample_count.load();
    profiler_free(profiler.get());
    platform_sampler_destroy(sampler);
  }
}

BENCHMARK(BM_BusyLoop)->Arg(0)->Arg(1)->ArgName("sampled")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
