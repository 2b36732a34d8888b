// Placeholder until the block is built.
#pragma once
#include <cstdint>

struct CdUnit {
  uint8_t placeholder;
};
