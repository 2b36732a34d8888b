// The sampling profiler's store and its sampling loop.
#include "frontend/profiler.h"

#include <cstdlib>
#include <cstring>

// Fills a fixed store of stack samples from a sampling thread, after setup and before teardown.
// Setup zeroes the store, counters and report tables; the loop then writes one fixed-size slot per
// successful tick. It raises sample_count only once a slot is complete, so a reader that acquires
// the count sees whole samples below it. Teardown frees the array the loop writes to, so the
// thread must have ended first.
int profiler_init(Profiler* profiler, const ProfilerPlatform* platform, int32_t capacity) {
  if (capacity < 1) return -1;
  uint64_t* samples =
      static_cast<uint64_t*>(std::calloc(static_cast<size_t>(capacity) * kProfileDepth, sizeof(uint64_t)));
  if (samples == nullptr) return -1;
  profiler->samples = samples;
  profiler->capacity = capacity;
  profiler->sample_count.store(0);
  profiler->stop.store(0);
  profiler->platform = *platform;
  profiler->thread = nullptr;
  profiler->entries = nullptr;
  profiler->entry_count = profiler->entry_capacity = 0;
  profiler->unknown_entry = -1;
  profiler->cache = ProfileAddressCache{};
  profiler->names = ProfileNameTable{};
  profiler->lines = nullptr;
  profiler->line_count = 0;
  profiler->line_cache = ProfileAddressCache{};
  profiler->start_ns = platform->now_ns(platform->ctx);
  profiler->end_ns = profiler->start_ns;
  return 0;
}

// Pointers are nulled after the frees, so a second call frees only nulls, and
// profiler_write_report returns at once on the null samples.
void profiler_free(Profiler* profiler) {
  std::free(profiler->samples);
  std::free(profiler->entries);
  std::free(profiler->cache.addresses);
  std::free(profiler->cache.indices);
  std::free(profiler->names.slots);
  std::free(profiler->lines);
  std::free(profiler->line_cache.addresses);
  std::free(profiler->line_cache.indices);
  profiler->samples = nullptr;
  profiler->capacity = 0;
  profiler->entries = nullptr;
  profiler->entry_count = profiler->entry_capacity = 0;
  profiler->cache = ProfileAddressCache{};
  profiler->names = ProfileNameTable{};
  profiler->lines = nullptr;
  profiler->line_count = 0;
  profiler->line_cache = ProfileAddressCache{};
}

int profiler_thread_main(void* context) {
  Profiler* profiler = static_cast<Profiler*>(context);
  const ProfilerPlatform& p = profiler->platform;
  int32_t count = profiler->sample_count.load(std::memory_order_relaxed);
  while (profiler->stop.load(std::memory_order_acquire) == 0 && count < profiler->capacity) {
    p.wait_tick(p.ctx);
    // Stop may be set during the wait; checking again avoids taking one more sample after the
    // request.
    if (profiler->stop.load(std::memory_order_acquire) != 0) break;
    uint64_t* slot = profiler->samples + static_cast<size_t>(count) * kProfileDepth;
    const int got = p.sample(p.ctx, slot, kProfileDepth);
    if (got < 0) break;  // the sampled thread is gone
    if (got == 0) {
      // No stack this time: the slot stays free (and zeroed) for the next tick.
      std::memset(slot, 0, sizeof(uint64_t) * kProfileDepth);
      continue;
    }
    // With got at 5, addresses 5 to 23 are zeroed, and the report's walk ends at the first zero. A
    // got of 24 or more leaves nothing to clear.
    for (int k = got < kProfileDepth ? got : kProfileDepth; k < kProfileDepth; ++k) slot[k] = 0;
    profiler->sample_count.store(++count, std::memory_order_release);
  }
  return 0;
}
