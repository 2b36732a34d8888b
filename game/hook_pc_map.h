// The PCs at which some installed hook family acts, as one byte per address
// of $4000-$7FFF (non-zero: watched), so that the step hook stops at one
// range test, or one load and test, for every other instruction. Filled
// when the tables are installed.
#pragma once
#include <cstdint>

constexpr uint16_t kHookPcFirst = 0x4000;  // every hooked PC lies in $4000-$7FFF
constexpr uint16_t kHookPcSpan = 0x4000;

extern uint8_t hook_pc_map[kHookPcSpan];

inline bool hook_pc_watched(uint16_t pc) {
  const uint16_t at = static_cast<uint16_t>(pc - kHookPcFirst);
  return at < kHookPcSpan && hook_pc_map[at] != 0;
}

// Adds pc (outside $4000-$7FFF: nothing).
inline void hook_pc_map_add(uint16_t pc) {
  const uint16_t at = static_cast<uint16_t>(pc - kHookPcFirst);
  if (at < kHookPcSpan) hook_pc_map[at] = 1;
}
