// One defeated enemy's reward, as the reward hook collects it in a frame.
#pragma once
#include <cstdint>

constexpr int kRewardEventMax = 8;  // events a frame record carries

struct RewardEvent {
  uint8_t enemy_slot;    // byte at $2022 at the defeat
  uint8_t object_index;  // the slot's enemy_object, 255 for a slot of 48 or more
  int32_t exp;
  int32_t gold;
};
