// One reward popup rising from a defeated enemy. The position is in world
// pixels (screen position plus the accumulated camera), so it stays put on
// the map while the view scrolls.
#pragma once
#include <cstdint>

struct PopupSlot {
  int32_t active;
  int32_t age;  // frames since the popup appeared
  int32_t x;
  int32_t y;
  int32_t exp;
  int32_t gold;
};
