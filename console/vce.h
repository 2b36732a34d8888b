// Placeholder until the chip is built.
#pragma once
#include <cstdint>

struct VceState {
  uint8_t placeholder;
};
