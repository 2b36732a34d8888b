// The functions that the live profiler test samples: kept out of line and in
// a file of their own, so that the report names them and their lines.
#include "tests/frontend/profiler_hot.h"

#include <time.h>

namespace {

uint64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

__attribute__((noinline)) uint64_t hot_leaf(uint64_t seed) {
  volatile uint64_t x = seed;
  for (int i = 0; i < 20000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

__attribute__((noinline)) uint64_t hot_caller(uint64_t spin_ns) {
  const uint64_t end = now_ns() + spin_ns;
  uint64_t sum = 0;
  while (now_ns() < end) sum += hot_leaf(sum);
  return sum;
}
