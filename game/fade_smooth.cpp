/*
 * Turns palette words that jump by whole levels into ARGB colours that glide between them.
 * fade_smooth_palette splits each word into channels, runs them through fade_step_channel and
 * packs the results, while the caller's states carry the ramps from call to call. Ramps count
 * calls, so the same states must come back once per frame.
 */
#include "game/fade_smooth.h"

#include <cstdlib>

#include "console/vce.h"

namespace {

constexpr int32_t kDefaultRampFrames = 4;

// (d / n) rounded away from zero, so that every ramp reaches its target in
// at most n frames.
int32_t ramp_step(int32_t d, int32_t n) { return d >= 0 ? (d + n - 1) / n : -((-d + n - 1) / n); }

uint32_t unit_to_byte(int32_t units) { return static_cast<uint32_t>(units * 255 / kFadeUnitsMax); }

}  // namespace

int32_t fade_step_channel(FadeChannelState* state, int32_t value, bool in_fade) {
  const int32_t t = kFadeUnitsPerLevel * value;
  if (state->frames < 255) ++state->frames;
  const int32_t change = t - state->target;
  // The change is measured from the target, not from current, so an unfinished ramp does not make
  // a one-level step look larger.
  if (state->mode == kFadeModeUnset || (change != 0 && (!in_fade || std::abs(change) > kFadeUnitsPerLevel))) {
    state->current = state->target = static_cast<int16_t>(t);
    state->step = 0;
    state->mode = kFadeModeSteady;
    state->frames = 0;
  } else if (change != 0) {
    // One level during a fade: ramp over the time the previous step took.
    const int32_t frames = state->frames;
    const int32_t n = state->mode == kFadeModeRamping && frames >= 2 && frames <= 8 ? frames : kDefaultRampFrames;
    // Starting from current avoids a jump when a ramp is cut short. From 448 to 384 with n = 3 the
    // step is -22: 426, 404, then 382 passes the target and is held at 384.
    state->step = static_cast<int16_t>(ramp_step(t - state->current, n));
    state->target = static_cast<int16_t>(t);
    state->mode = kFadeModeRamping;
    state->frames = 0;
  }
  if (state->current != state->target) {
    const int32_t next = state->current + state->step;
    const bool passes = state->step == 0 || (state->step > 0 ? next >= state->target : next <= state->target);
    state->current = passes ? state->target : static_cast<int16_t>(next);
  }
  return state->current;
}

int32_t fade_smooth_palette(FadeChannelState (*states)[kFadeChannels], const uint16_t palette[kFadeColours],
                            const FadeSnapshot* snapshot, uint32_t argb_out[kFadeColours], bool enabled) {
  if (!enabled) {
    for (int i = 0; i < kFadeColours; ++i) {
      // Unset makes the first enabled frame take its colour at once instead of ramping from a
      // stale value.
      for (int c = 0; c < kFadeChannels; ++c) states[i][c].mode = kFadeModeUnset;
      argb_out[i] = vce_colour_cache[palette[i] & 0x1FF];
    }
    return 0;
  }
  int32_t moving = 0;
  for (int i = 0; i < kFadeColours; ++i) {
    const bool in_fade = snapshot != nullptr && snapshot->in_fade[i] != 0;
    int32_t units[kFadeChannels];
    bool still = true;
    for (int c = 0; c < kFadeChannels; ++c) {
      units[c] = fade_step_channel(&states[i][c], fade_channel_value(palette[i], c), in_fade);
      if (states[i][c].current != states[i][c].target) still = false;
    }
    argb_out[i] = 0xFF000000u | unit_to_byte(units[1]) << 16 | unit_to_byte(units[2]) << 8 | unit_to_byte(units[0]);
    if (!still) ++moving;
  }
  return moving;
}
