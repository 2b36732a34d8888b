// Per-source sound gains inside Console, read at the end of each frame.
#pragma once
#include <cstdint>

struct MixSettings {
  uint32_t custom_volumes;
  float chip_music_gain;
  float effects_gain;
  float voices_gain;
  float cd_music_gain;
  uint32_t chip_filter;
  uint32_t cdda_cut;
};
