// The object state published with a frame: which object snapshot describes
// the sprites the frame shows. Mode 0 (all zero) is "no object state", what a
// frame carries while no tracker runs.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/object_snapshot.h"

constexpr int32_t kObjectStateNone = 0;
constexpr int32_t kObjectStateDisplayed = 1;  // the snapshot is the displayed one
constexpr int32_t kObjectStateNewer = 2;      // the snapshot is one newer than the displayed one

struct ObjectFrameState {
  int32_t mode;
  ObjectSnapshot snapshot;  // the one to draw
  int32_t displayed_valid;
  ObjectSnapshot displayed;
  int16_t camera_x;  // the displayed snapshot's camera
  int16_t camera_y;
};

static_assert(std::is_trivially_copyable_v<ObjectFrameState>, "copied whole into frame records");
