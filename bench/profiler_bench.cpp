// The profile report over a full store: 200,000 samples of 24 addresses,
// 5,000 distinct functions (ten addresses each), named by the fake
// symbolizer. The bar is under 2 s on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "frontend/profiler.h"
#include "tests/support/profiler_fake.h"

namespace {

// Times the report alone, on a sample store filled by hand instead of by a sampling thread. One
// pseudo-random set of addresses is made up front and copied into a new profiler for each pass
// with the clock stopped, so every report starts from equal data.
constexpr uint64_t kFunctionBytes = 4096;
constexpr uint64_t kFunctions = 5000;

void BM_ReportFullStore(benchmark::State& state) {
  FakeProfilerSystem fake;
  fake.name_block = kFunctionBytes;
  const ProfilerPlatform platform = fake_profiler_platform(&fake);
  std::vector<uint64_t> master(static_cast<size_t>(kProfileSamples) * kProfileDepth);
  uint64_t x = 88172645463325252ull;
  for (uint64_t& a : master) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Functions count from 1, so no address is zero. A remainder of 0 with a second draw of 9
    // gives 4096 + 160 = 4256, still inside the function's 4096 bytes.
    const uint64_t function = 1 + x % kFunctions;
    a = function * kFunctionBytes + 16 * (1 + (x >> 32) % 10);
  }
  FILE* out = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Profiler> profiler(new Profiler());
    if (profiler_init(profiler.get(), &platform, kProfileSamples) != 0) {
      state.SkipWithError("out of memory");
      break;
    }
    std::memcpy(profiler->samples, master.data(), master.size() * sizeof(uint64_t));
    // The copy does not set the count, so it is stored separately.
    profiler->sample_count.store(kProfileSamples);
    state.ResumeTiming();
    profiler_report_to(profiler.get(), out);
    benchmark::DoNotOptimize(profiler->entry_count);
    state.PauseTiming();
    profiler_free(profiler.get());
    state.ResumeTiming();
  }
  std::fclose(out);
}

BENCHMARK(BM_ReportFullStore)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
