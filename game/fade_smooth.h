// Smooth fades: the game fades by whole console colour levels (8 per
// channel); these ramp each channel in 1/64 steps over the frames between
// two fade steps instead.
#pragma once
#include <cstdint>

#include "game/fade_channel_state.h"
#include "game/fade_snapshot.h"

constexpr int32_t kFadeUnitsPerLevel = 64;
constexpr int32_t kFadeUnitsMax = 7 * kFadeUnitsPerLevel;  // 448

// One frame of one channel with its new value (0..7); in_fade says the
// colour moved by one fade step. A one-level move during a fade ramps over
// as many frames as the previous step took (2..8, else 4); any other change
// is taken at once. Returns the current value, 0..448.
int32_t fade_step_channel(FadeChannelState* state, int32_t value, bool in_fade);

// One frame of every colour of palette (9-bit words), with in_fade from the
// snapshot (none without one), into ARGB. Disabled, every state is reset
// and the colours convert directly (c x 255 / 7). Returns the colours still
// moving (0 when disabled).
int32_t fade_smooth_palette(FadeChannelState (*states)[kFadeChannels], const uint16_t palette[kFadeColours],
                            const FadeSnapshot* snapshot, uint32_t argb_out[kFadeColours], bool enabled);

// The 3-bit value of channel c (0 blue, 1 red, 2 green) of a 9-bit colour.
inline int32_t fade_channel_value(uint16_t colour, int c) { return (colour >> (3 * c)) & 7; }
