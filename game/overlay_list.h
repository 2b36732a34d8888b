// The overlays made for one prepared frame, in drawing order.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/overlay_image.h"

constexpr int kOverlayMax = 24;

struct OverlayList {
  OverlayImage images[kOverlayMax];
  int32_t count;
};

static_assert(std::is_trivially_copyable_v<OverlayList>, "copied whole into frame slots");
