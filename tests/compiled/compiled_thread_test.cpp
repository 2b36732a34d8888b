#include <gtest/gtest.h>

#include <cstring>

#include "compiled/compiled_thread.h"

namespace {

// A frame the size of the largest unoptimized region's (more than 1.5 MB),
// touched from end to end so that the stack really has to be there.
[[gnu::noinline]] int big_frame(int seed) {
  volatile uint8_t frame[1600 * 1024];
  for (size_t i = 0; i < sizeof(frame); i += 4096) frame[i] = static_cast<uint8_t>(seed + i);
  frame[sizeof(frame) - 1] = static_cast<uint8_t>(seed);
  int sum = 0;
  for (size_t i = 0; i < sizeof(frame); i += 4096) sum += frame[i];
  return sum + frame[sizeof(frame) - 1];
}

int run_big_frame(void* context) {
  int* out = static_cast<int*>(context);
  *out = big_frame(3);
  return 42;
}

}  // namespace

TEST(CompiledThreadThreaded, RunsAFrameLargerThanADefaultStack) {
  int out = 0;
  CompiledThread thread{};
  const char* error = nullptr;
  ASSERT_EQ(compiled_thread_start(&thread, run_big_frame, &out, kCompiledThreadStackBytes, &error), 1) << error;
  EXPECT_EQ(compiled_thread_join(&thread), 42);
  EXPECT_EQ(out, big_frame(3));
}

TEST(CompiledThreadThreaded, SmallRequestsGetTheMinimumStack) {
  int out = 0;
  CompiledThread thread{};
  ASSERT_EQ(compiled_thread_start(&thread, run_big_frame, &out, 64 * 1024, nullptr), 1);
  EXPECT_EQ(compiled_thread_join(&thread), 42);
  EXPECT_GE(kCompiledThreadStackBytes, kCompiledThreadMinStackBytes);
  EXPECT_GE(kCompiledThreadMinStackBytes, size_t{8} << 20);
}
