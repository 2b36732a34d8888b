// The sampling profiler (VUD_PROFILE): a thread samples the window thread's
// call stack once a millisecond into a fixed store; at exit the samples are
// turned into a report of the hottest functions (self and total) and source
// lines. The system's part (reading another thread's stack, names and
// lines) is behind ProfilerPlatform.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "frontend/platform/profiler_platform.h"

struct SDL_Thread;

constexpr int32_t kProfileSamples = 200000;
constexpr int kProfileDepth = 24;  // addresses per sample, zero-terminated when shorter
constexpr int kProfileNameSize = 96;
constexpr int kProfileCacheBits = 18;
constexpr int32_t kProfileCacheSlots = 1 << kProfileCacheBits;
// The cache takes no new address past three quarters full: a full open
// table has no free slot for a probe to end on.
constexpr int32_t kProfileCacheLimit = kProfileCacheSlots / 4 * 3;
constexpr int32_t kProfileLineMax = 4096;
constexpr int kProfileLineSize = 160;
constexpr int kProfileReportLines = 40;

struct ProfileEntry {
  char name[kProfileNameSize];
  int32_t self;
  int32_t total;
  int32_t last_sample;  // the last sample that counted it, -1 initially
};

struct ProfileLine {
  char text[kProfileLineSize];
  int32_t count;
};

// Open addressing over 2^18 slots of (address, entry index).
struct ProfileAddressCache {
  uint64_t* addresses;
  int32_t* indices;  // index + 1; 0 marks an empty slot
  int32_t used;
};

// Names to entries, so that an address of a known function finds its entry
// without a search through every entry.
struct ProfileNameTable {
  int32_t* slots;  // entry index + 1; 0 empty
  int32_t size;    // a power of two
};

struct Profiler {
  uint64_t* samples;  // capacity x kProfileDepth, allocated zeroed
  int32_t capacity;
  std::atomic<int32_t> sample_count;
  std::atomic<int32_t> stop;
  uint64_t start_ns;
  uint64_t end_ns;
  ProfilerPlatform platform;
  SDL_Thread* thread;  // null when the thread was not started (or runs elsewhere)

  // Built by the report.
  ProfileEntry* entries;
  int32_t entry_count;
  int32_t entry_capacity;
  int32_t unknown_entry;  // the shared "?" entry, -1 until needed
  ProfileAddressCache cache;
  ProfileNameTable names;
  ProfileLine* lines;
  int32_t line_count;
  ProfileAddressCache line_cache;  // first addresses to source-line indices
};

// Allocates a zeroed store of capacity samples and notes the start time.
// 0, or -1 (nothing allocated) when memory is short.
int profiler_init(Profiler* profiler, const ProfilerPlatform* platform, int32_t capacity);

// Frees the store and everything the report built.
void profiler_free(Profiler* profiler);

// The sampling loop (the profiler thread's body; context is the Profiler):
// one sample per tick until the stop flag is set, the sampled thread is gone
// or the store is full. Returns 0.
int profiler_thread_main(void* context);

// The entry index of the function holding address (a name of "?" when the
// symbolizer knows none), through the address cache. -1 only when no entry
// can be made at all.
int32_t profiler_lookup_function(Profiler* profiler, uint64_t address);

// Orderings of two ProfileEntry records, by self and by total count, both
// descending; 0 when equal.
int profiler_compare_self(const void* a, const void* b);
int profiler_compare_total(const void* a, const void* b);

// Stops the sampling, waits for the thread and writes the report to path, or
// to standard error without a path or when it cannot be opened. Does
// nothing when the profiler was not started.
void profiler_write_report(Profiler* profiler, const char* path);

// The report over the samples taken, into an open file.
void profiler_report_to(Profiler* profiler, FILE* out);
