// One channel of one colour being smoothed: values in 1/64 of a console
// colour level (0..448), ramped towards the target a step per frame.
#pragma once
#include <cstdint>

constexpr uint8_t kFadeModeUnset = 0;
constexpr uint8_t kFadeModeSteady = 1;
constexpr uint8_t kFadeModeRamping = 2;

struct FadeChannelState {
  int16_t current;
  int16_t target;
  int16_t step;    // per frame
  uint8_t frames;  // since the last change, saturating at 255
  uint8_t mode;
};

// Channels per colour, in the order of the colour's bits: blue, red, green.
constexpr int kFadeChannels = 3;
