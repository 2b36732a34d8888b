/*
 * Checks that a console's address is also its CPU's, and how many page-write counters it holds.
 */
#include <gtest/gtest.h>

#include "console/console.h"

TEST(ConsoleRecord, ConsolePointerIsCpuPointer) {
  static Console console{};
  EXPECT_EQ(static_cast<void*>(&console), static_cast<void*>(&console.cpu));
  EXPECT_EQ(sizeof(console.page_write_count) / sizeof(console.page_write_count[0]), 288u);
}
