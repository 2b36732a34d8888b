// A leaf and its caller for the live profiler test.
#pragma once
#include <cstdint>

uint64_t hot_leaf(uint64_t seed);
// Calls hot_leaf until spin_ns have passed.
uint64_t hot_caller(uint64_t spin_ns);
