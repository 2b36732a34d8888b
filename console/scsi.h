// Placeholder until the block is built.
#pragma once
#include <cstdint>

struct ScsiController {
  uint8_t placeholder;
};
