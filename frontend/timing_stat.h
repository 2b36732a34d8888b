// One drawing or preparation timer of the --frame-timing reports: count,
// sum, maximum and the count above 3 ms.
#pragma once
#include <cstdint>

constexpr uint64_t kTimingSlowNs = 3000000;

struct TimingStat {
  int32_t count;
  int32_t over_3ms;
  uint64_t sum_ns;
  uint64_t max_ns;
};

inline void timing_stat_add(TimingStat* stat, uint64_t ns) {
  ++stat->count;
  stat->sum_ns += ns;
  if (ns > stat->max_ns) stat->max_ns = ns;
  if (ns > kTimingSlowNs) ++stat->over_3ms;
}
