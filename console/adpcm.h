// Placeholder until the block is built.
#pragma once
#include <cstdint>

struct AdpcmUnit {
  uint8_t placeholder;
};
