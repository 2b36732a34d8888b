// Placeholder until the chip is built.
#pragma once
#include <cstdint>

struct PsgState {
  uint8_t placeholder;
};
