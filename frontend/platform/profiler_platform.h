// What the sampling profiler needs of the system: a sampler that reads the
// sampled thread's call stack once per tick, a clock, and a symbolizer that
// turns addresses into function names and "file:line" texts once sampling
// has ended. The Linux layer implements it; tests use a fake.
#pragma once
#include <cstddef>
#include <cstdint>

struct ProfilerPlatform {
  void* ctx;
  // Monotonic time in nanoseconds.
  uint64_t (*now_ns)(void* ctx);
  // Waits until the next sampling tick (one per millisecond).
  void (*wait_tick)(void* ctx);
  // Reads the sampled thread's stack into up to max addresses, innermost
  // first: the count read (above 0), 0 when no stack was read this time, or
  // -1 when the thread is gone.
  int (*sample)(void* ctx, uint64_t* addresses, int max);
  // Called on the reporting thread after sampling has ended, around the
  // lookups below (either may be null).
  void (*symbols_begin)(void* ctx);
  void (*symbols_end)(void* ctx);
  // The function holding an address ("ns::Class::method"), written into out:
  // 1, or 0 when no name is known.
  int (*function_name)(void* ctx, uint64_t address, char* out, size_t size);
  // The source line of an address as "file.cpp:123": 1, or 0 when unknown.
  int (*source_line)(void* ctx, uint64_t address, char* out, size_t size);
};

// The system's sampler: the thread that creates it is the one sampled.
struct PlatformSampler;

// Notes the calling thread (its id and its stack's range) and installs the
// signal handler that copies its registers and a bounded part of its stack.
// Null when that cannot be done.
PlatformSampler* platform_sampler_create();

// The interface over a sampler: sampling by a signal round trip, a monotonic
// clock with absolute one-millisecond ticks, and names and lines from the
// program's unwind and debug tables (looked up only after sampling ended).
ProfilerPlatform platform_sampler_interface(PlatformSampler* sampler);

// After the profiler thread ended: the handler removed and everything freed.
void platform_sampler_destroy(PlatformSampler* sampler);
