// The fade tracker's knowledge as one published frame carries it: the VCE
// palette, what is known of every VCE slot (background then sprites), which
// slots moved by one fade step since the previous frame, and a summary of
// the newest fade.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/fade_entry.h"

constexpr int kFadeColours = 512;
constexpr int kFadeTableBytes = 64;  // T[v][k] at 8v + k

struct FadeSnapshot {
  uint16_t palette[kFadeColours];  // the VCE palette
  FadeEntry entries[kFadeColours];
  uint8_t in_fade[kFadeColours];
  uint8_t table[kFadeTableBytes];
  int32_t table_captured;
  int32_t min_level;  // of the newest fade; 7 when none
  int32_t max_steps;
  int32_t count;      // entries of the newest fade
  int32_t untracked;  // entries without knowledge in the palettes the newest fade touched
};

static_assert(std::is_trivially_copyable_v<FadeSnapshot>, "published frames hold copies");
