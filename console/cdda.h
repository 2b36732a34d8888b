// Placeholder until the block is built.
#pragma once
#include <cstdint>

struct CddaPlayer {
  uint8_t placeholder;
};
