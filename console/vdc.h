// Placeholder until the chip is built.
#pragma once
#include <cstdint>

struct VdcState {
  uint8_t placeholder;
};
