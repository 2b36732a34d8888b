// The player's volumes, turned into the console's mix gains at start-up and
// whenever the options menu changes them.
#pragma once
#include <cstdint>

struct VolumeSettings {
  int32_t master;       // 0..100
  int32_t cd_music;     // 0..100
  int32_t chip_music;   // 0..100
  int32_t effects;      // 0..100
  int32_t voices;       // 0..100
  int32_t chip_filter;  // 0..1
};
